#include "platform/posix/tty_device.h"

#include <utility>

#include "platform/exceptions.h"
#include "platform/posix/termios_line.h"

namespace {

// A USB device's node and sysfs entry go a moment after its line hangs up; judging at once would
// call an unplugged adapter a hang-up.
constexpr int UnplugSettleMs = 250;
constexpr std::size_t DeliverChunk = 512;
// Per wake-up, so a fast line cannot starve the rest of the loop.
constexpr int ChunksPerWake = 16;

}  // namespace

TtyDevice::TtyDevice(EventLoop& loop, FdWatcher& watcher, std::unique_ptr<TermiosLine> line)
    : Loop(loop), Watcher(watcher), Line(std::move(line)), Fd(Line->Fd()) {
  UpdateWatch();
}

TtyDevice::~TtyDevice() { Close(); }

void TtyDevice::Write(std::string_view bytes) {
  if (Reported) throw Exception(FailureText);
  if (Closed) throw Exception(Line->Name() + ": write on a closed port");
  Line->Queue(bytes);
  if (!bytes.empty() && !Writing) {
    Writing = true;
    UpdateWatch();
  }
}

std::size_t TtyDevice::PendingOutput() const { return Closed ? 0 : Line->PendingOutput(); }

bool TtyDevice::CountsItsOutput() const { return !Line->IsPty(); }

void TtyDevice::PurgeOutput() {
  if (Closed) return;
  Line->PurgeOutput();
  Writing = false;
  WantRoom = false;
  UpdateWatch();
}

void TtyDevice::SetBaud(int baud) { Line->SetBaud(baud); }

void TtyDevice::SetReceiveHeld(bool held) {
  // Held: nothing is read, the tty's buffer fills and the driver lowers RTS.
  Held = held;
  if (!Closed && !Line->Failed()) {
    Reading = !held;
    UpdateWatch();
  }
}

bool TtyDevice::AskForRoom() {
  if (Closed || Reported || !Watching) return false;
  if (!WantRoom) {
    WantRoom = true;
    UpdateWatch();
  }
  return true;
}

void TtyDevice::Close() {
  if (Closed) return;
  Closed = true;
  if (Settle != 0) Loop.Cancel(Settle);
  Settle = 0;
  // The watch goes before the descriptor does.
  Watcher.Unwatch(Fd);
  Line->Close();
}

void TtyDevice::UpdateWatch() {
  if (Closed) return;
  Watcher.Watch(Fd, FdEvents{.Read = Watching && Reading, .Write = Watching && (Writing || WantRoom)},
                [this](FdReady ready) { Ready(ready); });
}

void TtyDevice::Ready(FdReady ready) {
  // A hang-up is found out by the read or the write it spoils.
  if (ready.Readable || (ready.HungUp && Reading)) Readable();
  if (!Closed && (ready.Writable || (ready.HungUp && Writing))) Writable();
}

void TtyDevice::Readable() {
  char buffer[DeliverChunk];
  for (int i = 0; i < ChunksPerWake && !Held && !Closed; ++i) {
    const std::size_t n = Line->ReadSome(buffer, sizeof buffer);
    if (n == 0) break;
    if (OnReceived) OnReceived(std::string_view(buffer, n));
  }
  if (!Closed && Line->Failed()) Failed();
}

void TtyDevice::Writable() {
  if (Closed) return;
  if (!Line->WriteSome()) {
    Failed();
    return;
  }
  const bool drained = Line->Queued() == 0;
  const bool room = WantRoom;
  if (drained) Writing = false;
  WantRoom = false;
  if (drained || room) UpdateWatch();
  // Drained says there is room as well: one wake-up for the two.
  if (drained) {
    if (OnDrained) OnDrained();
  } else if (room && OnRoom) {
    OnRoom();
  }
}

void TtyDevice::Failed() {
  if (!Watching) return;
  Watching = false;
  // Left watched, a dead descriptor is ready again and again: stop at the first failure.
  UpdateWatch();
  if (Line->IsPty() || Line->FailureKind() != LineFailure::HangUp) {
    Report();
  } else {
    Settle = Loop.ScheduleAt(Loop.NowMs() + UnplugSettleMs, [this] {
      Settle = 0;
      Report();
    });
  }
}

void TtyDevice::Report() {
  if (Reported || Closed) return;
  Reported = true;
  FailureText = Line->FailureText();
  if (OnLineError) OnLineError(FailureText);
}
