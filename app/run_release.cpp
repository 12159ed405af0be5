/*
 * Closes the port, then deletes the temporary files even if closing raised a std::exception.
 */
#include "app/run_release.h"

#include <exception>

#include "payload/temp_files.h"
#include "ui/flash1.h"

void ReleaseRun(TForm1& form) noexcept {
  try {
    form.ApdComPort1.SetOpen(false);
  } catch (const std::exception&) {
  }
  try {
    DeleteTempFiles();
  } catch (const std::exception&) {
  }
}
