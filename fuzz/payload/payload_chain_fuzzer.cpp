// The extract-and-expand chain from a whole program file made of the input: its first eight bytes
// are the trailer's boot and main lengths (little-endian, as the trailer holds them), the rest is
// the file in front of the trailer. Members may be cut, overlap the sound, the trailer or each
// other, or lie outside the file. For each member: the cut-out succeeds exactly when the member
// (and, for the boot member, the main member too) lies in the file, starts with an archive of its
// own length and expands to its header's size of well-formed Intel HEX, and copies exactly the
// member; the expansion then succeeds and leaves exactly that text. A failed step, or one that
// throws, leaves none of the member's files behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "payload/integrity_check.h"
#include "payload/payload_extraction.h"
#include "payload/payload_layout.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_codec.h"
#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "session/flash_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Window : PortRows, EventLog {
  void SetRowText(int, const std::string&) override {}
  void SetRowChecked(int, bool) override {}
  void AddLine(const std::string& line, std::optional<MessageId>) override { Lines.push_back(line); }
  std::vector<std::string> Lines;
};

// A directory of this process's own (on a memory file system where there is one), removed at exit.
const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pelmora-chain.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::filesystem::path made = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    std::filesystem::create_directory(made / "private");
    ::chmod((made / "private").c_str(), 0700);
    SetPrivateTempDirectory((made / "private").string());
    return made;
  }();
  return dir;
}

std::optional<Bytes> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const char* systemName) { return std::filesystem::exists(MapTempName(systemName)); }

std::string Failed(IntegrityFailure code) {
  return "Flash data integrity check failed.  Failure code  " + std::to_string(static_cast<int>(code));
}

// What the cut-out must find, from the image in memory.
std::optional<IntegrityFailure> Expected(const Bytes& image, std::int64_t distance, std::int32_t length) {
  const auto size = static_cast<std::int64_t>(image.size());
  if (auto failure = CheckMemberPlacement(size, distance, length)) return failure;
  const auto head = std::span(image).subspan(static_cast<std::size_t>(size - distance),
                                             std::min<std::size_t>(static_cast<std::size_t>(length), kLZHeaderSize));
  return CheckMemberHeader(head, length);
}

// The member as it lies in the image, expanded; empty when it does not lie in it.
Bytes Expanded(const Bytes& image, std::int64_t distance, std::int32_t length) {
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(image.size() - static_cast<std::size_t>(distance));
  return LZDecodeBytes(std::span(&*begin + kLZHeaderSize, static_cast<std::size_t>(length) - kLZHeaderSize));
}

// The whole check a member passes before the modem is touched: where it lies, its header, then
// what it expands to.
std::optional<IntegrityFailure> ExpectedWhole(const Bytes& image, std::int64_t distance, std::int32_t length) {
  if (auto failure = Expected(image, distance, length)) return failure;
  LZArchiveHeader header{};
  std::memcpy(&header, image.data() + (image.size() - static_cast<std::size_t>(distance)), kLZHeaderSize);
  const Bytes text = Expanded(image, distance, length);
  if (static_cast<std::int64_t>(text.size()) != header.GetUncompressedSize()) return IntegrityFailure::ExpandedSizeMismatch;
  if (!IntelHexCheck(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
    return IntegrityFailure::MalformedIntelHex;
  }
  return std::nullopt;
}

void Chain(FlashSession& session, Window& window, const Bytes& image, PayloadMember member) {
  const FlashContext& ctx = session.Ctx;
  const bool boot = member == PayloadMember::Boot;
  const char* archiveName = boot ? BootArchiveName : MainArchiveName;
  const char* hexName = boot ? BootHexName : MainHexName;
  const std::int64_t distance = MemberDistance(member, ctx.BootLength, ctx.MainLength);
  const std::int32_t length = MemberLength(member, ctx.BootLength, ctx.MainLength);
  // The boot member's cut-out checks the main member as well, when there is one.
  std::optional<IntegrityFailure> expected = ExpectedWhole(image, distance, length);
  if (!expected && boot && ctx.MainLength != 0) {
    expected = ExpectedWhole(image, MemberDistance(PayloadMember::Main, ctx.BootLength, ctx.MainLength), ctx.MainLength);
  }

  const bool cut = ExtractPayloadMember(session, member);
  if (cut != !expected) std::abort();
  if (window.Lines.empty()) std::abort();
  if (!cut) {
    if (window.Lines.back() != Failed(*expected) || Exists(archiveName) || Exists(hexName)) std::abort();
    return;
  }
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(image.size() - static_cast<std::size_t>(distance));
  const Bytes memberBytes(begin, begin + length);
  if (Slurp(MapTempName(archiveName)) != memberBytes) std::abort();

  LZArchiveHeader header{};
  std::memcpy(&header, memberBytes.data(), kLZHeaderSize);
  const Bytes text = LZDecodeBytes(std::span(memberBytes).subspan(kLZHeaderSize));
  const bool good = static_cast<std::int64_t>(text.size()) == header.GetUncompressedSize() &&
                    IntelHexCheck(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  bool expanded = false;
  try {
    expanded = ExpandPayloadMember(session, member);
  } catch (const Exception&) {
    if (Exists(archiveName) || Exists(hexName)) std::abort();
    return;
  }
  if (expanded != good) std::abort();
  if (Exists(archiveName)) std::abort();
  if (expanded) {
    if (Slurp(MapTempName(hexName)) != text || ctx.HexSize != static_cast<std::int32_t>(text.size())) std::abort();
  } else if (Exists(hexName)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = WorkDir();
  if (size < 8) return 0;
  std::array<std::uint8_t, TrailerLength> trailer{};
  std::memcpy(trailer.data(), data, 8);
  trailer[trailer_layout::IgnoreModel] = 1;
  Bytes image(data + 8, data + size);
  image.insert(image.end(), trailer.begin(), trailer.end());

  SimEventLoop loop;
  SimSerialDeviceFactory devices(loop);
  ComPort port(loop, devices);
  Window window;
  FlashContext ctx;
  FlashSession session(ctx, loop, port, window, window);
  ctx.RawTrailer = trailer;
  try {
    ParsePayloadTrailer(ctx);
  } catch (const EIntOverflow&) {
    return 0;
  }
  ApplyTrailerSettings(ctx);
  ctx.ProgramPath = (dir / "utility").string();
  {
    std::ofstream out(ctx.ProgramPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) std::abort();
  }
  Chain(session, window, image, PayloadMember::Boot);
  Chain(session, window, image, PayloadMember::Main);
  DeleteTempFiles();
  if (!std::filesystem::is_empty(dir / "private")) std::abort();
  return 0;
}
