#pragma once
// The command line of pelmora-pack: what it asks for, read into PackCommand without touching a
// file, so that the reading can be checked on its own.
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/command_line_parser.h"
#include "state/payload_trailer.h"

// Input the packer refuses (exit status 2): a text Windows-1252 cannot hold, a bad file.
class PackRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackCommand {
  std::optional<std::string> Out, Base, Sound, Boot, Main, Product, Dump;
  bool ListCountries = false;
  // The build is meant only for modems stuck in their boot loader, which skip the country check.
  bool NoCountry = false;
  // The settings given on the command line; the lengths and the product come later.
  PayloadTrailer Trailer;
};

// The options, declared on a parser that writes into c. A bad language or country is a
// cli::UsageError, a text Windows-1252 cannot hold a PackRefused.
cli::Parser PackCommandParser(PackCommand& c);

// text in Windows-1252, or PackRefused naming what it is.
std::string PackCp1252(const std::string& utf8, const char* what);

// Index and name, one a line, as --list-countries shows them and an unknown name is answered.
std::string CountryList();
