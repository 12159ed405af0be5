#pragma once
// The one program-wide state record. Plain data: every subsystem reads and writes its fields
// directly; only the port records are reached through a range-checked index.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/payload_trailer.h"
#include "platform/exceptions.h"

class TForm2;

struct PortInfo {
  bool Responded = false;
  bool Flashable = false;
  bool CodeDamaged = false;
};

struct FlashContext {
  std::uint16_t Step = 0;
  std::uint16_t ProbePort = 0;
  std::uint8_t ModemCount = 0;
  std::uint8_t SelectedPort = 0;
  std::array<PortInfo, 4> PortRecords{};
  bool DebugMode = false;
  std::uint8_t LanguageIndex = 1;
  std::string ProgramPath;
  std::array<std::uint8_t, TrailerLength> RawTrailer{};
  PayloadTrailer Trailer;
  std::string ProductName;
  std::int32_t BootLength = 0;
  std::int32_t MainLength = 0;
  std::string BootModel;
  std::string MainModel;
  std::string ArchiveTempName;
  std::string HexTempName;
  std::int32_t HexSize = 0;
  std::uint8_t UploadPhase = 1;
  bool BootCodeAlive = false;
  bool CountryMismatch = false;
  std::uint16_t DataTrigger = 0;
  std::string EchoBuffer;
  TForm2* SearchPopup = nullptr;  // owned by the main window

  // What the runtime tells about the process: the program file and the arguments after it.
  // main() fills them from /proc/self/exe and argv; tests point them at a packed utility.
  std::string ProcessImagePath;
  std::vector<std::string> CommandLineArgs;

  // Ports[n] for n = 1..4; any other number is a range-check error, never a wrap-around.
  PortInfo& Ports(int n) {
    if (n < 1 || n > 4) ThrowRangeError(n, 1, 4, "port number");
    return PortRecords[static_cast<std::size_t>(n - 1)];
  }

  // The resets of the main window's show event.
  void ResetOnShow() {
    Step = 0;
    ModemCount = 0;
    SelectedPort = 0;
    PortRecords = {};
  }

  // The resets of "&Start Over".
  void ResetOnStartOver() {
    ResetOnShow();
    CountryMismatch = false;
  }
};
