#include "platform/qt/qt_serial_device.h"

#include <QByteArray>
#include <QSerialPort>

#include <utility>

#include "platform/exceptions.h"
#include "platform/serial_open_error.h"

namespace {

class QtSerialDevice : public SerialDevice {
 public:
  QtSerialDevice(std::unique_ptr<QSerialPort> port, std::string name) : Port(std::move(port)), Name(std::move(name)) {
    QObject::connect(Port.get(), &QSerialPort::readyRead, [this] { Deliver(); });
    QObject::connect(Port.get(), &QSerialPort::bytesWritten, [this](qint64) {
      if (Port->bytesToWrite() == 0 && OnDrained) OnDrained();
    });
    QObject::connect(Port.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) { Failed(e); });
  }

  ~QtSerialDevice() override { Close(); }

  void Write(std::string_view bytes) override {
    if (!Failure.empty()) throw Exception(Failure);
    if (!Port->isOpen()) throw Exception(Name + ": write on a closed port");
    const qint64 n = Port->write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (n != static_cast<qint64>(bytes.size())) {
      throw Exception(Name + ": write failed: " + Port->errorString().toStdString());
    }
  }

  std::size_t PendingOutput() const override {
    return Port->isOpen() ? static_cast<std::size_t>(Port->bytesToWrite()) : 0;
  }

  void SetBaud(int baud) override { Port->setBaudRate(baud); }

  void SetReceiveHeld(bool held) override {
    Held = held;
    // Held: Qt stops reading once its buffer holds this much, the kernel's tty buffer fills and
    // the driver lowers RTS. Released: everything waiting is handed over at once.
    Port->setReadBufferSize(held ? HeldBufferSize : 0);
    if (!held) Deliver();
  }

  void Close() override {
    if (Closed) return;
    Closed = true;
    QObject::disconnect(Port.get(), nullptr, nullptr, nullptr);
    if (Port->isOpen()) Port->close();
  }

 private:
  static constexpr qint64 HeldBufferSize = 1024;
  static constexpr qint64 DeliverChunk = 512;

  void Deliver() {
    // A little at a time: a receive hold raised by the port stops the handing over within one
    // chunk, and the rest waits in Qt's buffer.
    while (!Held && !Closed && Port->isOpen() && Port->bytesAvailable() > 0) {
      const QByteArray data = Port->read(DeliverChunk);
      if (data.isEmpty()) break;
      if (OnReceived) OnReceived(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    }
  }

  void Failed(QSerialPort::SerialPortError e) {
    switch (e) {
      case QSerialPort::NoError:
        return;  // reported at start and on every open
      case QSerialPort::ReadError:
      case QSerialPort::ResourceError:
      case QSerialPort::WriteError:
        break;
      default:
        // Pin-out and modem-line calls are unsupported on some devices (ptys); they do not
        // affect the data.
        return;
    }
    if (!Failure.empty()) return;
    Failure = Name + ": the line failed: " + Port->errorString().toStdString();
    // Left open, a dead device keeps raising the error, taking all the CPU.
    Port->close();
    if (OnLineError) OnLineError(Failure);
  }

  std::unique_ptr<QSerialPort> Port;
  std::string Name;
  std::string Failure;
  bool Held = false;
  bool Closed = false;
};

}  // namespace

std::array<std::string, 4> QtSerialDeviceFactory::DefaultPaths() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

QtSerialDeviceFactory::QtSerialDeviceFactory(std::array<std::string, 4> paths) : Paths(std::move(paths)) {
  for (int n = 1; n <= 4; ++n) {
    if (Paths[static_cast<std::size_t>(n - 1)].empty()) Paths[static_cast<std::size_t>(n - 1)] = DefaultSerialPath(n);
  }
}

const std::string& QtSerialDeviceFactory::PathOf(int comNumber) const {
  RangeChecked(comNumber, 1, 4, "COM port number");
  return Paths[static_cast<std::size_t>(comNumber - 1)];
}

std::unique_ptr<SerialDevice> QtSerialDeviceFactory::Open(int comNumber, const SerialSettings& settings) {
  if (comNumber < 1 || comNumber > 4) {
    throw Exception("cannot open COM" + std::to_string(comNumber) + ": only COM1 to COM4 are mapped to devices");
  }
  const std::string& path = PathOf(comNumber);
  auto port = std::make_unique<QSerialPort>();
  // An absolute path is used as it is; a symlink to a pty works too.
  port->setPortName(QString::fromStdString(path));
  port->setBaudRate(settings.Baud);
  port->setDataBits(settings.DataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
  port->setParity(settings.Parity == 'E'   ? QSerialPort::EvenParity
                  : settings.Parity == 'O' ? QSerialPort::OddParity
                                           : QSerialPort::NoParity);
  port->setStopBits(settings.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port->setFlowControl(settings.HardwareFlowControl ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadWrite)) {
    const std::string detail = port->errorString().toStdString();
    SerialOpenFailure failure = SerialOpenFailure::Other;
    switch (port->error()) {
      case QSerialPort::DeviceNotFoundError:
        failure = SerialOpenFailure::Missing;
        break;
      case QSerialPort::PermissionError:
        // Qt reports a lock held by another program as a permission error.
        failure = detail.find("lock") != std::string::npos ? SerialOpenFailure::Busy : SerialOpenFailure::NoPermission;
        break;
      case QSerialPort::OpenError:
        failure = SerialOpenFailure::Busy;
        break;
      default:
        break;
    }
    throw Exception(SerialOpenErrorText(comNumber, path, failure, failure == SerialOpenFailure::Other ? detail : ""));
  }
  // DTR and RTS are raised by opening; setting them explicitly fails on ptys, so it is not done.
  return std::make_unique<QtSerialDevice>(std::move(port), "COM" + std::to_string(comNumber) + " (" + path + ")");
}
