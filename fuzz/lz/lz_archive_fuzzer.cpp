// Any file handed to the component: recognised or not, it must be expanded or copied without fault
// into exactly what the stream (or the file itself) holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "lz/lz_obj.h"
#include "platform/file_system.h"

namespace {

std::string Folder;

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
  File file = File::Create(path);
  if (file.Write(data, size) != size) std::abort();
  file.Close();
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  File file = File::OpenRead(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) std::abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lz-archive-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  Folder = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Folder + "/input.lz";
  const std::string output = Folder + "/output.bin";
  WriteAll(input, data, size);

  File file = File::OpenRead(input);
  LZArchiveHeader header{};
  const bool archive = IsLZArchive(file, header);
  if (file.Position() != 0) std::abort();
  file.Close();

  LZObj obj(input, output);
  std::int32_t lastCount = 0;
  obj.ProgressProc = [&](const TLZReportRec&, std::int32_t count) { lastCount = count; };
  const std::int32_t result = obj.Decompress();
  if (lastCount != -2) std::abort();

  const std::vector<std::uint8_t> written = ReadAll(output);
  if (static_cast<std::size_t>(result) != written.size()) std::abort();
  const std::span<const std::uint8_t> whole(data, size);
  const std::vector<std::uint8_t> expected =
      archive ? LZDecodeBytes(whole.subspan(kLZHeaderSize)) : std::vector<std::uint8_t>(whole.begin(), whole.end());
  if (written != expected) std::abort();
  return 0;
}
