#pragma once
// Telling a utility that carries firmware from a program that carries none: the bare program as
// installed, a download cut short, a file that is something else altogether.
#include <string>

#include "platform/exceptions.h"

// The program file holds no payload it could flash from.
class ENoFirmware : public Exception {
 public:
  explicit ENoFirmware(const std::string& message) : Exception(message) {}
};

// What the user reads when the file carries no payload; firmwareGiven: the file came from
// --firmware rather than being the program itself. A path that is no regular file (a FIFO, a
// directory) is named as such.
std::string NoFirmwareText(const std::string& path, bool firmwareGiven);

// True when the end of the file at path is laid out as a payload: a whole trailer, the members its
// lengths describe inside the file in their order, and the sound where its length puts it,
// starting as a RIFF WAVE file. A length that does not fit signed 32 bits, in a trailer that is
// otherwise laid out as a packer writes one, counts as laid out: the trailer's decoder reports that
// value with its own error. False for a file that cannot be read, and at once for one that is not a
// regular file (a FIFO with no writer is never waited for).
// Nothing inside the archives is looked at.
bool CarriesPayload(const std::string& path);
