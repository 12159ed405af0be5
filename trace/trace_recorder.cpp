/*
 * Turns line events and the program's own events into trace lines and appends them to a file as
 * they happen. The event methods build a record with At, fill in the fields their kind uses and
 * pass it to Put, which writes any pending upload summary first so that records keep the order of
 * events. Uploads that are not carried bypass Put: Wrote gathers their length and digest until
 * FlushUpload writes them as one record. Once FailureText is set, nothing more is written.
 */
#include "trace/trace_recorder.h"

#include <cerrno>
#include <cstring>

#include "trace/trace_format.h"

TraceRecorder::TraceRecorder(EventLoop& loop, std::string path, std::string program, bool carryUploads,
                             const std::vector<TraceFact>& facts)
    : Loop(loop), Path(std::move(path)), CarryUploads(carryUploads), StartMs(loop.NowMs()) {
  File = std::fopen(Path.c_str(), "wb");
  if (!File) {
    FailureText = std::strerror(errno);
    return;
  }
  // OnFailure cannot be assigned yet, so if the header fails to write, Fail only keeps the reason
  // and the first Put tells it.
  WriteLine(TraceHeaderLine(program, facts));
}

// The last stretch of upload may still be pending, so it is written before the file closes.
TraceRecorder::~TraceRecorder() {
  FlushUpload();
  if (File) std::fclose(File);
}

void TraceRecorder::Fail(const std::string& why) {
  if (File) {
    std::fclose(File);
    File = nullptr;
  }
  if (FailureText.empty()) FailureText = why;
  if (OnFailure) {
    // Moved out and cleared before the call, so a callback that records something itself is not
    // told again.
    auto told = std::move(OnFailure);
    OnFailure = nullptr;
    told("the trace " + Path + " could not be written: " + FailureText);
  }
}

void TraceRecorder::WriteLine(const std::string& line) {
  if (!File) return;
  // One write and one flush a record: a record is whole on disk or missing, never half told to a
  // reader that comes after a kill.
  const std::string withEnd = line + "\n";
  if (std::fwrite(withEnd.data(), 1, withEnd.size(), File) != withEnd.size() || std::fflush(File) != 0) {
    Fail(std::strerror(errno));
  }
}

TraceRecord TraceRecorder::At(TraceKind kind, int comNumber) const {
  TraceRecord r;
  // Times count from the construction of the recorder, not from the clock's own zero.
  r.AtMs = Loop.NowMs() - StartMs;
  r.Kind = kind;
  r.Com = comNumber;
  return r;
}

void TraceRecorder::Put(const TraceRecord& record) {
  if (!FailureText.empty()) {
    // A file that never opened is told at the first thing it missed.
    if (OnFailure) Fail(FailureText);
    return;
  }
  FlushUpload();
  WriteLine(TraceRecordLine(record));
}

// The record keeps the time of the first write in the stretch: 1024 bytes at 500 ms and 1024 more
// at 700 ms give one record at 500 with Length 2048.
void TraceRecorder::FlushUpload() {
  if (!InUpload) return;
  InUpload = false;
  UploadRecord.Sha256 = UploadSha.HexDigest();
  WriteLine(TraceRecordLine(UploadRecord));
}

void TraceRecorder::Opened(int comNumber, const SerialSettings& settings) {
  TraceRecord r = At(TraceKind::Open, comNumber);
  r.Baud = settings.Baud;
  r.DataBits = settings.DataBits;
  r.Parity = settings.Parity;
  r.StopBits = settings.StopBits;
  r.FlowControl = settings.HardwareFlowControl;
  Put(r);
}

void TraceRecorder::OpenFailed(int comNumber, const std::string& why) {
  TraceRecord r = At(TraceKind::OpenFailed, comNumber);
  r.Text = why;
  Put(r);
}

void TraceRecorder::Closed(int comNumber) { Put(At(TraceKind::Close, comNumber)); }

void TraceRecorder::BaudSet(int comNumber, int baud) {
  TraceRecord r = At(TraceKind::Baud, comNumber);
  r.Baud = baud;
  Put(r);
}

void TraceRecorder::Purged(int comNumber) { Put(At(TraceKind::Purge, comNumber)); }

void TraceRecorder::ReceiveHeld(int comNumber, bool held) {
  TraceRecord r = At(TraceKind::Hold, comNumber);
  r.On = held;
  Put(r);
}

void TraceRecorder::Wrote(int comNumber, std::string_view bytes) {
  // After a failure an upload falls through to Put, which is where a file that never opened gets
  // told.
  if (!CarryUploads && Uploading && Uploading() && FailureText.empty()) {
    // Hashing costs a few ns a byte and writes nothing: the upload goes out as fast as without.
    if (InUpload && UploadRecord.Com != comNumber) FlushUpload();
    if (!InUpload) {
      InUpload = true;
      UploadRecord = At(TraceKind::Tx, comNumber);
      UploadSha = Sha256();
    }
    UploadRecord.Length += bytes.size();
    UploadSha.Add(bytes);
    return;
  }
  TraceRecord r = At(TraceKind::Tx, comNumber);
  r.Bytes = bytes;
  Put(r);
}

void TraceRecorder::Received(int comNumber, std::string_view bytes) {
  TraceRecord r = At(TraceKind::Rx, comNumber);
  r.Bytes = bytes;
  Put(r);
}

void TraceRecorder::LineFailed(int comNumber, const std::string& why) {
  TraceRecord r = At(TraceKind::LineError, comNumber);
  r.Text = why;
  Put(r);
}

void TraceRecorder::Step(int step) {
  TraceRecord r = At(TraceKind::Step);
  r.Number = step;
  Put(r);
}

void TraceRecorder::Log(const std::string& line, std::optional<int> catalogueId) {
  TraceRecord r = At(TraceKind::Log);
  r.Text = line;
  // Without an id Number stays empty, which the timeline tells apart from an id of 0.
  if (catalogueId) r.Number = *catalogueId;
  Put(r);
}

void TraceRecorder::Row(int comNumber, const std::string& text) {
  TraceRecord r = At(TraceKind::Row, comNumber);
  r.Text = text;
  Put(r);
}

void TraceRecorder::Note(const std::string& text) {
  TraceRecord r = At(TraceKind::Note);
  r.Text = text;
  Put(r);
}

void TraceRecorder::End(int exitStatus, const std::string& verdict) {
  TraceRecord r = At(TraceKind::End);
  r.Number = exitStatus;
  r.Text = verdict;
  Put(r);
}
