#pragma once
// A file in the system's temporary folder that is removed again when the test is done.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempFile {
 public:
  explicit TempFile(const std::string& content, const std::string& stem = "pelmora-line-test") {
    static int counter = 0;
    Path = (std::filesystem::temp_directory_path() /
            (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
               .string();
    std::ofstream(Path, std::ios::binary) << content;
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(Path, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string Path;
};
