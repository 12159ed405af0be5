#pragma once
// Making a flash utility: a copy of the program with sound, firmware archives and trailer behind it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/payload_trailer.h"
#include "platform/exceptions.h"

// What a packed utility cannot hold, said in words for the person packing it.
class EPackError : public Exception {
 public:
  explicit EPackError(const std::string& message) : Exception(message) {}
};

// One firmware file, carried as an LZ archive.
struct PackedHex {
  std::vector<std::uint8_t> Text;  // the Intel HEX file
  std::string StoredName;          // the name inside the archive, 1 to 12 characters
  std::uint32_t DosDate = 0;       // MS-DOS date and time, local time
};

struct PackOptions {
  std::string BasePath;                 // the program to copy; when empty, BaseBytes is
  std::vector<std::uint8_t> BaseBytes;
  std::vector<std::uint8_t> Sound;      // exactly SoundLength bytes; empty: MakeToneWave()
  std::optional<PackedHex> Boot;        // none: BootLength 0
  std::optional<PackedHex> Main;        // none: MainLength 0
  PayloadTrailer Trailer;               // BootLength and MainLength come from the archives
};

// The bytes that follow the program: the pad byte, the sound, the boot and main archives and the
// trailer. EPackError for a sound of the wrong size, a stored name the archive cannot hold, a text
// longer than its trailer field or lengths beyond signed 32 bits.
std::vector<std::uint8_t> BuildPayload(const PackOptions& options);

// The trailer BuildPayload writes: options.Trailer with the archives' lengths filled in.
PayloadTrailer PackedTrailer(const PackOptions& options);

// Writes the program and its payload to out, through a new file in out's directory that replaces
// out only once it is complete; the result is executable (0755). EPackError as BuildPayload,
// EInOutError when a file cannot be read or written (out is then left as it was).
void WritePackedUtility(const std::string& out, const PackOptions& options);
