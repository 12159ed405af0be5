// pelmora-modem-sim: a virtual modem on a pseudo-terminal, for trying the flasher without hardware.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/poll_event_loop.h"
#include "tools/modem_sim/account_file.h"
#include "tools/modem_sim/modem_sim_options.h"
#include "tools/modem_sim/pty_link.h"
#include "trace/trace_format.h"
#include "virtual_modem/replay_modem.h"
#include "virtual_modem/virtual_modem.h"

namespace {

// Runs a simulated modem behind a pseudo-terminal until SIGTERM or SIGINT arrives. main reads and
// checks the options, builds the event loop and picks the peer for the link: a ReplayModem when a
// trace is given, otherwise the VirtualModem. From then on the loop drives everything, while
// callbacks log to stderr, save uploads and rewrite the account file. Loop, modems and link are
// locals declared in order of dependence, so they are destroyed in reverse, the link first.
PollEventLoop* TheLoop = nullptr;

void OnStopSignal(int) {
  // A signal handler gets no context argument, hence the global. The null test covers the time
  // before main has set it.
  if (TheLoop) TheLoop->QuitFromSignal();
}

std::string Printable(const std::string& s) {
  std::string out;
  // Taken as unsigned char so that byte 0xe9 prints as \xe9; a negative char would be
  // sign-extended. A carriage return becomes \x0d, which keeps a command on one log line.
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void SaveHex(const std::string& dir, std::size_t index, const std::string& text) {
  // index counts from 1: 1 gives boot.hex, 2 main.hex, 3 upload-3.hex. The names repeat from run
  // to run, and an earlier file is overwritten.
  const std::string name = index == 1 ? "boot.hex" : index == 2 ? "main.hex" : "upload-" + std::to_string(index) + ".hex";
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, since a full disk may show only when the buffer is flushed.
  out.close();
  if (!out) {
    std::cerr << "modem-sim: cannot save " << path << "\n";
  } else {
    std::cerr << "modem-sim: saved " << path << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  ModemSimOptions options;
  cli::Parser parser = ModemSimOptionsParser(options);
  if (const auto status = parser.ParseOrAnswer(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr)) {
    return *status;
  }
  try {
    // Also copies the pacing choice into options.Modem, so it has to run before the VirtualModem
    // is built from it.
    CheckModemSimOptions(options);
  } catch (const cli::UsageError& e) {
    return parser.Refuse(e.what(), std::cerr);
  }
  if (!options.SaveHexDir.empty() && !std::filesystem::is_directory(options.SaveHexDir)) {
    return parser.Refuse("--save-hex: " + options.SaveHexDir + " is not a folder", std::cerr);
  }

  PollEventLoop loop;
  TheLoop = &loop;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // By default a log line written to a closed stderr pipe would end the process before link.Stop
  // removes the symlink.
  signal(SIGPIPE, SIG_IGN);
  loop.ErrorBox = [](const std::string& text) { std::cerr << "modem-sim: error: " << text << "\n"; };

  std::unique_ptr<ReplayModem> replay;
  std::size_t replayRecords = 0;
  if (!options.ReplayFile.empty()) {
    try {
      const Trace trace = ReadTraceFile(options.ReplayFile);
      if (trace.Cut) std::cerr << "modem-sim: replay: the trace was cut off; it is played up to the cut\n";
      replay = std::make_unique<ReplayModem>(loop, trace, ReplayOptions{options.Fast, 0});
      // Counted here because the trace is gone after this block, and the closing message needs the
      // number.
      replayRecords = trace.Records.size();
    } catch (const TraceError& e) {
      return parser.Refuse(std::string("--replay: ") + e.what(), std::cerr);
    }
    replay->OnDiverged = [](const std::string& why) { std::cerr << "modem-sim: replay: " << why << "\n"; };
  }
  VirtualModem modem(loop, options.Modem);
  if (!options.AccountFile.empty()) {
    // Written before anything can change it, so a reader finds the file from the first moment.
    try {
      WriteAccountFile(options.AccountFile, modem.Account());
    } catch (const std::exception& e) {
      return parser.Refuse(std::string("--account: ") + e.what(), std::cerr);
    }
    // The first write above ends the program if it fails; a later one is only logged, so the
    // exception does not travel up through the modem and stop the loop.
    modem.OnAccountChanged = [&options](const ModemAccount& account) {
      try {
        WriteAccountFile(options.AccountFile, account);
      } catch (const std::exception& e) {
        std::cerr << "modem-sim: " << e.what() << "\n";
      }
    };
  }
  modem.OnCommand = [](const std::string& command) { std::cerr << "modem-sim: < " << Printable(command) << "\n"; };
  modem.OnLostOutput = [](std::string_view bytes) {
    std::cerr << "modem-sim: lost, the port is closed: " << Printable(std::string(bytes)) << "\n";
  };
  modem.OnUpload = [&](std::size_t index, const ModemUpload& upload) {
    std::cerr << "modem-sim: upload " << index << ": " << upload.Text.size() << " bytes, " << upload.Records
              << " records, " << (upload.Succeeded ? "programmed" : "failed: " + upload.Failure) << ", in "
              << (upload.LastByteMs - upload.FirstByteMs) << " ms\n";
    if (!options.SaveHexDir.empty()) SaveHex(options.SaveHexDir, index, upload.Text);
  };

  SerialPeer& peer = replay ? static_cast<SerialPeer&>(*replay) : modem;
  PtyLink link(loop, peer, options.Link, options.Pace);
  link.Log = [](const std::string& text) { std::cerr << "modem-sim: " << text << "\n"; };
  try {
    // If this throws, the link's destructor still runs Stop, which closes what was opened.
    link.Start();
  } catch (const std::exception& e) {
    std::cerr << "pelmora-modem-sim: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "modem-sim: serving on " << options.Link << " -> " << link.SlavePath() << "\n";
  loop.Run();
  // Stop tells the peer the line closed if a program still has the port open, so the account is
  // written after it.
  link.Stop();
  if (!options.AccountFile.empty()) {
    // Once more at the end, so the file is the account as the modem was left, whatever came last.
    try {
      WriteAccountFile(options.AccountFile, modem.Account());
    } catch (const std::exception& e) {
      std::cerr << "modem-sim: " << e.what() << "\n";
    }
  }
  // A replay that diverged gets no closing message, as OnDiverged has already reported it.
  if (replay && replay->PlayedThrough()) {
    std::cerr << "modem-sim: replay: the run matched the trace: " << replayRecords << " records\n";
  } else if (replay && !replay->Diverged()) {
    std::cerr << "modem-sim: replay: the run ended before the trace did\n";
  }
  std::cerr << "modem-sim: stopped\n";
  return 0;
}
