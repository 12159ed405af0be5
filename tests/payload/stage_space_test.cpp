// The main stage's disk space, taken before the boot stage: enough for the main stage's files on a
// file system with nothing else left, refused with its reason when it is not there.
#include "payload/stage_space.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "payload/payload_builder.h"
#include "payload/payload_extraction.h"
#include "payload/payload_layout.h"
#include "payload/temp_files.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_codec.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "tests/payload/child_work.h"
#include "tests/payload/session_fixture.h"

namespace {

constexpr std::int64_t Page = 4096;

std::int64_t RoundUp(std::int64_t bytes) { return (bytes + Page - 1) / Page * Page; }

class StageSpace : public SessionWorkspace {
 protected:
  void SetUp() override {
    SessionWorkspace::SetUp();
    Options.BaseBytes = Pattern(4000, 11);
    Options.Sound = Pattern(SoundLength, 12);
    Options.Boot = PackedHex{ToBytes(SampleHex(200, 1)), "BOOT.HEX", 0x2306'9CEB};
    Options.Main = PackedHex{ToBytes(MainHex), "MAIN.HEX", 0x2306'9CEC};
    Options.Trailer.Ati3Response = "PM56K";
    Options.Trailer.IgnoreModel = true;
  }

  void Install() {
    Bytes utility = Options.BaseBytes;
    const Bytes payload = BuildPayload(Options);
    utility.insert(utility.end(), payload.begin(), payload.end());
    WriteBytes(Root + "/utility", utility);
    Ctx.ProgramPath = Root + "/utility";
    std::copy(utility.end() - TrailerLength, utility.end(), Ctx.RawTrailer.begin());
    ParsePayloadTrailer(Ctx);
    ApplyTrailerSettings(Ctx);
  }

  // What the main stage's two files take on a file system of 4 KiB blocks.
  std::int64_t MainStageBytes() const { return RoundUp(Ctx.MainLength) + RoundUp(std::ssize(MainHex)); }

  // A small file system of the child's own over the private directory; empty, or why not.
  std::string MountSmallFileSystem(std::int64_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts stay shared";
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", Private.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("skip: no tmpfs: ") + std::strerror(errno);
    }
    return {};
  }

  // Takes every block the file system has left.
  std::string FillUp() {
    File filler = File::Create(Private + "/filler");
    const Bytes block(Page, 0x55);
    try {
      for (int i = 0; i < 100000; ++i) filler.Write(block.data(), block.size());
    } catch (const EInOutError& e) {
      if (e.Code == ENOSPC) return {};
      return std::string("the filler failed otherwise: ") + e.what();
    }
    return "the file system never filled up";
  }

  // Sized so that the archive and the HEX text each end early in a block: a reservation of their
  // plain sum would come out one block short of the two files.
  const std::string MainHex = SampleHex(3010, 2);
  PackOptions Options;
};

TEST_F(StageSpace, HoldsRealBlocksForBothFilesOfTheMainStageUntilReleased) {
  Install();
  ReserveMainStageSpace(Session);
  const std::string reservation = Private + "/main-stage.space";
  struct stat st {};
  ASSERT_EQ(::stat(reservation.c_str(), &st), 0);
  // Never a sparse file: the blocks are there, not merely the length.
  EXPECT_GE(static_cast<std::int64_t>(st.st_blocks) * 512, static_cast<std::int64_t>(Ctx.MainLength) + std::ssize(MainHex));
  EXPECT_GE(st.st_size, static_cast<off_t>(Ctx.MainLength) + static_cast<off_t>(MainHex.size()));
  EXPECT_TRUE(Log().empty());
  ReleaseMainStageSpace();
  EXPECT_TRUE(Listing(Private).empty());
  ReleaseMainStageSpace();  // nothing reserved: no error

  ReserveMainStageSpace(Session);
  DeleteTempFiles();  // every end of a run gives it back too
  EXPECT_TRUE(Listing(Private).empty());
  EXPECT_TRUE(Listing(Cwd).empty());
}

TEST_F(StageSpace, NothingIsReservedWithoutAMainMember) {
  Options.Main.reset();
  Install();
  ASSERT_EQ(Ctx.MainLength, 0);
  ReserveMainStageSpace(Session);
  EXPECT_TRUE(Listing(Private).empty());
}

// The point of the reservation: with it in place nothing else can take the space, and once it
// is given back the main member is cut out and expanded on a file system that is otherwise full.
TEST_F(StageSpace, WhatIsReservedIsEnoughForTheMainStageOnAFullFileSystem) {
  Install();
  const std::int64_t needed = MainStageBytes();
  ASSERT_GT(needed, RoundUp(Ctx.MainLength + std::ssize(MainHex))) << "the sizes no longer show the rounding";
  EXPECT_CHILD_PASSES(InChild([&]() -> std::string {
    if (std::string why = MountSmallFileSystem(needed + 16 * Page); !why.empty()) return why;
    ReserveMainStageSpace(Session);
    if (std::string why = FillUp(); !why.empty()) return why;
    ReleaseMainStageSpace();
    if (!ExtractPayloadMember(Session, PayloadMember::Main)) return "the main member was not cut out";
    if (!ExpandPayloadMember(Session, PayloadMember::Main)) return "the main member was not expanded";
    if (ReadBytes(Private + "/~1~Z~6~2.$$$") != ToBytes(MainHex)) return "the main HEX file differs";
    return {};
  }));
}

struct Shortage {
  const char* Name;
  bool FileSizeLimit;  // else a small file system
  const char* Reason;
};

void PrintTo(const Shortage& s, std::ostream* os) { *os << s.Name; }

class TooLittleSpace : public StageSpace, public testing::WithParamInterface<Shortage> {};

TEST_P(TooLittleSpace, IsAnInputOutputErrorWithItsReasonAndLeavesNoFile) {
  Install();
  const Shortage& s = GetParam();
  const std::int64_t needed = MainStageBytes();
  EXPECT_CHILD_PASSES(InChild([&]() -> std::string {
    if (s.FileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(needed / 2), static_cast<rlim_t>(needed / 2)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: no file size limit";
    } else if (std::string why = MountSmallFileSystem(needed - 2 * Page); !why.empty()) {
      return why;
    }
    try {
      ReserveMainStageSpace(Session);
      return "the reservation succeeded";
    } catch (const EInOutError& e) {
      const std::string text = e.what();
      if (text.find(s.Reason) == std::string::npos) return "no reason in: " + text;
    }
    if (!Listing(Private).empty()) return "left behind: " + Listing(Private).front();
    return {};
  }));
}

const Shortage Shortages[] = {
    {"FullFileSystem", false, "No space left on device"},
    {"FileSizeLimit", true, "File too large"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TooLittleSpace, testing::ValuesIn(Shortages),
                         [](const testing::TestParamInfo<Shortage>& info) { return info.param.Name; });

}  // namespace
