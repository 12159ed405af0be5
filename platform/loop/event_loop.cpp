/*
 * Runs messages one at a time and passes a std::exception that escapes one to the front end's
 * boxes, so the loop calling Dispatch carries on.
 */
#include "platform/loop/event_loop.h"

#include <exception>

#include "platform/exceptions.h"

void EventLoop::Dispatch(const Handler& message) {
  try {
    message();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void EventLoop::ShowError(const std::exception& error, const std::string& beneath) {
  // The silent abort ends the operation without a word.
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  // With text beneath, a fault goes to ErrorBox too, not FaultBox, which gets the bare what().
  if (!beneath.empty()) {
    const std::string text = IsRunTimeError(error) ? error.what() : InternalErrorText(error.what());
    if (ErrorBox) ErrorBox(text + "\n\n" + beneath);
    return;
  }
  if (!IsRunTimeError(error)) {
    if (FaultBox) {
      FaultBox(error.what());
    } else if (ErrorBox) {
      ErrorBox(InternalErrorText(error.what()));
    }
    return;
  }
  if (ErrorBox) ErrorBox(error.what());
}
