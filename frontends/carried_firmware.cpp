#include "frontends/carried_firmware.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/run_report.h"
#include "frontends/console/json_line.h"
#include "frontends/console/json_run_writer.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "payload/country_names.h"
#include "payload/member_check.h"
#include "payload/payload_layout.h"
#include "payload/payload_presence.h"
#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "trace/sha256.h"

namespace {

// The texts of --info, in one place. The labels line up in a column as wide as the longest
// label of the language, and a space.
constexpr const char* InfoProduct = TrLater("Product:");
constexpr const char* InfoModelCheck = TrLater("Model check:");
constexpr const char* InfoModelChecked = TrLater("yes");
constexpr const char* InfoModelIgnored = TrLater("no (the modem's model is not compared)");
constexpr const char* InfoLanguage = TrLater("Language:");
constexpr const char* InfoCountries = TrLater("Countries:");
constexpr const char* InfoNoCountry = TrLater("none (only for modems stuck in their boot loader)");
constexpr const char* InfoBuiltFor = TrLater("Built for:");
constexpr const char* InfoBootCode = TrLater("Boot code:");
constexpr const char* InfoMainCode = TrLater("Main code:");
constexpr const char* InfoNotCarried = TrLater("not carried");
constexpr const char* InfoForModel = TrLater("for model {1}");
constexpr const char* InfoAnyModel = TrLater("for any model");
constexpr const char* InfoBytes = TrLater("{1} bytes");
constexpr const char* InfoIntact = TrLater("intact");
constexpr const char* InfoDamaged = TrLater("damaged, failure code {1}");
constexpr std::array<const char*, 7> InfoLabels = {InfoProduct,   InfoBootCode, InfoMainCode, InfoModelCheck,
                                                   InfoLanguage, InfoCountries, InfoBuiltFor};

// text in the language of the texts, or in English for the trace's facts.
std::string Said(const char* text, bool translated) { return translated ? Cp1252ToUtf8(Tr(text)) : text; }

std::string MemberSha256(File& program, std::int64_t distance, std::int32_t length) {
  Sha256 digest;
  program.SeekFromEnd(distance);
  std::vector<char> block(64 * 1024);
  for (std::int64_t left = length; left > 0;) {
    const std::size_t n = program.Read(block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, 65536)));
    if (n == 0) return "";
    digest.Add(std::string_view(block.data(), n));
    left -= static_cast<std::int64_t>(n);
  }
  return digest.HexDigest();
}

std::vector<std::string> CountriesOf(const PayloadTrailer& trailer) {
  std::vector<std::string> countries;
  for (std::size_t i = 0; i < trailer.Countries.size(); ++i) {
    if (trailer.Countries[i]) countries.push_back(Cp1252ToUtf8(std::string(CountryNames[i])));
  }
  return countries;
}

std::string FailureCode(const CarriedMember& member) { return std::to_string(static_cast<int>(*member.Failure)); }

}  // namespace

CarriedFirmware ReadCarriedFirmware(const std::string& path, bool firmwareGiven) {
  CarriedFirmware firmware;
  firmware.Path = path;
  try {
    if (!CarriesPayload(path)) {
      firmware.NoFirmware = NoFirmwareText(path, firmwareGiven);
      return firmware;
    }
    File program = File::OpenRead(path);
    const std::int64_t size = program.Size();
    std::array<std::uint8_t, TrailerLength> raw{};
    program.SeekFromEnd(TrailerLength);
    if (program.Read(raw.data(), raw.size()) != raw.size()) throw EInOutError(0, path + " ended in its trailer");
    firmware.Trailer = DecodePayloadTrailer(raw);
    const PayloadTrailer& t = firmware.Trailer;
    for (const PayloadMember member : {PayloadMember::Boot, PayloadMember::Main}) {
      const std::int32_t length = MemberLength(member, t.BootLength, t.MainLength);
      if (length == 0) continue;
      CarriedMember carried;
      carried.Stage = member == PayloadMember::Boot ? "boot" : "main";
      carried.Model = member == PayloadMember::Boot ? t.BootModel : t.MainModel;
      carried.Length = length;
      const std::int64_t distance = MemberDistance(member, t.BootLength, t.MainLength);
      carried.Failure = CheckWholeMember(program, distance, length);
      if (!CheckMemberPlacement(size, distance, length)) carried.Sha256 = MemberSha256(program, distance, length);
      firmware.Members.push_back(carried);
    }
    program.Close();
  } catch (const std::exception&) {
    firmware.NoFirmware = NoFirmwareText(path, firmwareGiven);
    firmware.Members.clear();
  }
  if (firmware.NoFirmware.empty() && firmware.Members.empty()) firmware.NoFirmware = NoFirmwareText(path, firmwareGiven);
  return firmware;
}

int CarriedFirmwareStatus(const CarriedFirmware& firmware) {
  if (!firmware.NoFirmware.empty()) return ExitRunTimeError;
  for (const CarriedMember& member : firmware.Members) {
    if (member.Failure) return ExitNotFlashed;
  }
  return 0;
}

namespace {

std::string MemberWords(const CarriedFirmware& firmware, const char* stage, bool translated) {
  for (const CarriedMember& member : firmware.Members) {
    if (std::string(member.Stage) != stage) continue;
    return Fill(Said(InfoBytes, translated), {std::to_string(member.Length)}) + ", SHA-256 " +
           (member.Sha256.empty() ? "-" : member.Sha256) + ", " +
           (member.Failure ? Fill(Said(InfoDamaged, translated), {FailureCode(member)}) : Said(InfoIntact, translated));
  }
  return Said(InfoNotCarried, translated);
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
  return joined;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CarriedFirmwareFacts(const CarriedFirmware& firmware) {
  std::vector<std::pair<std::string, std::string>> facts = {{"firmware", firmware.Path}};
  if (!firmware.NoFirmware.empty()) {
    facts.emplace_back("firmware_error", firmware.NoFirmware);
    return facts;
  }
  const PayloadTrailer& t = firmware.Trailer;
  facts.emplace_back("product", Cp1252ToUtf8(t.Ati3Response));
  facts.emplace_back("boot_model", Cp1252ToUtf8(t.BootModel));
  facts.emplace_back("main_model", Cp1252ToUtf8(t.MainModel));
  facts.emplace_back("ignore_model", t.IgnoreModel ? "yes" : "no");
  facts.emplace_back("built_for", Cp1252ToUtf8(t.BuiltFor));
  facts.emplace_back("language", TrailerLanguageName(t.Language));
  facts.emplace_back("countries", Joined(CountriesOf(t)));
  facts.emplace_back("boot", MemberWords(firmware, "boot", false));
  facts.emplace_back("main", MemberWords(firmware, "main", false));
  return facts;
}

std::string CarriedFirmwareText(const CarriedFirmware& firmware) {
  if (!firmware.NoFirmware.empty()) return firmware.NoFirmware + "\n";
  const PayloadTrailer& t = firmware.Trailer;
  std::size_t width = 0;
  for (const char* label : InfoLabels) width = std::max(width, std::string_view(Tr(label)).size() + 1);
  const auto label = [width](const char* english) {
    const std::string text = Tr(english);
    return Cp1252ToUtf8(text + std::string(width - text.size(), ' '));
  };
  std::string text = label(InfoProduct) + Cp1252ToUtf8(t.Ati3Response) + "\n";
  for (const char* stage : {"boot", "main"}) {
    text += label(std::string(stage) == "boot" ? InfoBootCode : InfoMainCode);
    const std::string model = std::string(stage) == "boot" ? t.BootModel : t.MainModel;
    const bool carried = std::any_of(firmware.Members.begin(), firmware.Members.end(),
                                     [stage](const CarriedMember& m) { return std::string(m.Stage) == stage; });
    if (!carried) {
      text += Said(InfoNotCarried, true) + "\n";
      continue;
    }
    text += (model.empty() ? Said(InfoAnyModel, true) : Fill(Said(InfoForModel, true), {Cp1252ToUtf8(model)})) + ", " +
            MemberWords(firmware, stage, true) + "\n";
  }
  text += label(InfoModelCheck) + Said(t.IgnoreModel ? InfoModelIgnored : InfoModelChecked, true) + "\n";
  text += label(InfoLanguage) + TrailerLanguageName(t.Language) + "\n";
  const std::vector<std::string> countries = CountriesOf(t);
  text += label(InfoCountries) + (countries.empty() ? Said(InfoNoCountry, true) : Joined(countries)) + "\n";
  text += label(InfoBuiltFor) + Cp1252ToUtf8(t.BuiltFor) + "\n";
  return text;
}

std::string CarriedFirmwareJson(const CarriedFirmware& firmware) {
  const PayloadTrailer& t = firmware.Trailer;
  const bool carries = firmware.NoFirmware.empty();
  JsonLine line;
  line.Text("type", "info").Number("version", JsonSchemaVersion).Text("file", firmware.Path);
  line.Number("status", CarriedFirmwareStatus(firmware));
  if (carries) {
    line.Text("product", Cp1252ToUtf8(t.Ati3Response))
        .Flag("ignore_model", t.IgnoreModel)
        .Text("language", TrailerLanguageName(t.Language))
        .Texts("countries", CountriesOf(t))
        .Text("built_for", Cp1252ToUtf8(t.BuiltFor));
  } else {
    line.Null("product").Null("ignore_model").Null("language").Null("countries").Null("built_for");
  }
  std::string members = "[";
  for (const CarriedMember& member : firmware.Members) {
    JsonLine m;
    m.Text("stage", member.Stage).Text("model", Cp1252ToUtf8(member.Model)).Number("size", member.Length);
    if (member.Sha256.empty()) {
      m.Null("sha256");
    } else {
      m.Text("sha256", member.Sha256);
    }
    m.Flag("intact", !member.Failure);
    if (member.Failure) {
      m.Number("failure_code", static_cast<int>(*member.Failure));
    } else {
      m.Null("failure_code");
    }
    members += (members.size() > 1 ? "," : "") + m.Str();
  }
  members += "]";
  // The members are objects: appended by hand, as JsonLine holds texts and numbers alone.
  std::string object = line.Str();
  object.pop_back();
  object += ",\"members\":" + members + ",\"error\":";
  object += carries ? "null" : JsonQuoted(firmware.NoFirmware);
  return object + "}";
}
