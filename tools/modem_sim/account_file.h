#pragma once
// The simulator's account file: the modem's account as one JSON object, replaced whole at every
// write (a temporary file beside it, then a rename), so a reader never sees half of one.
#include <string>

#include "virtual_modem/modem_account.h"

// Raises std::runtime_error naming the file and the reason when it cannot be written.
void WriteAccountFile(const std::string& path, const ModemAccount& account);
