#pragma once
// --record FILE: the run's trace. The serial lines are seen through the factory it hands out; the
// steps, log lines and port rows through the application's observers, chained behind those the
// front end set; the outcome is told by whoever ends the run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/observed_serial.h"
#include "trace/trace_recorder.h"

class FlashApplication;

class RunTrace {
 public:
  // facts: what the header says the run started with (RunStartFacts).
  RunTrace(EventLoop& loop, SerialDeviceFactory& devices, const std::string& path, bool carryUploads,
           const std::vector<TraceFact>& facts = {});

  // The ports the application opens, as the trace sees them.
  SerialDeviceFactory& Devices() { return Observed; }
  // Call once, after the front end has attached.
  void Attach(FlashApplication& app);
  void End(int exitStatus, const std::string& verdict) { Recorder.End(exitStatus, verdict); }
  // A diagnostic of the program's own, kept in the trace and out of the event log.
  void Note(const std::string& text) { Recorder.Note(text); }

  // Told once, with the reason, when the trace cannot be written.
  void OnFailure(std::function<void(const std::string&)> told) { Recorder.OnFailure = std::move(told); }
  bool Failed() const { return Recorder.Failed(); }

 private:
  TraceRecorder Recorder;
  ObservedSerialDeviceFactory Observed;
};

// What support needs to know of a run before it reads its records: the command line, the start
// time (UTC), the system, and the firmware's settings and members.
std::vector<TraceFact> RunStartFacts(const ProgramOptions& options);

// The trace --record asks for, nullptr without it. A trace that cannot be written says why on
// stderr, and to alsoTold when one is given (the window shows it in a box once the run is over).
std::unique_ptr<RunTrace> MakeRunTrace(EventLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options,
                                       std::function<void(const std::string&)> alsoTold = {});
