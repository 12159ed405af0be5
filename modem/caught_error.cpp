/*
 * Rethrows the error being handled to learn its type and text.
 */
#include "modem/caught_error.h"

#include <exception>

std::string CaughtErrorText() {
  try {
    // A bare throw needs an active exception; called outside a catch block it ends the program
    // through std::terminate.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}
