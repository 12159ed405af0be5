/*
 * Expands and builds archives wholly in memory. The decoder meets the stream through two
 * callbacks, one slicing the input into blocks and the other appending to the result. Building
 * runs the other way: the limits are tested first, then the data is compressed, and the final
 * header is made last because it stores the compressed size.
 */
#include "lz/lz_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lz/lz_archive_header.h"
#include "lz/lz_buffers.h"
#include "lz/lz_decode.h"
#include "lz/lz_encode.h"
#include "lz/lz_errors.h"
#include "platform/exceptions.h"

std::vector<std::uint8_t> LZDecodeBytes(std::span<const std::uint8_t> stream,
                                        std::span<const std::uint8_t> initialRing) {
  // The blocks are kept between calls rather than obtained each time (the fuzzers expand short
  // streams by the million); priming readies them for each stream.
  thread_local LZBuffers buffers;
  LZEngine engine;
  buffers.Prime(engine, initialRing);

  std::vector<std::uint8_t> result;
  std::size_t taken = 0;
  // A 70000-byte stream is handed out as 32000, 32000 and 6000 bytes, and the next call returns 0,
  // which ends decoding. The copy is skipped at 0 because an empty span may have a null data
  // pointer.
  engine.Reader = [&](std::uint8_t* buffer) {
    const std::size_t n = std::min<std::size_t>(kLZBlockSize, stream.size() - taken);
    if (n > 0) std::memcpy(buffer, stream.data() + taken, n);
    taken += n;
    return static_cast<int>(n);
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) { result.insert(result.end(), buffer, buffer + count); };
  LZDecode(engine);
  return result;
}

std::vector<std::uint8_t> MakeLZArchive(std::span<const std::uint8_t> data, const std::string& storedName,
                                        std::uint32_t dosDate) {
  // The header takes both sizes as signed 32-bit numbers, so a larger one is refused before the
  // casts below could change it.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw ETawnyLZCompress("The file " + storedName + " is too large for an LZ archive");
  }
  // Checked before the work of compressing.
  MakeLZArchiveHeader(storedName, 0, 0, dosDate);
  const std::vector<std::uint8_t> stream = LZCompressBytes(data);
  if (stream.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw ETawnyLZCompress("The file " + storedName + " is too large for an LZ archive");
  }
  const LZArchiveHeader header = MakeLZArchiveHeader(storedName, static_cast<std::int32_t>(data.size()),
                                                     static_cast<std::int32_t>(stream.size()), dosDate);
  std::vector<std::uint8_t> archive(kLZHeaderSize + stream.size());
  std::memcpy(archive.data(), &header, kLZHeaderSize);
  std::copy(stream.begin(), stream.end(), archive.begin() + static_cast<std::ptrdiff_t>(kLZHeaderSize));
  return archive;
}
