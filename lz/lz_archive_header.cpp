/*
 * Converts between the byte fields of an archive header and usable values, and decides whether
 * given bytes are such a header. Numbers are assembled and split byte by byte, so the host's byte
 * order does not matter, and texts go through helpers that handle the leading length byte.
 * Recognition looks only at the name's length byte and the signature, so the sizes, date and
 * version of an accepted header are still unchecked.
 */
#include "lz/lz_archive_header.h"

#include <algorithm>
#include <cstring>

#include "lz/lz_errors.h"
#include "platform/file_system.h"

namespace {

std::uint32_t ReadLE32(const std::uint8_t* p) {
  // Each byte is widened before its shift: a p[3] of 0x80 or more, promoted to plain int, would
  // shift into the sign bit. Bytes 2B 00 00 00 give 43.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void WriteLE32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::string ShortText(const std::uint8_t* field, std::size_t maxLength) {
  const std::size_t length = std::min<std::size_t>(field[0], maxLength);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// Checks no length: a text longer than its field would run into the next one, so the caller must
// bound it first. Bytes behind the text keep their old values.
void PutShortText(std::uint8_t* field, const std::string& text) {
  field[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

}  // namespace

std::string LZArchiveHeader::GetStoredName() const { return ShortText(StoredName, kLZStoredNameMax); }
std::string LZArchiveHeader::GetVersion() const { return ShortText(Version, kLZVersionMax); }
// Stored bytes FF FF FF FF come back as -1, so a size read from a file can be negative.
std::int32_t LZArchiveHeader::GetUncompressedSize() const {
  return static_cast<std::int32_t>(ReadLE32(UncompressedSize));
}
std::int32_t LZArchiveHeader::GetCompressedSize() const {
  return static_cast<std::int32_t>(ReadLE32(CompressedSize));
}
std::uint32_t LZArchiveHeader::GetFileDate() const { return ReadLE32(FileDate); }
void LZArchiveHeader::SetFileDate(std::uint32_t dosDate) { WriteLE32(FileDate, dosDate); }

bool IsLZArchiveHeader(const LZArchiveHeader& header) {
  return header.StoredName[0] != 0 &&
         std::memcmp(header.Signature, kLZSignature, sizeof kLZSignature) == 0;
}

bool IsLZArchive(File& file, LZArchiveHeader& header) {
  const std::int64_t position = file.Position();
  file.Seek(0);
  // After a short read, the missing bytes are zero instead of whatever the caller's header held
  // before.
  std::memset(&header, 0, sizeof header);
  const std::size_t got = file.Read(&header, sizeof header);
  file.Seek(position);
  return got == sizeof header && IsLZArchiveHeader(header);
}

LZArchiveHeader MakeLZArchiveHeader(const std::string& storedName, std::int32_t uncompressedSize,
                                    std::int32_t compressedSize, std::uint32_t dosDate,
                                    const std::string& version) {
  if (storedName.empty() || storedName.size() > kLZStoredNameMax) {
    throw ETawnyLZCompress("The name \"" + storedName +
                           "\" cannot be stored in an LZ archive: it must have 1 to 12 characters");
  }
  if (version.size() > kLZVersionMax) {
    throw ETawnyLZCompress("The version text \"" + version +
                           "\" cannot be stored in an LZ archive: it has more than 8 characters");
  }
  LZArchiveHeader header{};
  PutShortText(header.StoredName, storedName);
  WriteLE32(header.UncompressedSize, static_cast<std::uint32_t>(uncompressedSize));
  WriteLE32(header.CompressedSize, static_cast<std::uint32_t>(compressedSize));
  WriteLE32(header.FileDate, dosDate);
  PutShortText(header.Version, version);
  std::memcpy(header.Signature, kLZSignature, sizeof kLZSignature);
  return header;
}
