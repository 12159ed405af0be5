#pragma once
// The modem dialogue: every command text the program sends and every set of answers it waits for.
// Commands carry their own carriage return; nothing is added when sending.
#include <string_view>

// Commands.
constexpr std::string_view CmdAttention = "AT\r";
constexpr std::string_view CmdIdentify = "ATI3\r";
constexpr std::string_view CmdStartCode = "ATGM\r";
// The country query goes out in three pieces: "ATY", a backspace, "Y14" CR.
constexpr std::string_view CmdCountryHead = "ATY";
constexpr std::string_view CmdBackspace = "\b";
constexpr std::string_view CmdCountryTail = "Y14\r";
constexpr std::string_view CmdEnterBootLoader = "ATGBOOT5\r";
// The boot loader prints its prompt after one more carriage return.
constexpr std::string_view CmdLoneReturn = "\r";
constexpr std::string_view CmdModel = "ATI0\r";
constexpr std::string_view CmdHexUpload = "AT{A}\r";
// Rewrites stored settings templates 0 and 1, then resets the modem; nothing is answered.
constexpr std::string_view CmdRewriteAndReset = "AT&F1S0=0&W&F2S0=0&W1YZ\r";

// Answer sets, alternatives separated by "^" and numbered from 1; beside each, what its numbers
// mean (None: no alternative arrived before the time-out).
constexpr std::string_view AnsAttention = "OK^Boot>";
enum class AttentionAnswer { None = 0, Ok = 1, BootPrompt = 2 };
constexpr std::string_view AnsBootLoaderStart = "Starting Modem Code^Corrupt^Missing";
enum class BootLoaderStartAnswer { None = 0, Starting = 1, Corrupt = 2, Missing = 3 };
// The identify set is the product name followed by this. A "^" inside the product name splits it
// further and moves the prompt up: only 1 and 2 count as the product.
constexpr std::string_view AnsIdentifyTail = "^Boot>";
enum class IdentifyAnswer { None = 0, Product = 1, BootPrompt = 2 };
constexpr std::string_view AnsEnterBootLoader = "ERROR^Boot>";
enum class EnterBootLoaderAnswer { None = 0, Error = 1, BootPrompt = 2 };
// The model set is this followed by the model text.
constexpr std::string_view AnsModelHead = "ERROR^";
enum class ModelAnswer { None = 0, Error = 1, Model = 2 };
constexpr std::string_view AnsHexUpload = "ERROR^Prog HEX";
enum class HexUploadAnswer { None = 0, Error = 1, ProgHex = 2 };
// "Missing" comes from a boot loader whose main code is absent, which the main stage repairs.
constexpr std::string_view AnsStartCode = "OK^Starting^Corrupt^Missing";
enum class StartCodeAnswer { None = 0, CommandMode = 1, Starting = 2, Corrupt = 3, Missing = 4 };
// The boot loader's report on the HEX text it has just programmed.
constexpr std::string_view AnsUploadVerdict = "Program was successful^No RX data timeout";
enum class UploadVerdictAnswer { None = 0, Successful = 1, NoRxData = 2 };
// The boot loader gives up on an upload that stalls longer than its receive time-out and says so
// at once, while the transfer may still be sending: heard during the upload, it ends the transfer.
constexpr std::string_view AnsLoaderGaveUp = "No RX data timeout";
static_assert(AnsUploadVerdict.ends_with(AnsLoaderGaveUp));
constexpr std::string_view AnsProgrammed = "Program was successful";
static_assert(AnsUploadVerdict.starts_with(AnsProgrammed));
// The boot loader's prompt during an upload, with no report before it: the loader started afresh
// and reads the rest of the file as commands.
constexpr std::string_view AnsLoaderPrompt = "Boot>";
// A country query waits for the three-digit code alone.
enum class CountryAnswer { None = 0, Confirmed = 1 };
