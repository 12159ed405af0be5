// pelmora-lz: expands, makes and lists the single-file LZ archives that carry the firmware.
#include <clocale>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line_parser.h"
#include "tools/lz/lz_command_line.h"

#include "lz/lz_archive_header.h"
#include "lz/lz_obj.h"
#include "messages/locale_text.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/program_arguments.h"

namespace {

// The text stays "?" when the DOS date converts to -1 or localtime gives null; a good date takes
// 19 characters, well within the 32.
std::string DosDateText(std::uint32_t dosDate) {
  const std::time_t t = FromDosDateTime(dosDate);
  char text[32] = "?";
  // std::localtime, not localtime_r, which Windows lacks: the tool has one thread.
  const struct tm* local = t != static_cast<std::time_t>(-1) ? std::localtime(&t) : nullptr;
  if (local != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

// Without OUT the stored name decides where the file goes: a file already there is the user's
// own, kept unless --force says otherwise.
int Expand(const std::string& input, const std::string& output, bool force) {
  LZObj obj(input, output);
  std::string kept;
  if (output.empty() && !force) {
    obj.QueryProc = [&kept](const TLZReportRec&, const std::string& outputName) -> std::uint8_t {
      kept = outputName;
      return 0;
    };
  }
  std::string written;
  obj.ProgressProc = [&](const TLZReportRec& report, std::int32_t count) {
    if (count == -1) written = report.FileName;
  };
  const std::int32_t result = obj.Decompress();
  if (result == kLZNothingDone) {
    std::fprintf(stderr, "pelmora-lz: expand: %s exists; give OUT, or --force to replace it\n",
                 kept.c_str());
    return 1;
  }
  std::printf("%s: %d bytes written\n", written.c_str(), result);
  return 0;
}

int Compress(const std::string& input, const std::string& output) {
  LZObj obj(input, output);
  const std::int32_t result = obj.Compress();
  const std::int64_t inputSize = FileSizeOf(input);
  std::printf("%s: %d bytes written (%lld bytes in)\n", ExpandFileName(output).c_str(), result,
              static_cast<long long>(inputSize));
  return 0;
}

int List(const std::string& input) {
  File file = File::OpenRead(input);
  LZArchiveHeader header{};
  const bool archive = IsLZArchive(file, header);
  const std::int64_t size = file.Size();
  file.Close();
  if (!archive) {
    std::fprintf(stderr, "pelmora-lz: list: %s is not an LZ archive (%lld bytes)\n",
                 input.c_str(), static_cast<long long>(size));
    return 1;
  }
  std::printf("stored name:        %s\n", LocaleText::Current().FromCp1252(header.GetStoredName()).c_str());
  std::printf("uncompressed size:  %d\n", header.GetUncompressedSize());
  std::printf("compressed size:    %d (stream in this file: %lld)\n", header.GetCompressedSize(),
              static_cast<long long>(size) - static_cast<long long>(kLZHeaderSize));
  std::printf("date:               %s (0x%08X)\n", DosDateText(header.GetFileDate()).c_str(), header.GetFileDate());
  std::printf("version:            %s\n", LocaleText::Current().FromCp1252(header.GetVersion()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The archive's texts are Windows-1252; they are shown in the locale's character set.
  std::setlocale(LC_ALL, "");
  std::vector<std::string> words;
  bool force = false;
  cli::Parser parser = LzCommandParser(words, force);
  if (const auto status = parser.ParseOrAnswer(ProgramArguments(argc, argv), std::cout, std::cerr)) {
    return *status;
  }
  LzCommand command;
  try {
    command = LzCommandFromWords(words);
    command.Force = force;
  } catch (const cli::UsageError& e) {
    return parser.Refuse(e.what(), std::cerr);
  }
  const std::string& name = words[0];
  try {
    switch (command.Command) {
      case LzCommand::Kind::Expand: return Expand(command.In, command.Out, command.Force);
      case LzCommand::Kind::Compress: return Compress(command.In, command.Out);
      case LzCommand::Kind::List: return List(command.In);
    }
  } catch (const EAbort&) {
    std::fprintf(stderr, "pelmora-lz: %s: aborted\n", name.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmora-lz: %s: %s\n", name.c_str(), e.what());
    return 1;
  }
  return 1;
}
