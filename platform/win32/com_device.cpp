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
#include "platform/win32/com_line_setup.h"

namespace {

constexpr DWORD ReadChunk = 4096;
// Small enough that a completed write says "room" often, large enough to keep the line busy.
constexpr std::size_t WriteChunk = 1024;
constexpr std::size_t DeliverChunk = 512;
constexpr DWORD CancelWaitMs = 2000;
constexpr std::int64_t CloseGraceMs = 200;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What the loop's thread and the port's own thread share. The thread alone issues and completes
// the I/O; the loop's thread hands it bytes and wishes under Lock and wakes it with Kick.
struct ComDevice::Io {
  Io(ComDevice& owner, HANDLE handle, const SerialSettings& settings)
      : Owner(owner), Handle(handle), Settings(settings) {
    Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Kick = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ReadOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WriteOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    State.DCBlength = sizeof State;
    GetCommState(Handle, &State);
  }
  ~Io() {
    for (HANDLE h : {Stop, Kick, ReadOv.hEvent, WriteOv.hEvent}) {
      if (h != nullptr) CloseHandle(h);
    }
    if (Handle != nullptr) CloseHandle(Handle);
  }

  void Run();
  void StartRead();
  void FinishRead();
  void StartWrite();
  void FinishWrite();
  void Fail(DWORD error);
  // What the driver still holds to send (0 when it cannot say).
  std::size_t DriverQueue() const {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(Handle, &errors, &status) ? status.cbOutQue : 0;
  }
  // Drops ours and the driver's output; the write in flight ends aborted. Lock held.
  void PurgeLocked() {
    Queue.clear();
    if (InFlight > 0) PurgedWrite = true;
    InFlight = 0;
    WantRoom = false;
    PurgeComm(Handle, PURGE_TXABORT | PURGE_TXCLEAR);
  }

  ComDevice& Owner;
  HANDLE Handle;
  SerialSettings Settings;
  HANDLE Stop = nullptr;
  HANDLE Kick = nullptr;
  OVERLAPPED ReadOv{};
  OVERLAPPED WriteOv{};
  char ReadBuffer[ReadChunk];
  std::string WriteBuffer;
  bool ReadPending = false;
  bool WritePending = false;
  bool Stopping = false;  // the thread's own

  mutable std::mutex Lock;
  std::condition_variable Changed;
  DCB State{};
  std::string Queue;         // written, not yet handed to a write
  std::size_t InFlight = 0;  // handed to the write in flight
  bool Held = false;
  bool Failed = false;
  bool PurgedWrite = false;
  bool WantRoom = false;
  std::thread Thread;
};

void ComDevice::Io::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (!Failed && !Held && !ReadPending) StartRead();
      if (!Failed && !WritePending && !Queue.empty()) StartWrite();
    }
    HANDLE waits[4] = {Stop, Kick};
    DWORD count = 2;
    if (ReadPending) waits[count++] = ReadOv.hEvent;
    if (WritePending) waits[count++] = WriteOv.hEvent;
    if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0) break;
    if (ReadPending && WaitForSingleObject(ReadOv.hEvent, 0) == WAIT_OBJECT_0) FinishRead();
    if (WritePending && WaitForSingleObject(WriteOv.hEvent, 0) == WAIT_OBJECT_0) FinishWrite();
  }
  // Our own close: what is still in flight ends aborted, and that is no failure. A driver that
  // does not end it on the cancel ends it when the handle goes.
  Stopping = true;
  CancelIo(Handle);
  for (OVERLAPPED* pending : {ReadPending ? &ReadOv : nullptr, WritePending ? &WriteOv : nullptr}) {
    if (pending == nullptr) continue;
    if (WaitForSingleObject(pending->hEvent, CancelWaitMs) != WAIT_OBJECT_0 && Handle != nullptr) {
      CloseHandle(Handle);
      Handle = nullptr;
    }
    WaitForSingleObject(pending->hEvent, CancelWaitMs);
  }
  ReadPending = WritePending = false;
}

void ComDevice::Io::StartRead() {
  // One byte: the read ends as soon as the line has one, on Windows and Wine alike (Wine keeps no
  // timeout mode that ends a longer read at its first byte). Done at once or later, the event
  // says so.
  if (ReadFile(Handle, ReadBuffer, 1, nullptr, &ReadOv) || GetLastError() == ERROR_IO_PENDING) {
    ReadPending = true;
    return;
  }
  Fail(GetLastError());
}

void ComDevice::Io::FinishRead() {
  DWORD n = 0;
  bool ok = GetOverlappedResult(Handle, &ReadOv, &n, FALSE) != FALSE;
  ReadPending = false;
  // The rest of what is there now, in a read that can take only as much as is waiting.
  DWORD errors = 0;
  COMSTAT status{};
  if (ok && n == 1 && ClearCommError(Handle, &errors, &status) && status.cbInQue > 0) {
    const DWORD more = std::min<DWORD>(status.cbInQue, ReadChunk - 1);
    DWORD got = 0;
    ok = (ReadFile(Handle, ReadBuffer + 1, more, nullptr, &ReadOv) || GetLastError() == ERROR_IO_PENDING) &&
         GetOverlappedResult(Handle, &ReadOv, &got, TRUE);
    n += got;
  }
  if (!ok) {
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> lock(Lock);
    Fail(error);
    return;
  }
  if (n > 0) {
    Owner.Post([&owner = Owner, bytes = std::string(ReadBuffer, n)]() mutable { owner.Received(std::move(bytes)); });
  }
}

void ComDevice::Io::StartWrite() {
  const std::size_t n = std::min(Queue.size(), WriteChunk);
  WriteBuffer.assign(Queue, 0, n);
  Queue.erase(0, n);
  InFlight = n;
  if (WriteFile(Handle, WriteBuffer.data(), static_cast<DWORD>(n), nullptr, &WriteOv) ||
      GetLastError() == ERROR_IO_PENDING) {
    WritePending = true;
    return;
  }
  InFlight = 0;
  Fail(GetLastError());
}

void ComDevice::Io::FinishWrite() {
  DWORD n = 0;
  const bool ok = GetOverlappedResult(Handle, &WriteOv, &n, FALSE) != FALSE;
  const DWORD error = ok ? 0 : GetLastError();
  WritePending = false;
  std::lock_guard<std::mutex> lock(Lock);
  const bool purged = PurgedWrite;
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
  const bool drained = Queue.empty();
  const bool room = WantRoom;
  WantRoom = false;
  Changed.notify_all();
  if (purged && !room) return;
  if (drained || room) Owner.Post([&owner = Owner, drained, room] { owner.Wrote(drained, room); });
}

// Lock held.
void ComDevice::Io::Fail(DWORD error) {
  if (Failed || Stopping) return;
  Failed = true;
  Changed.notify_all();
  Owner.Post([&owner = Owner, error] { owner.Failed(error); });
}

ComDevice::ComDevice(RealTimeLoop& loop, void* handle, std::string name, const SerialSettings& settings,
                     std::shared_ptr<void> claim)
    : Loop(loop),
      LineName(std::move(name)),
      Shared(std::make_unique<Io>(*this, static_cast<HANDLE>(handle), settings)),
      Alive(std::make_shared<bool>(true)),
      Claim(std::move(claim)) {
  Shared->Thread = std::thread([io = Shared.get()] { io->Run(); });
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
  std::size_t ours = 0;
  std::size_t inFlight = 0;
  {
    std::lock_guard<std::mutex> lock(Shared->Lock);
    if (Shared->Failed) return 0;
    ours = Shared->Queue.size();
    inFlight = Shared->InFlight;
  }
  // A write in flight sits in the driver's queue where the driver counts it, and beside it where
  // it does not (a pty under Wine): the larger of the two is never short.
  return ours + std::max(inFlight, Shared->DriverQueue());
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
  if (!SetCommState(Shared->Handle, &Shared->State)) {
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
      SetCommState(Shared->Handle, &Shared->State);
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

void ComDevice::Close() {
  if (Closed) return;
  Io& io = *Shared;
  {
    std::unique_lock<std::mutex> lock(io.Lock);
    if (!io.Failed) {
      // CTS may be held for ever: the queued bytes get their line time and a little more.
      const double bytesPerSecond = io.Settings.Baud /
          static_cast<double>(1 + io.Settings.DataBits + (io.Settings.Parity == 'N' ? 0 : 1) + io.Settings.StopBits);
      const double bytes = static_cast<double>(io.Queue.size() + std::max(io.InFlight, io.DriverQueue()));
      const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(bytes * 1000.0 / bytesPerSecond) + CloseGraceMs;
      auto settled = [&io] { return io.Failed || (io.Queue.empty() && io.InFlight == 0); };
      while (!settled()) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) break;
        io.Changed.wait_for(lock, std::chrono::milliseconds(left));
      }
      std::size_t driver = io.Failed ? 0 : io.DriverQueue();
      while (!io.Failed && driver > 0) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) break;
        const auto step = static_cast<std::int64_t>(static_cast<double>(driver) * 1000.0 / bytesPerSecond) + 1;
        lock.unlock();
        Sleep(static_cast<DWORD>(std::min<std::int64_t>({left, step, 50})));
        lock.lock();
        driver = io.DriverQueue();
      }
      // Purged only when cut short: done always, it could take back what a peer has not read yet.
      if (!io.Failed && (!io.Queue.empty() || io.InFlight > 0 || driver > 0)) io.PurgeLocked();
    }
  }
  Closed = true;
  *Alive = false;
  SetEvent(io.Stop);
  if (io.Thread.joinable()) io.Thread.join();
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
