/*
 * Plays serial ports in memory: opening one gives a device that shares a record with the factory,
 * so tests can look at the port while it is open and after it has closed. Host output goes from
 * Write into a paced pump and from there to the peer. Peer bytes collect in a buffer that a
 * scheduled step hands to OnReceived. The device hooks itself into the peer when built and unhooks
 * in Close, since those hooks point back at it. Closed and Dead, once set, stop traffic both ways.
 */
#include "platform/serial/sim_serial.h"

#include <algorithm>
#include <utility>

#include "platform/exceptions.h"
#include "platform/serial/paced_pump.h"
#include "platform/serial/serial_line_failure.h"
#include "platform/serial/serial_open_error.h"

// Held by shared_ptr from the factory's map and from an open device. Settings, Opens and Written
// outlast a close; Cts and Held start afresh at the next open.
struct SimSerialDeviceFactory::PortRecord {
  bool Exists = false;
  SerialPeer* Peer = nullptr;
  bool Busy = false;
  bool NoPermission = false;
  std::string Path;
  bool Open = false;
  int Opens = 0;
  SerialSettings Settings;
  std::string Written;
  bool Cts = true;
  bool Held = false;
  LineFailure DropsAs = LineFailure::HangUp;
};

namespace {

class SimSerialDevice : public SerialDevice {
 public:
  SimSerialDevice(EventLoop& loop, const SimSerialDeviceFactory& factory, int comNumber,
                  std::shared_ptr<SimSerialDeviceFactory::PortRecord> record, const SerialSettings& settings)
      : Loop(loop),
        Pacing(factory.Pacing),
        HidesOutput(factory.HidesOutput),
        LatencyMs(std::max(0, factory.LatencyMs)),
        Name("COM" + std::to_string(comNumber) + " (" + record->Path + ")"),
        Record(std::move(record)),
        BaudRate(settings.Baud),
        Tx(loop, SimSerialDeviceFactory::PaceStepMs, LatencyMs) {
    Tx.SetPaced(Pacing, PacedPump::BytesPerSecondAt(BaudRate));
    Tx.MayGo = [this] { return Cts && !Closed && !Dead; };
    Tx.Sink = [this](std::string_view chunk) {
      if (Record->Peer) Record->Peer->FromHost(chunk);
      // Read after FromHost returns, because the peer may drop the line from inside that call.
      return !Closed && !Dead;
    };
    Tx.OnEmpty = [this] {
      if (OnDrained) OnDrained();
    };
    Record->Open = true;
    Record->Cts = true;
    Record->Held = false;
    if (SerialPeer* peer = Record->Peer) {
      peer->ToHost = [this](std::string_view bytes) { FromPeer(bytes); };
      peer->SetClearToSend = [this](bool clear) { SetCts(clear); };
      peer->DropLine = [this](const std::string& why) { Drop(why); };
      // Comes last, so a peer that sends or drops the line from LineOpened finds its hooks in
      // place.
      peer->LineOpened();
    }
  }

  ~SimSerialDevice() override { Close(); }

  void Write(std::string_view bytes) override {
    if (Closed) throw Exception(Name + ": write on a closed port");
    if (Dead) throw Exception(FailureText());
    // Noted before pacing, so a later purge or drop does not take bytes out of the record.
    Record->Written.append(bytes);
    Tx.Add(bytes);
  }

  std::size_t PendingOutput() const override { return HidesOutput ? 0 : Tx.Pending(); }
  bool CountsItsOutput() const override { return !HidesOutput; }

  void PurgeOutput() override { Tx.Drop(); }

  // Changes the pace only; the record keeps the settings given at open.
  void SetBaud(int baud) override {
    BaudRate = baud;
    Tx.SetPaced(Pacing, PacedPump::BytesPerSecondAt(BaudRate));
  }

  void SetReceiveHeld(bool held) override {
    Held = held;
    Record->Held = held;
    // Goes through the loop, so held bytes reach OnReceived after this call has returned, not
    // inside it.
    if (!held) KickRx();
  }

  void Close() override {
    if (Closed) return;
    Closed = true;
    CancelTimers();
    Record->Open = false;
    if (SerialPeer* peer = Record->Peer) {
      peer->ToHost = nullptr;
      peer->SetClearToSend = nullptr;
      peer->DropLine = nullptr;
      // A peer that dropped the line itself is not told of the close.
      if (!Dead) peer->LineClosed();
    }
  }

 private:
  void FromPeer(std::string_view bytes) {
    if (Closed || Dead) return;
    In.append(bytes);
    KickRx();
  }

  void KickRx() {
    // One timer serves whatever gathers before it fires. With a latency of 10, bytes sent at 1000
    // and 1004 both arrive at 1010. A release of the hold comes back here to restart delivery.
    if (RxTimer != 0 || Held || In.empty() || Closed || Dead) return;
    RxTimer = Loop.ScheduleAt(Loop.NowMs() + LatencyMs, [this] { RxStep(); });
  }

  void RxStep() {
    RxTimer = 0;
    // Handed over a little at a time, as a UART's FIFO would, so a receive hold raised by the
    // port takes effect within one chunk.
    while (!Held && !Closed && !Dead && !In.empty()) {
      const std::size_t n = std::min(In.size(), SimSerialDeviceFactory::ReceiveChunk);
      // Copied and taken out of In before the callback, which may cause the peer to append more.
      // 1300 bytes go out as 512, 512 and 276.
      const std::string data = In.substr(0, n);
      In.erase(0, n);
      if (OnReceived) OnReceived(data);
    }
  }

  void SetCts(bool clear) {
    Cts = clear;
    Record->Cts = clear;
    if (clear) Tx.Kick();
  }

  void Drop(const std::string& why) {
    if (Closed || Dead) return;
    // Record->Open stays true, so the port refuses a new open as in use until the host closes this
    // device.
    Dead = true;
    CancelTimers();
    // The queue stays as it is: those bytes never left, and PendingOutput says so to the end.
    In.clear();
    // The peer's reason is for its own log; the host only sees what a real line would tell it.
    (void)why;
    const std::string text = FailureText();
    // Reported from the loop, not from inside the peer's call. It is scheduled after CancelTimers,
    // which would otherwise cancel it; a Close before it runs does cancel it.
    ErrorTimer = Loop.ScheduleAt(Loop.NowMs(), [this, text] {
      ErrorTimer = 0;
      if (OnLineError) OnLineError(text);
    });
  }

  std::string FailureText() const { return LineFailureText(Name, Record->DropsAs, 0); }

  void CancelTimers() {
    Tx.Stop();
    for (EventLoop::TimerId* id : {&RxTimer, &ErrorTimer}) {
      if (*id != 0) Loop.Cancel(*id);
      *id = 0;
    }
  }

  EventLoop& Loop;
  const bool Pacing;
  const bool HidesOutput;
  const int LatencyMs;
  const std::string Name;
  // Must stay declared after Name, whose initializer reads the path from the argument this member
  // then moves from.
  std::shared_ptr<SimSerialDeviceFactory::PortRecord> Record;
  int BaudRate;
  PacedPump Tx;
  std::string In;
  bool Cts = true;
  bool Held = false;
  bool Closed = false;
  bool Dead = false;
  EventLoop::TimerId RxTimer = 0;
  EventLoop::TimerId ErrorTimer = 0;
};

}  // namespace

SimSerialDeviceFactory::SimSerialDeviceFactory(EventLoop& loop) : Loop(loop) {}

SimSerialDeviceFactory::~SimSerialDeviceFactory() = default;

// Creates the record on first use, so a port can be set up before it is attached; until then
// Exists is false and opening it fails as missing.
SimSerialDeviceFactory::PortRecord& SimSerialDeviceFactory::Record(int comNumber) {
  auto& slot = Ports[comNumber];
  if (!slot) {
    slot = std::make_shared<PortRecord>();
    slot->Path = DefaultSerialPath(comNumber);
  }
  return *slot;
}

// Never adds a record, so asking about an unknown port leaves the map unchanged.
const SimSerialDeviceFactory::PortRecord* SimSerialDeviceFactory::Find(int comNumber) const {
  const auto it = Ports.find(comNumber);
  return it == Ports.end() ? nullptr : it->second.get();
}

void SimSerialDeviceFactory::Attach(int comNumber, SerialPeer& peer) {
  PortRecord& r = Record(comNumber);
  r.Exists = true;
  r.Peer = &peer;
}

void SimSerialDeviceFactory::AttachNothing(int comNumber) {
  PortRecord& r = Record(comNumber);
  r.Exists = true;
  r.Peer = nullptr;
}

void SimSerialDeviceFactory::SetBusy(int comNumber, bool busy) { Record(comNumber).Busy = busy; }

void SimSerialDeviceFactory::SetNoPermission(int comNumber, bool denied) {
  Record(comNumber).NoPermission = denied;
}

void SimSerialDeviceFactory::SetDropReportedAs(int comNumber, LineFailure failure) {
  Record(comNumber).DropsAs = failure;
}

void SimSerialDeviceFactory::SetPath(int comNumber, const std::string& path) { Record(comNumber).Path = path; }

std::string SimSerialDeviceFactory::PathOf(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r ? r->Path : DefaultSerialPath(comNumber);
}

std::unique_ptr<SerialDevice> SimSerialDeviceFactory::Open(int comNumber, const SerialSettings& settings) {
  std::shared_ptr<PortRecord>& slot = Ports[comNumber];
  if (!slot) {
    slot = std::make_shared<PortRecord>();
    slot->Path = DefaultSerialPath(comNumber);
  }
  PortRecord& r = *slot;
  // The order decides which reason wins: a missing port is reported before a denied one, and a
  // denied one before one in use. Refused opens do not count in Opens.
  if (!r.Exists) throw SerialOpenError::Of(comNumber, r.Path, SerialOpenFailure::Missing);
  if (r.NoPermission) throw SerialOpenError::Of(comNumber, r.Path, SerialOpenFailure::NoPermission);
  if (r.Busy || r.Open) throw SerialOpenError::Of(comNumber, r.Path, SerialOpenFailure::InUse);
  ++r.Opens;
  r.Settings = settings;
  return std::make_unique<SimSerialDevice>(Loop, *this, comNumber, slot, settings);
}

bool SimSerialDeviceFactory::IsOpen(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r && r->Open;
}

int SimSerialDeviceFactory::OpenCount(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r ? r->Opens : 0;
}

SerialSettings SimSerialDeviceFactory::LastSettings(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r ? r->Settings : SerialSettings{};
}

std::string SimSerialDeviceFactory::Written(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r ? r->Written : std::string();
}

bool SimSerialDeviceFactory::ClearToSend(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  // An unknown port reads as clear to send, the same as a fresh record.
  return !r || r->Cts;
}

bool SimSerialDeviceFactory::ReceiveHeld(int comNumber) const {
  const PortRecord* r = Find(comNumber);
  return r && r->Held;
}
