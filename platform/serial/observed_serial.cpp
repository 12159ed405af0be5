#include "platform/serial/observed_serial.h"

#include <exception>
#include <string_view>
#include <utility>

namespace {

class ObservedDevice : public SerialDevice {
 public:
  ObservedDevice(int comNumber, LineObserver& observer, std::unique_ptr<SerialDevice> inner)
      : Com(comNumber), Observer(observer), Inner(std::move(inner)) {
    Inner->OnReceived = [this](std::string_view bytes) {
      // Reported before the owner sees the bytes, so a reply written from OnReceived is recorded
      // after what it answers.
      Observer.Received(Com, bytes);
      if (OnReceived) OnReceived(bytes);
    };
    Inner->OnDrained = [this] {
      if (OnDrained) OnDrained();
    };
    Inner->OnLineError = [this](const std::string& why) {
      Observer.LineFailed(Com, why);
      if (OnLineError) OnLineError(why);
    };
  }
  // Covers a device destroyed without Close, so the observer still hears that the port closed.
  ~ObservedDevice() override {
    if (!ClosedOnce) Observer.Closed(Com);
  }

  void Write(std::string_view bytes) override {
    Inner->Write(bytes);
    // Only what the line took: a write it refused raised above and sent nothing.
    Observer.Wrote(Com, bytes);
  }
  std::size_t PendingOutput() const override { return Inner->PendingOutput(); }
  bool CountsItsOutput() const override { return Inner->CountsItsOutput(); }
  void PurgeOutput() override {
    Inner->PurgeOutput();
    Observer.Purged(Com);
  }
  void SetBaud(int baud) override {
    Inner->SetBaud(baud);
    Observer.BaudSet(Com, baud);
  }
  void Close() override {
    Inner->Close();
    if (!ClosedOnce) Observer.Closed(Com);
    ClosedOnce = true;
  }
  void SetReceiveHeld(bool held) override {
    Inner->SetReceiveHeld(held);
    Observer.ReceiveHeld(Com, held);
  }

 private:
  int Com;
  LineObserver& Observer;
  std::unique_ptr<SerialDevice> Inner;
  bool ClosedOnce = false;
};

}  // namespace

std::unique_ptr<SerialDevice> ObservedSerialDeviceFactory::Open(int comNumber, const SerialSettings& settings) {
  std::unique_ptr<SerialDevice> inner;
  try {
    inner = Inner.Open(comNumber, settings);
  } catch (const std::exception& e) {
    Observer.OpenFailed(comNumber, e.what());
    // Rethrown as it came, so the caller can still catch the original exception type.
    throw;
  }
  Observer.Opened(comNumber, settings);
  return std::make_unique<ObservedDevice>(comNumber, Observer, std::move(inner));
}
