#pragma once
// The 43-byte header in front of every LZ archive: stored name, both sizes, the archived file's
// MS-DOS date, its version text and the signature. Integers are little-endian on disk whatever
// the host, so the fields are kept as bytes and read through the accessors.
#include <cstddef>
#include <cstdint>
#include <string>

class File;

inline constexpr std::size_t kLZStoredNameMax = 12;
inline constexpr std::size_t kLZVersionMax = 8;

struct LZArchiveHeader {
  std::uint8_t StoredName[1 + kLZStoredNameMax];  // length byte, then the characters
  std::uint8_t UncompressedSize[4];
  std::uint8_t CompressedSize[4];
  std::uint8_t FileDate[4];
  std::uint8_t Version[1 + kLZVersionMax];  // length byte, then the characters
  std::uint8_t Signature[9];

  // A length byte beyond its field is cut to the field: the writer never makes one, and reading on
  // would take bytes of the next field as characters.
  std::string GetStoredName() const;
  std::string GetVersion() const;
  std::int32_t GetUncompressedSize() const;
  std::int32_t GetCompressedSize() const;
  std::uint32_t GetFileDate() const;
  void SetFileDate(std::uint32_t dosDate);
};

static_assert(sizeof(LZArchiveHeader) == 43, "the archive header is 43 bytes on disk");
static_assert(offsetof(LZArchiveHeader, UncompressedSize) == 13);
static_assert(offsetof(LZArchiveHeader, CompressedSize) == 17);
static_assert(offsetof(LZArchiveHeader, FileDate) == 21);
static_assert(offsetof(LZArchiveHeader, Version) == 25);
static_assert(offsetof(LZArchiveHeader, Signature) == 34);

inline constexpr std::size_t kLZHeaderSize = sizeof(LZArchiveHeader);

// The signature: its own length byte 8, then the eight characters.
inline constexpr std::uint8_t kLZSignature[9] = {8, 'a', 'T', 'a', 'w', 'n', 'y', 'M', '#'};

// True when the bytes form a valid header: a stored name of at least one character and the
// signature in place.
bool IsLZArchiveHeader(const LZArchiveHeader& header);

// Reads the first 43 bytes of the file into the header and tells whether they form a valid one.
// The file position is left where it was. A file shorter than a header is never an archive.
bool IsLZArchive(File& file, LZArchiveHeader& header);

// A header for the given content, zero-filled behind the texts. The stored name must have 1 to 12
// characters and the version at most 8 (ETawnyLZCompress otherwise).
LZArchiveHeader MakeLZArchiveHeader(const std::string& storedName, std::int32_t uncompressedSize,
                                    std::int32_t compressedSize, std::uint32_t dosDate,
                                    const std::string& version = "0");
