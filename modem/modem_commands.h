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

// Answer sets, alternatives separated by "^" and numbered from 1.
constexpr std::string_view AnsAttention = "OK^Boot>";
constexpr std::string_view AnsBootLoaderStart = "Starting Modem Code^Corrupt^Missing";
// The identify set is the product name followed by this.
constexpr std::string_view AnsIdentifyTail = "^Boot>";
constexpr std::string_view AnsEnterBootLoader = "ERROR^Boot>";
// The model set is this followed by the model text.
constexpr std::string_view AnsModelHead = "ERROR^";
constexpr std::string_view AnsHexUpload = "ERROR^Prog HEX";
constexpr std::string_view AnsStartCode = "OK^Starting^Corrupt";
// The boot loader's report on the HEX text it has just programmed.
constexpr std::string_view AnsUploadVerdict = "Program was successful^No RX data timeout";
constexpr int VerdictNoRxData = 2;
