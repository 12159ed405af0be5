#pragma once
// The one program-wide state record. Plain data: every subsystem reads and writes its fields
// directly; only the port records are reached through a range-checked index. Window objects (the
// searching popup among them) belong to the window model, not here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/flash_step.h"
#include "state/payload_trailer.h"
#include "state/port_info.h"

struct FlashContext {
  FlashStep Step = FlashStep::StartUp;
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
  // The failure code of the last integrity check that failed in this run (-1 to -6); 0 when none did.
  int IntegrityFailureCode = 0;
  // The SHA-256 of the main member as the boot stage's check read it, whole and sound; "" when it
  // has not been checked in this run. The main stage proves by it that the member is unchanged
  // instead of expanding it once more.
  std::string CheckedMainDigest;
  std::uint8_t UploadPhase = 1;
  bool BootCodeAlive = false;
  bool CountryMismatch = false;
  std::uint16_t DataTrigger = 0;
  std::string EchoBuffer;

  // What the runtime tells about the process: the program file and the arguments after it.
  // main() fills them from /proc/self/exe and argv; tests point them at a packed utility.
  std::string ProcessImagePath;
  std::vector<std::string> CommandLineArgs;
  // ProcessImagePath is a firmware file the user named (--firmware), not the running program.
  bool FirmwareGiven = false;
  // The name the user ran the program by ("strata-upgrade.exe"), for the verdict's advice; "" for
  // pelmora-flash.
  std::string ProgramName;
  // --dry-run: the run stops where flash mode would begin, after the country check and the
  // check of every member.
  bool DryRun = false;

  // Ports[n] for n = 1..4; any other number is a range-check error, never a wrap-around.
  PortInfo& Ports(int n);

  // The resets of the main window's show event.
  void ResetOnShow();
  // The resets of "&Start Over".
  void ResetOnStartOver();
};
