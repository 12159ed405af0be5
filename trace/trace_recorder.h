#pragma once
// Writes a trace as the run goes: what the line observer reports, and the steps, log lines, port
// rows and outcome the program tells it. Each record is on disk once its call returns, so a run
// killed mid-way leaves a trace that reads up to the cut. While Uploading says so, what the host
// writes is kept as its length and SHA-256 alone (one record for each stretch of upload between
// two other records) unless the uploads are to be carried. A file that cannot be written is told
// once through OnFailure and the recording stops there; the run never hears of it otherwise.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/serial/line_observer.h"
#include "trace/sha256.h"
#include "trace/trace_record.h"

class TraceRecorder : public LineObserver {
 public:
  // Opens (creates or truncates) path; a failure is told through OnFailure at the first record.
  // facts go into the header, after the program.
  TraceRecorder(EventLoop& loop, std::string path, std::string program, bool carryUploads,
                const std::vector<TraceFact>& facts = {});
  ~TraceRecorder() override;
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::function<bool()> Uploading;
  // Told once, with the file and the reason, when the trace cannot be written.
  std::function<void(const std::string& why)> OnFailure;
  bool Failed() const { return !FailureText.empty(); }
  const std::string& Failure() const { return FailureText; }

  void Opened(int comNumber, const SerialSettings& settings) override;
  void OpenFailed(int comNumber, const std::string& why) override;
  void Closed(int comNumber) override;
  void BaudSet(int comNumber, int baud) override;
  void Purged(int comNumber) override;
  void ReceiveHeld(int comNumber, bool held) override;
  void Wrote(int comNumber, std::string_view bytes) override;
  void Received(int comNumber, std::string_view bytes) override;
  void LineFailed(int comNumber, const std::string& why) override;

  void Step(int step);
  void Log(const std::string& line, std::optional<int> catalogueId);
  void Row(int comNumber, const std::string& text);
  // A diagnostic of the program's own (UTF-8), kept apart from the event log.
  void Note(const std::string& text);
  void End(int exitStatus, const std::string& verdict);

 private:
  TraceRecord At(TraceKind kind, int comNumber = 0) const;
  void Put(const TraceRecord& record);
  void FlushUpload();
  void WriteLine(const std::string& line);
  void Fail(const std::string& why);

  EventLoop& Loop;
  std::string Path;
  bool CarryUploads;
  std::int64_t StartMs;
  std::FILE* File = nullptr;
  std::string FailureText;

  // The stretch of upload not yet written.
  bool InUpload = false;
  TraceRecord UploadRecord;
  Sha256 UploadSha;
};
