#include "platform/event_loop.h"

#include <exception>

#include "platform/exceptions.h"

void EventLoop::Dispatch(const Handler& message) {
  try {
    message();
  } catch (const EAbort&) {
    // The silent abort ends the operation without a word.
  } catch (const std::exception& e) {
    if (ErrorBox) ErrorBox(e.what());
  }
}
