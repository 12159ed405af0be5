/*
 * Packs firmware into a flash utility by appending a payload to a copy of the base program.
 * MakeMembers validates the options, compresses the given HEX files and puts the archive lengths
 * into the trailer; BuildPayload lays the pieces out in memory, and WritePackedUtility streams
 * base and payload into a pending file. That file takes the target's place only in the last step,
 * so an earlier exception leaves the target as it was. The order of the pieces must agree with the
 * distances counted back from the end of the file.
 */
#include "payload/payload_builder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "payload/payload_layout.h"
#include "payload/tone_wave.h"
#include "payload/trailer_codec.h"
#include "platform/file_system.h"

namespace {

void CheckText(const std::string& text, std::size_t capacity, const char* what) {
  if (text.size() > capacity) {
    throw EPackError(std::string(what) + " has " + std::to_string(text.size()) + " characters; the trailer holds " +
                     std::to_string(capacity));
  }
}

std::vector<std::uint8_t> MakeArchive(const PackedHex& hex, const char* what) {
  if (hex.StoredName.empty() || hex.StoredName.size() > kLZStoredNameMax) {
    throw EPackError(std::string("The ") + what + " file name \"" + hex.StoredName + "\" has " +
                     std::to_string(hex.StoredName.size()) + " characters; an archive stores 1 to " +
                     std::to_string(kLZStoredNameMax));
  }
  // Tested before compressing, so an oversized text costs no work. The archive needs its own test,
  // because its header and poorly compressing data can make it longer than the text.
  if (hex.Text.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw EPackError(std::string("The ") + what + " file is larger than 2147483647 bytes");
  }
  std::vector<std::uint8_t> archive = MakeLZArchive(hex.Text, hex.StoredName, hex.DosDate);
  if (archive.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw EPackError(std::string("The ") + what + " archive is larger than 2147483647 bytes");
  }
  return archive;
}

struct Members {
  std::vector<std::uint8_t> Boot;
  std::vector<std::uint8_t> Main;
  PayloadTrailer Trailer;
};

Members MakeMembers(const PackOptions& options) {
  const PayloadTrailer& t = options.Trailer;
  CheckText(t.BootModel, trailer_layout::ModelCapacity, "The boot model");
  CheckText(t.MainModel, trailer_layout::ModelCapacity, "The main model");
  CheckText(t.BuiltFor, trailer_layout::BuiltForCapacity, "The built-for text");
  CheckText(t.Ati3Response, trailer_layout::Ati3ResponseCapacity, "The product name");
  if (!options.Sound.empty() && options.Sound.size() != static_cast<std::size_t>(SoundLength)) {
    throw EPackError("The sound has " + std::to_string(options.Sound.size()) + " bytes; a utility carries exactly " +
                     std::to_string(SoundLength));
  }
  Members m;
  // A file that is not given leaves its vector empty, which becomes length 0 in the trailer.
  if (options.Boot) m.Boot = MakeArchive(*options.Boot, "boot HEX");
  if (options.Main) m.Main = MakeArchive(*options.Main, "main HEX");
  // The utility finds its sound behind both archives and the trailer; that distance must fit too.
  const std::int64_t distance = static_cast<std::int64_t>(m.Boot.size()) + m.Main.size() + SoundLength + TrailerLength;
  // Sound and trailer take 28151 bytes, so both archives together may have at most 2147455496.
  if (distance > INT32_MAX) throw EPackError("The archives together are too large for one utility");
  m.Trailer = t;
  // Lengths the caller left in options.Trailer are overwritten, so they cannot disagree with the
  // archives.
  m.Trailer.BootLength = static_cast<std::int32_t>(m.Boot.size());
  m.Trailer.MainLength = static_cast<std::int32_t>(m.Main.size());
  return m;
}

// The new file in out's directory; removed again unless it has been renamed into place. Every
// failure says which file could not be written.
class PendingFile {
 public:
  explicit PendingFile(const std::string& out) {
    const std::filesystem::path target(out);
    // For "dir/flash" the prefix is "dir/.flash."; for a bare "flash" it is ".flash.", in the
    // current directory.
    const std::string prefix = (target.has_parent_path() ? target.parent_path() / "" : std::filesystem::path()).string() +
                               "." + target.filename().string() + ".";
    try {
      Pending = File::CreateUnique(prefix);
    } catch (const EInOutError& e) {
      throw EInOutError(e.Code, "Cannot create a file beside " + out + ": " + std::strerror(e.Code));
    }
  }
  // Also runs while an exception unwinds, so an error from Close must not escape: it would end the
  // program.
  ~PendingFile() {
    if (Done) return;
    const std::string name = Pending.Path();
    try {
      Pending.Close();
    } catch (const EInOutError&) {
      // Removed all the same.
    }
    DeleteFileQuiet(name);
  }
  // A copy would be a second owner, and its destructor could remove the file under the first.
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t n) { Pending.Write(data, n); }

  void CommitAs(const std::string& out) {
    try {
      // Mode, sync and close all precede the replacement, so a failure in one of them never
      // reaches the target.
      Pending.MakeExecutable();
      Pending.Sync();
      Pending.Close();
    } catch (const EInOutError& e) {
      throw EInOutError(e.Code, "Cannot write " + Pending.Path() + ": " + std::strerror(e.Code));
    }
    // Done is set only after the replacement: if that throws, the destructor still removes the new
    // file.
    ReplaceFile(Pending.Path(), out);
    Done = true;
  }

 private:
  File Pending;
  bool Done = false;
};

}  // namespace

// Compresses both archives in full just to learn their lengths, and throws the same EPackErrors as
// BuildPayload.
PayloadTrailer PackedTrailer(const PackOptions& options) { return MakeMembers(options).Trailer; }

std::vector<std::uint8_t> BuildPayload(const PackOptions& options) {
  const Members m = MakeMembers(options);
  // MakeMembers checks the size of a given sound only; the generated one must have SoundLength
  // bytes by itself, or SoundDistance would miss its start.
  const std::vector<std::uint8_t> sound = options.Sound.empty() ? MakeToneWave() : options.Sound;
  const auto trailer = EncodePayloadTrailer(m.Trailer);
  std::vector<std::uint8_t> payload;
  payload.reserve(1 + sound.size() + m.Boot.size() + m.Main.size() + trailer.size());
  // Archives of 1000 and 2000 bytes give 1 + 27958 + 1000 + 2000 + 193 = 31152 bytes. The trailer
  // has to be last, as readers find it by the end of the file.
  payload.push_back(PayloadPadByte);
  payload.insert(payload.end(), sound.begin(), sound.end());
  payload.insert(payload.end(), m.Boot.begin(), m.Boot.end());
  payload.insert(payload.end(), m.Main.begin(), m.Main.end());
  payload.insert(payload.end(), trailer.begin(), trailer.end());
  return payload;
}

void WritePackedUtility(const std::string& out, const PackOptions& options) {
  // Everything that can be refused is refused before a file is touched.
  const std::vector<std::uint8_t> payload = BuildPayload(options);
  PendingFile pending(out);
  if (options.BasePath.empty()) {
    pending.Write(options.BaseBytes.data(), options.BaseBytes.size());
  } else {
    // The base may be the target itself: it is read to its end and closed before the target is
    // replaced.
    File base = File::OpenRead(options.BasePath);
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = base.Read(buffer, sizeof buffer)) > 0;) pending.Write(buffer, got);
    base.Close();
  }
  pending.Write(payload.data(), payload.size());
  pending.CommitAs(out);
}
