#include "payload/stage_space.h"

#include <cstdint>
#include <string>

#include "lz/lz_archive_header.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "payload/payload_layout.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "session/flash_session.h"

namespace {

// The expanded size the main member's header gives, or 0 when the header cannot be read or is no
// archive header: the check in front of the main stage reports that member with its own code, and
// a size read from garbage would only make the reservation fail for the wrong reason.
std::int64_t MainHexSize(const FlashContext& ctx) {
  try {
    File program = File::OpenRead(ctx.ProgramPath);
    LZArchiveHeader header{};
    program.SeekFromEnd(MemberDistance(PayloadMember::Main, ctx.BootLength, ctx.MainLength));
    if (program.Read(&header, kLZHeaderSize) != kLZHeaderSize || !IsLZArchiveHeader(header)) return 0;
    const std::int32_t size = header.GetUncompressedSize();
    return size > 0 ? size : 0;
  } catch (const EInOutError&) {
    return 0;
  }
}

std::int64_t RoundUp(std::int64_t bytes, std::int64_t block) { return (bytes + block - 1) / block * block; }

}  // namespace

void ReserveMainStageSpace(FlashSession& session) {
  const FlashContext& ctx = session.Ctx;
  if (ctx.MainLength <= 0) return;
  const std::int64_t hexSize = MainHexSize(ctx);
  const std::string path = MapTempName(StageSpaceName);
  std::int64_t needed = 0;
  try {
    File reservation = File::Create(path);
    // Each file takes whole blocks: one reservation of the plain sum could come up a block short.
    const std::int64_t block = reservation.BlockSize();
    needed = RoundUp(ctx.MainLength, block) + RoundUp(hexSize, block);
    reservation.Allocate(needed);
    reservation.Close();
  } catch (const EInOutError& e) {
    DeleteFileQuiet(path);
    if (needed == 0) throw;
    // The system's words stay as they are; the program's own follow in the language of the texts.
    throw EInOutError(e.Code, std::string(e.what()) + Fill(Cp1252ToUtf8(Tr(" (the main code's files need {1} bytes there)")),
                                                           {std::to_string(needed)}));
  }
}

void ReleaseMainStageSpace() {
  try {
    RemoveTempFile(StageSpaceName);
  } catch (const EInOutError&) {
    // The private directory could not be named: then nothing was reserved in it either.
  }
}
