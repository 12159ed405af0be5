#pragma once
// What a program file carries, read without touching a port: the build settings, and each member
// with its size, SHA-256 and the integrity check a flash run would make. --info prints it, and
// the trace's first record names the members by it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "payload/integrity_check.h"
#include "state/payload_trailer.h"

struct CarriedMember {
  const char* Stage = "";  // "boot" or "main"
  std::string Model;       // Windows-1252, as the trailer holds it
  std::int32_t Length = 0;
  std::string Sha256;      // of the archive as carried; empty when it does not lie in the file
  std::optional<IntegrityFailure> Failure;
};

struct CarriedFirmware {
  std::string Path;
  // Why the file carries nothing a run could flash (the text a run gives); empty when it does.
  std::string NoFirmware;
  PayloadTrailer Trailer;
  std::vector<CarriedMember> Members;  // those with a length, boot before main
};

// Reads path; firmwareGiven: it came from --firmware. A file that cannot be read carries nothing.
CarriedFirmware ReadCarriedFirmware(const std::string& path, bool firmwareGiven);

// 0 every member intact, 2 a member damaged, 4 nothing carried: as a flash of it would end.
int CarriedFirmwareStatus(const CarriedFirmware& firmware);

// What the trace's header says of the firmware: the settings and each member, UTF-8.
std::vector<std::pair<std::string, std::string>> CarriedFirmwareFacts(const CarriedFirmware& firmware);

// The answer of --info: lines for a person (UTF-8), or one JSON object of type "info".
std::string CarriedFirmwareText(const CarriedFirmware& firmware);
std::string CarriedFirmwareJson(const CarriedFirmware& firmware);
