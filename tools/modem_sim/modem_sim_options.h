#pragma once
// The command line of pelmora-modem-sim.
#include <string>
#include <vector>

#include "tools/virtual_modem/virtual_modem.h"

struct ModemSimOptions {
  std::string Link;
  std::string SaveHexDir;
  bool Pace = false;
  bool Help = false;
  VirtualModemOptions Modem;
};

// Raises std::invalid_argument with a message naming the bad option.
ModemSimOptions ParseModemSimOptions(const std::vector<std::string>& args);
std::string ModemSimUsage();
