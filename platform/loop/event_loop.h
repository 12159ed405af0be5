#pragma once
// The application's message loop as the system sees it: a millisecond clock, posted messages,
// one-shot scheduled messages, "process all pending messages", a blocking wait that sleeps until a
// message is pending or a deadline passes, and "the application is closing".
// Every message runs through Dispatch: an exception escaping it goes to the error box and the loop
// goes on, as the desktop framework does.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class EventLoop {
 public:
  using Handler = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~EventLoop() = default;

  virtual std::int64_t NowMs() const = 0;
  // Queues a message; ProcessMessages runs it. Wakes a WaitUntil in progress.
  virtual void Post(Handler message) = 0;
  // Queues message when the clock reaches dueMs. Returns an id for Cancel (never 0).
  virtual TimerId ScheduleAt(std::int64_t dueMs, Handler message) = 0;
  virtual void Cancel(TimerId id) = 0;
  // Runs every message that is pending now (and those they post meanwhile).
  virtual void ProcessMessages() = 0;
  // Sleeps until a message is pending or the clock reaches deadlineMs, whichever is first.
  // Runs nothing itself except where the backend's own machinery must (the Qt backend delivers
  // window-system input and descriptor readiness while it sleeps).
  virtual void WaitUntil(std::int64_t deadlineMs) = 0;
  // The main message loop; returns once Quit has been called.
  virtual void Run() = 0;
  virtual void Quit() = 0;
  virtual bool Closing() const = 0;

  // Shown the text of an exception that escaped a message. Set by the front end.
  std::function<void(const std::string&)> ErrorBox;
  // Shown the what() of a fault of the program (an exception that is none of the run-time errors)
  // that escaped a message. Set by the front end; without it ErrorBox shows InternalErrorText.
  std::function<void(const std::string&)> FaultBox;

  // Runs one message, catching what escapes it. EAbort is silent.
  void Dispatch(const Handler& message);
  // Shows error in the error box as Dispatch would (EAbort shows nothing); for a handler that
  // catches its own errors because it has to tidy up once the box is closed. A non-empty beneath
  // is shown under the error's text, in the same box.
  void ShowError(const std::exception& error, const std::string& beneath = {});
};
