#pragma once
// The options of pelmora-flash. Everything after the program name is also handed on to the
// application unchanged: only its first argument counts there ("/kx" or "/KX" is debug mode).
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

struct ProgramOptions {
  bool Help = false;
  bool Headless = false;
  bool AssumeYes = false;
  // The devices COM1..COM4 stand for.
  std::array<std::string, 4> PortPaths = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  // Where the window saves pictures of itself at the moments of a run worth showing (the flash is
  // started without asking); empty: off.
  std::string ScreenshotDir;
  std::vector<std::string> AppArgs;
};

// A command line that cannot be followed; the text says why.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// args: the arguments after the program name. Throws UsageError.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();
