/*
 * Moves bytes between a TermiosLine and its owner's callbacks as Qt reports the descriptor ready,
 * and maps COM1 to COM4 to device paths. Received bytes go straight to OnReceived; written bytes
 * queue in the line until the write notifier sends them, and OnDrained follows when the queue is
 * empty. The first failure stops both notifiers and is reported once, after which writes raise its
 * text. The factory refuses a device that a lower COM number already names before opening it.
 */
#include "platform/qt/qt_serial_device.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

#include "platform/exceptions.h"
#include "platform/posix/device_path.h"
#include "platform/posix/termios_line.h"
#include "platform/serial/serial_open_error.h"

namespace {

// A USB device's node and sysfs entry go a moment after its line hangs up; judging at once would
// call an unplugged adapter a hang-up.
constexpr int UnplugSettleMs = 250;
constexpr std::size_t DeliverChunk = 512;
// Per wake-up, so a fast line cannot starve the rest of the loop.
constexpr int ChunksPerWake = 16;

class QtSerialDevice : public SerialDevice {
 public:
  explicit QtSerialDevice(std::unique_ptr<TermiosLine> line)
      : Line(std::move(line)),
        Reader(std::make_unique<QSocketNotifier>(Line->Fd(), QSocketNotifier::Read)),
        Writer(std::make_unique<QSocketNotifier>(Line->Fd(), QSocketNotifier::Write)) {
    // An idle line is almost always writable, so this notifier is on only while bytes are queued;
    // otherwise it would wake the loop without end.
    Writer->setEnabled(false);
    QObject::connect(Reader.get(), &QSocketNotifier::activated, [this] { Readable(); });
    QObject::connect(Writer.get(), &QSocketNotifier::activated, [this] { Writable(); });
  }

  ~QtSerialDevice() override { Close(); }

  void Write(std::string_view bytes) override {
    // Checked before Closed, so a line that failed and was then closed still gives the reason of
    // its failure.
    if (Reported) throw Exception(FailureText);
    if (Closed) throw Exception(Line->Name() + ": write on a closed port");
    Line->Queue(bytes);
    if (!bytes.empty()) Writer->setEnabled(true);
  }

  std::size_t PendingOutput() const override { return Closed ? 0 : Line->PendingOutput(); }

  void PurgeOutput() override {
    if (Closed) return;
    Line->PurgeOutput();
    Writer->setEnabled(false);
  }

  void SetBaud(int baud) override { Line->SetBaud(baud); }

  void SetReceiveHeld(bool held) override {
    // Held: nothing is read, the tty's buffer fills and the driver lowers RTS.
    Held = held;
    // Releasing the hold must not switch a failed line's notifier back on, and after Close there
    // is no notifier.
    if (!Closed && !Line->Failed()) Reader->setEnabled(!held);
  }

  void Close() override {
    if (Closed) return;
    Closed = true;
    // The notifiers go before the descriptor does.
    Retire(Reader);
    Retire(Writer);
    Line->Close();
  }

 private:
  void Readable() {
    char buffer[DeliverChunk];
    // One wake-up takes at most 16 * 512 = 8192 bytes; the notifier fires again for the rest. Held
    // and Closed are tested each round because OnReceived may change them.
    for (int i = 0; i < ChunksPerWake && !Held && !Closed; ++i) {
      const std::size_t n = Line->ReadSome(buffer, sizeof buffer);
      if (n == 0) break;
      if (OnReceived) OnReceived(std::string_view(buffer, n));
    }
    // Judged after the loop, so bytes read before the failure are delivered first.
    if (!Closed && Line->Failed()) Failed();
  }

  void Writable() {
    if (Closed) return;
    if (!Line->WriteSome()) {
      Failed();
      return;
    }
    if (Line->Queued() > 0) return;
    // Switched off before OnDrained, which may call Write and switch it on again; the other order
    // would leave those new bytes unsent.
    Writer->setEnabled(false);
    if (OnDrained) OnDrained();
  }

  void Failed() {
    if (Watching == false) return;
    Watching = false;
    // Left watched, a dead descriptor is ready again and again: stop at the first failure.
    Reader->setEnabled(false);
    Writer->setEnabled(false);
    if (Line->IsPty() || Line->FailureKind() != LineFailure::HangUp) {
      Report();
    } else {
      // The timer can outlast this object, so it holds only a weak reference to Alive and does
      // nothing once that has expired.
      QTimer::singleShot(UnplugSettleMs, [this, alive = std::weak_ptr<bool>(Alive)] {
        if (!alive.expired()) Report();
      });
    }
  }

  void Report() {
    if (Reported || Closed) return;
    Reported = true;
    // Asked for only now, after any settling time, and stored before the callback so that a Write
    // from inside it raises this text.
    FailureText = Line->FailureText();
    if (OnLineError) OnLineError(FailureText);
  }

  void Retire(std::unique_ptr<QSocketNotifier>& notifier) {
    notifier->setEnabled(false);
    // Closing from inside a notifier's own signal must not delete it under Qt's feet.
    notifier.release()->deleteLater();
  }

  // Declared before the notifiers because their construction takes the descriptor from it.
  std::unique_ptr<TermiosLine> Line;
  std::unique_ptr<QSocketNotifier> Reader;
  std::unique_ptr<QSocketNotifier> Writer;
  std::string FailureText;
  bool Held = false;
  bool Closed = false;
  bool Watching = true;
  bool Reported = false;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

}  // namespace

std::array<std::string, 4> QtSerialDeviceFactory::DefaultPaths() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

QtSerialDeviceFactory::QtSerialDeviceFactory(std::array<std::string, 4> paths) : Paths(std::move(paths)) {
  for (int n = 1; n <= 4; ++n) {
    std::string& path = Paths[static_cast<std::size_t>(n - 1)];
    // Resolved once here, so PathOf and the comparisons in SameDeviceAs work on the final paths.
    path = path.empty() ? DefaultSerialPath(n) : AbsoluteDevicePath(path);
  }
}

const std::string& QtSerialDeviceFactory::PathOf(int comNumber) const {
  RangeChecked(comNumber, 1, 4, "COM port number");
  return Paths[static_cast<std::size_t>(comNumber - 1)];
}

int QtSerialDeviceFactory::SameDeviceAs(int comNumber) const {
  // Only lower numbers are compared, so the lowest keeps the device: if COM1 and COM3 share one,
  // COM3 gives 1 and COM1 gives 0.
  for (int earlier = 1; earlier < comNumber; ++earlier) {
    if (SameDevice(PathOf(earlier), PathOf(comNumber))) return earlier;
  }
  return 0;
}

std::unique_ptr<SerialDevice> QtSerialDeviceFactory::Open(int comNumber, const SerialSettings& settings) {
  if (comNumber < 1 || comNumber > 4) {
    throw Exception("cannot open COM" + std::to_string(comNumber) + ": only COM1 to COM4 are mapped to devices");
  }
  const std::string& path = PathOf(comNumber);
  if (const int earlier = SameDeviceAs(comNumber); earlier != 0) {
    throw SerialOpenError(comNumber, path, SerialOpenFailure::SameDevice, SameDeviceReason(earlier));
  }
  return std::make_unique<QtSerialDevice>(std::make_unique<TermiosLine>(comNumber, path, settings));
}
