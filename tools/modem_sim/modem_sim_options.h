#pragma once
// The command line of pelmora-modem-sim.
#include <string>

#include "cli/command_line_parser.h"
#include "virtual_modem/virtual_modem.h"

struct ModemSimOptions {
  std::string Link;
  std::string SaveHexDir;
  std::string AccountFile;
  bool Pace = false;
  VirtualModemOptions Modem;
};

// The options, declared on a parser that writes into o. A bad value is a cli::UsageError naming
// the option; --link is checked by CheckModemSimOptions once everything is read.
cli::Parser ModemSimOptionsParser(ModemSimOptions& o);
void CheckModemSimOptions(ModemSimOptions& o);
