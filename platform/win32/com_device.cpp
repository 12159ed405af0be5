#include "platform/win32/com_device.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/exceptions.h"
#include "platform/win32/com_failure.h"
#include "platform/win32/com_io_calls.h"
#include "platform/win32/com_line_setup.h"

namespace {

constexpr DWORD ReadChunk = 4096;
// Small enough that a completed write says "room" often, large enough to keep the line busy.
constexpr std::size_t WriteChunk = 1024;
constexpr std::size_t DeliverChunk = 512;
// How long a close waits for the port's thread to end its I/O before leaving it to end alone.
constexpr DWORD CancelWaitMs = 2000;
// How often the driver's queue is looked at while it holds output.
constexpr DWORD StatusPollMs = 20;
constexpr std::int64_t CloseGraceMs = 200;
constexpr DWORD LineErrorFlags = CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER | CE_BREAK;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What the loop's thread and the port's own thread share; both hold it, so a thread a driver
// keeps waiting never has its memory freed under it.
//
// Set at construction and never changed: Owner, Calls, Loop, Alive, Stop, Kick, Done and the
// events of ReadOv and WriteOv. Handle too, until the port's thread closes it (under Lock) once
// its I/O has ended; the loop's thread uses it under Lock, and only before it sets Stop.
// The port's thread alone, without a lock: ReadOv, WriteOv, ReadBuffer, WriteBuffer, ReadPending,
// WritePending, and every call of Calls.Status (it clears the line's error flags, so one thread
// takes them all). The driver writes into ReadOv, WriteOv, ReadBuffer and WriteBuffer until their
// I/O has ended; the thread ends only after that, and the last holder frees them.
// Under Lock, both threads: State, Settings, Queue, InFlight, Held, Failed, PurgedWrite, WantRoom,
// DriverOut, LineErrors, Stopping and Abandoned; Changed is notified whenever one of them changes.
struct ComDevice::Io {
  Io(ComDevice* owner, ComIoCalls& calls, RealTimeLoop& loop, std::shared_ptr<bool> alive, HANDLE handle,
     const SerialSettings& settings)
      : Owner(owner), Calls(calls), Handle(handle), Loop(loop), Alive(std::move(alive)), Settings(settings) {
    Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Kick = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ReadOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WriteOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    State.DCBlength = sizeof State;
    Calls.GetState(Handle, &State);
  }
  ~Io() {
    if (Handle != nullptr) Calls.CloseLine(Handle);
    for (HANDLE h : {Stop, Kick, Done, ReadOv.hEvent, WriteOv.hEvent}) {
      if (h != nullptr) CloseHandle(h);
    }
  }

  void Run();
  void StartRead();
  void FinishRead();
  void StartWrite();
  void FinishWrite();
  // Asks the driver for its queues and the line's errors. Lock held.
  DWORD RefreshStatusLocked();
  void Fail(DWORD error);
  // Posts message to the loop, unless the device has let go of this thread.
  void Post(std::function<void()> message);
  // Drops ours and the driver's output; the write in flight ends aborted. Lock held.
  void PurgeLocked() {
    Queue.clear();
    if (InFlight > 0) PurgedWrite = true;
    InFlight = 0;
    WantRoom = false;
    DriverOut = 0;
    Calls.Purge(Handle, PURGE_TXABORT | PURGE_TXCLEAR);
  }

  ComDevice* Owner;  // called on the loop's thread alone, while Alive says it is there
  ComIoCalls& Calls;
  HANDLE Handle;
  RealTimeLoop& Loop;
  std::shared_ptr<bool> Alive;
  HANDLE Stop = nullptr;
  HANDLE Kick = nullptr;
  HANDLE Done = nullptr;

  OVERLAPPED ReadOv{};
  OVERLAPPED WriteOv{};
  char ReadBuffer[ReadChunk];
  std::string WriteBuffer;
  bool ReadPending = false;
  bool WritePending = false;

  mutable std::mutex Lock;
  std::condition_variable Changed;
  DCB State{};
  SerialSettings Settings;
  std::string Queue;         // written, not yet handed to a write
  std::size_t InFlight = 0;  // handed to the write in flight
  bool Held = false;
  bool Failed = false;
  bool PurgedWrite = false;
  bool WantRoom = false;
  std::size_t DriverOut = 0;  // the driver's output queue when last asked
  DWORD LineErrors = 0;       // every error flag the line raised since the open
  bool Stopping = false;      // our own close has begun: what ends now is no failure
  bool Abandoned = false;     // the device has closed: nothing more is posted
};

void ComDevice::Io::Post(std::function<void()> message) {
  std::lock_guard<std::mutex> lock(Lock);
  if (Abandoned) return;
  Loop.PostFromAnyThread([alive = Alive, message = std::move(message)] {
    if (*alive) message();
  });
}

DWORD ComDevice::Io::RefreshStatusLocked() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!Calls.Status(Handle, &errors, &status)) return 0;
  DriverOut = status.cbOutQue;
  LineErrors |= errors & LineErrorFlags;
  Changed.notify_all();
  return status.cbInQue;
}

void ComDevice::Io::Run() {
  for (;;) {
    bool polling = false;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (!Failed && !Held && !ReadPending) StartRead();
      if (!Failed && !WritePending && !Queue.empty()) StartWrite();
      if (!Failed) RefreshStatusLocked();
      // While the driver holds output, its queue is looked at again and again: nothing else
      // says when it has gone out.
      polling = !Failed && DriverOut > 0;
    }
    HANDLE waits[4] = {Stop, Kick};
    DWORD count = 2;
    if (ReadPending) waits[count++] = ReadOv.hEvent;
    if (WritePending) waits[count++] = WriteOv.hEvent;
    const DWORD woke = Calls.Wait(count, waits, polling ? StatusPollMs : INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_FAILED) {
      // Waiting again would fail again at once: the line ends with the reason.
      const DWORD error = GetLastError();
      std::lock_guard<std::mutex> lock(Lock);
      Fail(error);
      break;
    }
    if (ReadPending && WaitForSingleObject(ReadOv.hEvent, 0) == WAIT_OBJECT_0) FinishRead();
    if (WritePending && WaitForSingleObject(WriteOv.hEvent, 0) == WAIT_OBJECT_0) FinishWrite();
  }
  // Our own close: what is still in flight ends aborted, and that is no failure. The driver may
  // write into the buffers until it has ended the I/O, so the thread waits for that, however
  // long; the close does not wait for ever, and leaves it this memory.
  {
    std::lock_guard<std::mutex> lock(Lock);
    Stopping = true;
  }
  Calls.Cancel(Handle);
  for (OVERLAPPED* pending : {ReadPending ? &ReadOv : nullptr, WritePending ? &WriteOv : nullptr}) {
    if (pending == nullptr) continue;
    DWORD n = 0;
    Calls.Result(Handle, pending, &n, TRUE);
  }
  ReadPending = WritePending = false;
  // Closed here, before the close hears of it: the next step may open the port again at once.
  {
    std::lock_guard<std::mutex> lock(Lock);
    Calls.CloseLine(Handle);
    Handle = nullptr;
  }
  SetEvent(Done);
}

void ComDevice::Io::StartRead() {
  // One byte: the read ends as soon as the line has one, on Windows and Wine alike (Wine keeps no
  // timeout mode that ends a longer read at its first byte). Done at once or later, the event
  // says so.
  if (Calls.Read(Handle, ReadBuffer, 1, &ReadOv) || GetLastError() == ERROR_IO_PENDING) {
    ReadPending = true;
    return;
  }
  Fail(GetLastError());
}

void ComDevice::Io::FinishRead() {
  DWORD n = 0;
  bool ok = Calls.Result(Handle, &ReadOv, &n, FALSE) != FALSE;
  ReadPending = false;
  // The rest of what is there now, in a read that can take only as much as is waiting.
  DWORD waiting = 0;
  if (ok && n == 1) {
    std::lock_guard<std::mutex> lock(Lock);
    waiting = RefreshStatusLocked();
  }
  if (waiting > 0) {
    const DWORD more = std::min<DWORD>(waiting, ReadChunk - 1);
    DWORD got = 0;
    ok = (Calls.Read(Handle, ReadBuffer + 1, more, &ReadOv) || GetLastError() == ERROR_IO_PENDING) &&
         Calls.Result(Handle, &ReadOv, &got, TRUE);
    n += got;
  }
  if (!ok) {
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> lock(Lock);
    Fail(error);
    return;
  }
  if (n > 0) Post([owner = Owner, bytes = std::string(ReadBuffer, n)]() mutable { owner->Received(std::move(bytes)); });
}

void ComDevice::Io::StartWrite() {
  const std::size_t n = std::min(Queue.size(), WriteChunk);
  WriteBuffer.assign(Queue, 0, n);
  Queue.erase(0, n);
  InFlight = n;
  if (Calls.Write(Handle, WriteBuffer.data(), static_cast<DWORD>(n), &WriteOv) || GetLastError() == ERROR_IO_PENDING) {
    WritePending = true;
    return;
  }
  InFlight = 0;
  Fail(GetLastError());
}

void ComDevice::Io::FinishWrite() {
  DWORD n = 0;
  const bool ok = Calls.Result(Handle, &WriteOv, &n, FALSE) != FALSE;
  const DWORD error = ok ? 0 : GetLastError();
  WritePending = false;
  bool drained = false;
  bool room = false;
  bool purged = false;
  {
    std::lock_guard<std::mutex> lock(Lock);
    purged = PurgedWrite;
    PurgedWrite = false;
    if (!purged) {
      if (!ok) {
        InFlight = 0;
        Fail(error);
        return;
      }
      // Cut short without a purge: the rest goes first next time.
      if (n < WriteBuffer.size()) Queue.insert(0, WriteBuffer, n, std::string::npos);
    }
    InFlight = 0;
    RefreshStatusLocked();
    drained = Queue.empty();
    room = WantRoom;
    WantRoom = false;
    Changed.notify_all();
  }
  if (purged && !room) return;
  if (drained || room) Post([owner = Owner, drained, room] { owner->Wrote(drained, room); });
}

// Lock held.
void ComDevice::Io::Fail(DWORD error) {
  if (Failed || Stopping) return;
  Failed = true;
  Changed.notify_all();
  if (Abandoned) return;
  Loop.PostFromAnyThread([alive = Alive, owner = Owner, error] {
    if (*alive) owner->Failed(error);
  });
}

ComDevice::ComDevice(RealTimeLoop& loop, void* handle, std::string name, const SerialSettings& settings,
                     std::shared_ptr<void> claim, ComIoCalls* calls)
    : Loop(loop), LineName(std::move(name)), Alive(std::make_shared<bool>(true)), Claim(std::move(claim)) {
  Shared = std::make_shared<Io>(this, calls != nullptr ? *calls : SystemComIo(), loop, Alive, static_cast<HANDLE>(handle),
                                settings);
  // A port without modem lines (a pty under Wine) cannot say what its driver still holds; a
  // driver the tests play stands for a real line.
  DWORD lines = 0;
  HasModemLines = calls != nullptr || GetCommModemStatus(static_cast<HANDLE>(handle), &lines) != 0;
  // The thread holds the shared state too: a driver that keeps it waiting keeps the memory alive.
  std::thread([io = Shared] { io->Run(); }).detach();
}

ComDevice::~ComDevice() { Close(); }

void ComDevice::Post(std::function<void()> message) {
  Loop.PostFromAnyThread([alive = Alive, message = std::move(message)] {
    if (*alive) message();
  });
}

void ComDevice::Write(std::string_view bytes) {
  if (Reported) throw Exception(FailureText);
  if (Closed) throw Exception(LineName + ": write on a closed port");
  if (bytes.empty()) return;
  {
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->Queue.append(bytes);
  }
  SetEvent(Shared->Kick);
}

std::size_t ComDevice::PendingOutput() const {
  if (Closed) return 0;
  std::lock_guard<std::mutex> lock(Shared->Lock);
  if (Shared->Failed) return 0;
  // A write in flight sits in the driver's queue where the driver counts it, and beside it where
  // it does not (a pty under Wine): the larger of the two is never short.
  return Shared->Queue.size() + std::max(Shared->InFlight, Shared->DriverOut);
}

unsigned long ComDevice::LineErrors() const {
  if (Closed) return ClosedLineErrors;
  std::lock_guard<std::mutex> lock(Shared->Lock);
  return Shared->LineErrors;
}

void ComDevice::PurgeOutput() {
  if (Closed) return;
  std::lock_guard<std::mutex> lock(Shared->Lock);
  Shared->PurgeLocked();
}

void ComDevice::SetBaud(int baud) {
  if (baud <= 0) throw Exception(LineName + ": the speed " + std::to_string(baud) + " is not supported");
  if (Closed) return;
  std::lock_guard<std::mutex> lock(Shared->Lock);
  const DWORD before = Shared->State.BaudRate;
  Shared->State.BaudRate = static_cast<DWORD>(baud);
  if (Shared->Failed) return;
  if (!Shared->Calls.SetState(Shared->Handle, &Shared->State)) {
    Shared->State.BaudRate = before;
    throw Exception(LineName + ": the speed " + std::to_string(baud) + " is not supported");
  }
  Shared->Settings.Baud = baud;
}

void ComDevice::SetReceiveHeld(bool held) {
  if (Closed || held == Held) return;
  Held = held;
  {
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->Held = held;
    // Not reading lets the driver's buffer fill; RTS goes down at once all the same. A line
    // without modem lines (a pty under Wine) refuses the change, and not reading is enough there.
    if (!Shared->Failed) {
      ApplyReceiveHold(Shared->State, Shared->Settings, held);
      Shared->Calls.SetState(Shared->Handle, &Shared->State);
    }
  }
  SetEvent(Shared->Kick);
  // What came in while held goes out after whatever the caller does now.
  if (!held) Post([this] { Deliver(); });
}

bool ComDevice::AskForRoom() {
  if (Closed || Reported) return false;
  std::lock_guard<std::mutex> lock(Shared->Lock);
  if (Shared->Failed) return false;
  if (Shared->Queue.empty() && Shared->InFlight == 0) {
    // Nothing to wait for: the line is drained now.
    Post([this] { Wrote(true, true); });
  } else {
    Shared->WantRoom = true;
  }
  return true;
}

namespace {

// Waits up to ms for the port's thread, painting the program's windows meanwhile: a close lasts
// as long as the line needs for what is queued, and the window must not freeze for it. Only
// painting: a click now would land in the middle of a step.
void WaitPainting(HANDLE event, DWORD ms) {
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    const std::int64_t left = end - NowMs();
    if (left <= 0) return;
    const DWORD woke = MsgWaitForMultipleObjects(event != nullptr ? 1 : 0, &event, FALSE, static_cast<DWORD>(left), QS_PAINT);
    if (event != nullptr && woke == WAIT_OBJECT_0) return;
    if (woke == WAIT_FAILED) return;
  }
}

}  // namespace

void ComDevice::Close() {
  if (Closed) return;
  const std::shared_ptr<Io> io = Shared;
  {
    std::unique_lock<std::mutex> lock(io->Lock);
    if (!io->Failed) {
      // CTS may be held for ever: the queued bytes get their line time and a little more.
      const double bytesPerSecond = io->Settings.Baud /
          static_cast<double>(1 + io->Settings.DataBits + (io->Settings.Parity == 'N' ? 0 : 1) + io->Settings.StopBits);
      const double bytes = static_cast<double>(io->Queue.size() + std::max(io->InFlight, io->DriverOut));
      const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(bytes * 1000.0 / bytesPerSecond) + CloseGraceMs;
      // Settled once ours and the driver's output have gone; the port's thread says so.
      auto settled = [&io] { return io->Failed || (io->Queue.empty() && io->InFlight == 0 && io->DriverOut == 0); };
      while (!settled()) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) break;
        lock.unlock();
        WaitPainting(nullptr, static_cast<DWORD>(std::min<std::int64_t>(left, StatusPollMs)));
        lock.lock();
      }
      // Purged only when cut short: done always, it could take back what a peer has not read yet.
      if (!settled()) io->PurgeLocked();
    }
  }
  Closed = true;
  *Alive = false;
  SetEvent(io->Stop);
  // A driver that never ends the cancel keeps the thread; it ends on its own, with its memory.
  WaitPainting(io->Done, CancelWaitMs);
  {
    std::lock_guard<std::mutex> lock(io->Lock);
    io->Abandoned = true;
    ClosedLineErrors = io->LineErrors;
  }
  Shared.reset();
  Claim.reset();
  Incoming.clear();
  IncomingStart = 0;
}

void ComDevice::Received(std::string bytes) {
  if (IncomingStart == Incoming.size()) {
    Incoming = std::move(bytes);
    IncomingStart = 0;
  } else {
    Incoming += bytes;
  }
  Deliver();
}

void ComDevice::Deliver() {
  // The callback may hold the line, close it or destroy this device.
  const std::shared_ptr<bool> alive = Alive;
  while (*alive && !Held && IncomingStart < Incoming.size()) {
    const std::size_t n = std::min(DeliverChunk, Incoming.size() - IncomingStart);
    const std::string chunk = Incoming.substr(IncomingStart, n);
    IncomingStart += n;
    if (IncomingStart == Incoming.size()) {
      Incoming.clear();
      IncomingStart = 0;
    }
    if (OnReceived) OnReceived(chunk);
  }
}

void ComDevice::Wrote(bool drained, bool room) {
  if (Reported) return;
  // Drained says there is room as well: one call for the two.
  if (drained) {
    if (OnDrained) OnDrained();
  } else if (room && OnRoom) {
    OnRoom();
  }
}

void ComDevice::Failed(unsigned long error) {
  if (Reported) return;
  Reported = true;
  FailureText = ComLineFailureText(LineName, error);
  if (OnLineError) OnLineError(FailureText);
}
