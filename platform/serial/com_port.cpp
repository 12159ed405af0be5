#include "platform/serial/com_port.h"

#include <algorithm>
#include <utility>

#include "platform/exceptions.h"

ComPort::ComPort(EventLoop& loop, SerialDeviceFactory& devices)
    : Loop(loop), Devices(devices), Alive(std::make_shared<bool>(true)) {}

ComPort::~ComPort() {
  Alive.reset();
  CloseDevice();
}

void ComPort::SetComNumber(int number) {
  if (number == Number) return;
  const bool wasOpen = Open();
  CloseDevice();
  Number = number;
  if (wasOpen) OpenDevice();
}

void ComPort::SetBaud(int baud) {
  Speed = baud;
  if (Device) Device->SetBaud(baud);
}

void ComPort::SetOpen(bool open) {
  if (open == Open()) return;
  if (open) {
    OpenDevice();
  } else {
    CloseDevice();
  }
}

void ComPort::OpenDevice() {
  SerialSettings settings;
  settings.Baud = Speed;
  settings.HardwareFlowControl = true;
  // The factory raises with the path and the reason; the port stays closed then.
  std::unique_ptr<SerialDevice> device = Devices.Open(Number, settings);
  const std::uint64_t generation = ++Opens;
  device->OnReceived = [this](std::string_view bytes) { Receive(bytes); };
  device->OnDrained = [this, generation] {
    PostGuarded([this, generation] {
      if (Opens == generation && Device && OnOutputDrained) OnOutputDrained();
    });
  };
  device->OnRoom = [this, generation] {
    PostGuarded([this, generation] {
      if (Opens == generation && Device && OnOutputRoom) OnOutputRoom();
    });
  };
  device->OnLineError = [this, generation](const std::string& why) {
    if (Opens != generation) return;
    Failure = why.empty() ? "COM" + std::to_string(Number) + ": the line failed" : why;
    ++Failures;
    LastFailure = Failure;
    PostGuarded([this, generation, why = Failure] {
      if (Opens == generation && Device && OnLineError) OnLineError(why);
    });
  };
  Device = std::move(device);
  Failure.clear();
  ReceiveHeld = false;
}

void ComPort::CloseDevice() {
  if (!Device) return;
  std::unique_ptr<SerialDevice> device = std::move(Device);
  device->OnReceived = nullptr;
  device->OnDrained = nullptr;
  device->OnRoom = nullptr;
  device->OnLineError = nullptr;
  device->Close();
  // A new session starts empty: nothing received on one port leaks into the next.
  Received.clear();
  Events.clear();
  for (Trigger& t : Triggers) t.Matcher.Reset();
  ReceiveHeld = false;
  Failure.clear();
}

void ComPort::PutString(std::string_view text) {
  if (!Device) {
    if (!AutoOpen) throw Exception("COM" + std::to_string(Number) + ": the port is not open");
    OpenDevice();
  }
  if (!Failure.empty()) throw Exception(Failure);
  if (text.empty()) return;
  Put += text.size();
  Device->Write(text);
}

char ComPort::GetChar() {
  // Callers check InBuffUsed first; an empty buffer reads as a NUL byte rather than failing a step.
  if (Received.empty()) return '\0';
  const char c = Received.front();
  Received.pop_front();
  UpdateReceiveHold();
  return c;
}

std::size_t ComPort::OutBuffUsed() const { return Device ? Device->PendingOutput() : 0; }

bool ComPort::CountsItsOutput() const { return !Device || Device->CountsItsOutput(); }

void ComPort::PurgeOutput() {
  if (Device) Device->PurgeOutput();
}

bool ComPort::AskForRoom() { return Device && Failure.empty() && Device->AskForRoom(); }

std::uint16_t ComPort::AddDataTrigger(std::string_view data, bool ignoreCase) {
  if (data.empty()) throw Exception("A data trigger needs at least one character");
  std::uint16_t handle = NextHandle;
  // Handles are never 0 and never shared by two live triggers, even after wrapping.
  auto inUse = [this](std::uint16_t h) {
    return std::any_of(Triggers.begin(), Triggers.end(), [h](const Trigger& t) { return t.Handle == h; });
  };
  while (handle == 0 || inUse(handle)) ++handle;
  NextHandle = static_cast<std::uint16_t>(handle + 1);
  // A trigger counts a find once: the next one starts after it.
  Triggers.push_back(Trigger{handle, StreamMatcher(data, {.IgnoreCase = ignoreCase, .Overlapping = false})});
  return handle;
}

void ComPort::RemoveTrigger(std::uint16_t handle) {
  std::erase_if(Triggers, [handle](const Trigger& t) { return t.Handle == handle; });
}

void ComPort::HoldEvents() { ++HoldCount; }

void ComPort::ReleaseEvents() {
  if (HoldCount == 0) return;
  if (--HoldCount == 0 && !Events.empty()) PostDelivery();
}

bool ComPort::FeedTriggers(char c, std::vector<std::uint16_t>& completed) {
  bool any = false;
  for (Trigger& t : Triggers) {
    if (!t.Matcher.Feed(c)) continue;
    completed.push_back(t.Handle);
    any = true;
  }
  return any;
}

void ComPort::Receive(std::string_view bytes) {
  // Events are cut at every completed trigger, so a handler that takes the announced characters
  // gets exactly those up to and including the trigger string.
  std::size_t segment = 0;
  std::vector<std::uint16_t> completed;
  for (char c : bytes) {
    Received.push_back(c);
    ++segment;
    if (FeedTriggers(c, completed)) {
      QueueAvail(segment);
      segment = 0;
      for (std::uint16_t handle : completed) {
        QueueEvent([this, handle] {
          if (OnTriggerData) OnTriggerData(handle);
        });
      }
      completed.clear();
    }
  }
  if (segment > 0) QueueAvail(segment);
  // A response wait holds the events back but sleeps until a message comes: wake it for the data.
  if (HoldCount > 0) Loop.Post([] {});
  UpdateReceiveHold();
}

void ComPort::QueueAvail(std::size_t count) {
  QueueEvent([this, count] {
    // A response wait may have taken some of them meanwhile.
    const std::size_t n = std::min(count, Received.size());
    if (n > 0 && OnTriggerAvail) OnTriggerAvail(n);
  });
}

void ComPort::QueueEvent(std::function<void()> event) {
  Events.push_back(std::move(event));
  if (HoldCount == 0) PostDelivery();
}

void ComPort::PostDelivery() {
  if (DeliveryPosted) return;
  DeliveryPosted = true;
  PostGuarded([this] { DeliverOne(); });
}

void ComPort::DeliverOne() {
  DeliveryPosted = false;
  if (HoldCount > 0 || Events.empty()) return;
  std::function<void()> event = std::move(Events.front());
  Events.pop_front();
  // The next one is queued before this one runs, so a handler that raises does not stall the rest.
  if (!Events.empty()) PostDelivery();
  event();
}

void ComPort::UpdateReceiveHold() {
  if (!Device) return;
  if (!ReceiveHeld && Received.size() >= BufferFull) {
    ReceiveHeld = true;
    Device->SetReceiveHeld(true);
  } else if (ReceiveHeld && Received.size() <= BufferResume) {
    ReceiveHeld = false;
    Device->SetReceiveHeld(false);
  }
}

void ComPort::PostGuarded(std::function<void()> message) {
  Loop.Post([alive = std::weak_ptr<bool>(Alive), message = std::move(message)] {
    if (!alive.expired()) message();
  });
}
