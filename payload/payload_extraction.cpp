#include "payload/payload_extraction.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_obj.h"
#include "payload/integrity_check.h"
#include "payload/member_check.h"
#include "payload/member_copy.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "session/flash_session.h"

namespace {

// The log line carries the code for the user; the state carries it for the run's verdict.
void LogIntegrityFailure(FlashSession& session, IntegrityFailure code) {
  session.Ctx.IntegrityFailureCode = static_cast<int>(code);
  session.Log(msgIntegrityFailed, " " + std::to_string(static_cast<int>(code)));
}

bool FailIntegrity(FlashSession& session, IntegrityFailure code) {
  LogIntegrityFailure(session, code);
  RemoveTempFile(session.Ctx.ArchiveTempName);
  RemoveTempFile(session.Ctx.HexTempName);
  return false;
}

}  // namespace

bool ExtractPayloadMember(FlashSession& session, PayloadMember member) {
  FlashContext& ctx = session.Ctx;
  const bool boot = member == PayloadMember::Boot;
  ctx.ArchiveTempName = boot ? BootArchiveName : MainArchiveName;
  ctx.HexTempName = boot ? BootHexName : MainHexName;

  File program;
  try {
    program = File::OpenRead(ctx.ProgramPath);
  } catch (const EInOutError& e) {
    // Out of open files the firmware is sound: the run stops with the reason, not failure code -1.
    if (ResourceExhausted(e.Code)) throw;
    LogIntegrityFailure(session, IntegrityFailure::ProgramFileNotOpened);
    return false;
  }
  // The boot member comes first in a run that has one: everything the run may flash is checked
  // whole before the modem is touched. The main member is looked at again before it is cut out,
  // since the file may have changed since: when its bytes are still the ones checked, a second
  // expansion could only say what the first did; otherwise it is checked whole again.
  std::vector<PayloadMember> checked{member};
  if (boot && ctx.MainLength != 0) checked.push_back(PayloadMember::Main);
  for (const PayloadMember each : checked) {
    const std::int64_t eachDistance = MemberDistance(each, ctx.BootLength, ctx.MainLength);
    const std::int32_t eachLength = MemberLength(each, ctx.BootLength, ctx.MainLength);
    if (!boot && !ctx.CheckedMainDigest.empty()) {
      if (auto failure = CheckMemberInFile(program, eachDistance, eachLength)) {
        program.Close();
        return FailIntegrity(session, *failure);
      }
      if (MemberDigest(program, eachDistance, eachLength) == ctx.CheckedMainDigest) continue;
    }
    ctx.CheckedMainDigest.clear();
    std::string* digest = each == PayloadMember::Main ? &ctx.CheckedMainDigest : nullptr;
    if (auto failure = CheckWholeMember(program, eachDistance, eachLength, digest)) {
      program.Close();
      return FailIntegrity(session, *failure);
    }
  }
  const std::int64_t distance = MemberDistance(member, ctx.BootLength, ctx.MainLength);
  const std::int32_t length = MemberLength(member, ctx.BootLength, ctx.MainLength);
  session.Log(msgIntegrityPassed, (boot ? ".  (1)" : ".  (2)"));
  CopyPayloadMember(program, distance, length, MapTempName(ctx.ArchiveTempName));
  return true;
}

bool ExpandPayloadMember(FlashSession& session, PayloadMember /*member*/) {
  FlashContext& ctx = session.Ctx;
  const std::string archivePath = MapTempName(ctx.ArchiveTempName);
  const std::string hexPath = MapTempName(ctx.HexTempName);

  // The expansion reads to the end of the file and never looks at the sizes; keep the header to
  // compare with what it produced.
  LZArchiveHeader header{};
  bool isArchive = false;
  {
    File archive = File::OpenRead(archivePath);
    isArchive = IsLZArchive(archive, header);
    archive.Close();
  }
  // Anything else would be copied, not expanded.
  if (!isArchive) return FailIntegrity(session, IntegrityFailure::NotAnArchive);
  // The expansion's own output is checked as it is written; nothing is read back.
  IntelHexChecker checker;
  try {
    LZObj lz(archivePath, hexPath);
    lz.OutputProc = [&checker](const std::uint8_t* bytes, std::int32_t count) {
      checker.Feed(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)));
    };
    lz.Decompress();
  } catch (...) {
    // A HEX file cut short by a full disk must never reach the modem, nor stay behind.
    RemoveTempFile(ctx.HexTempName);
    RemoveTempFile(ctx.ArchiveTempName);
    throw;
  }
  SetReadOnlyHidden(hexPath);
  RemoveTempFile(ctx.ArchiveTempName);

  const std::int64_t size = FileSizeOf(hexPath);
  if (size < 0 || size != header.GetUncompressedSize()) {
    return FailIntegrity(session, IntegrityFailure::ExpandedSizeMismatch);
  }
  if (!checker.Finish()) return FailIntegrity(session, IntegrityFailure::MalformedIntelHex);

  // The header's size, checked above, fits the signed 32 bits of HexSize.
  ctx.HexSize = static_cast<std::int32_t>(size);
  return true;
}
