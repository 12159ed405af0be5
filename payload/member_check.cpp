#include "payload/member_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_buffers.h"
#include "lz/lz_decode.h"
#include "platform/file_system.h"
#include "trace/sha256.h"

std::optional<IntegrityFailure> CheckMemberInFile(File& program, std::int64_t distance, std::int32_t length) {
  const std::int64_t fileSize = program.Size();
  if (auto failure = CheckMemberPlacement(fileSize, distance, length)) return failure;
  std::array<std::uint8_t, kLZHeaderSize> head{};
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, kLZHeaderSize));
  program.SeekFromEnd(distance);
  const std::size_t got = program.Read(head.data(), want);
  return CheckMemberHeader(std::span(head.data(), got), length);
}

namespace {

// Thrown by the writer once the stream yields more than the header promised: the rest need not
// be expanded to know the member is bad.
struct ExpandsTooFar {};

}  // namespace

std::optional<IntegrityFailure> CheckWholeMember(File& program, std::int64_t distance, std::int32_t length,
                                                 std::string* digest) {
  if (auto failure = CheckMemberInFile(program, distance, length)) return failure;
  LZArchiveHeader header{};
  program.SeekFromEnd(distance);
  program.Read(&header, kLZHeaderSize);  // the header check above has read the same bytes
  const std::int64_t expected = header.GetUncompressedSize();
  Sha256 sha;
  sha.Add(std::string_view(reinterpret_cast<const char*>(&header), kLZHeaderSize));

  std::int64_t left = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(kLZHeaderSize);
  std::int64_t produced = 0;
  IntelHexChecker hex;
  // Kept between checks rather than obtained for each member; priming zeroes the ring for each.
  thread_local LZBuffers buffers;
  LZEngine engine;
  buffers.Prime(engine);
  // The member's stream ends where the member does, not at the end of the file.
  engine.Reader = [&program, &left, &sha](std::uint8_t* buffer) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, kLZBlockSize));
    const std::size_t got = want == 0 ? 0 : program.Read(buffer, want);
    left -= static_cast<std::int64_t>(got);
    sha.Add(std::string_view(reinterpret_cast<const char*>(buffer), got));
    return static_cast<int>(got);
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) {
    produced += count;
    if (produced > expected) throw ExpandsTooFar{};
    hex.Feed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count)));
  };
  try {
    LZDecode(engine);
  } catch (const ExpandsTooFar&) {
    return IntegrityFailure::ExpandedSizeMismatch;
  }
  if (produced != expected) return IntegrityFailure::ExpandedSizeMismatch;
  if (!hex.Finish()) return IntegrityFailure::MalformedIntelHex;
  if (digest != nullptr) *digest = sha.HexDigest();
  return std::nullopt;
}

std::string MemberDigest(File& program, std::int64_t distance, std::int32_t length) {
  Sha256 sha;
  program.SeekFromEnd(distance);
  std::array<char, kLZBlockSize> buffer;
  for (std::int64_t left = length; left > 0;) {
    const std::size_t got = program.Read(buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size())));
    if (got == 0) break;
    sha.Add(std::string_view(buffer.data(), got));
    left -= static_cast<std::int64_t>(got);
  }
  return sha.HexDigest();
}
