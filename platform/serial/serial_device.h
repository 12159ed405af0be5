#pragma once
// One opened serial line, and the factory that opens COMn. The real backend sits on a Linux tty;
// the simulated one on a VirtualModem driven by the SimEventLoop.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct SerialSettings {
  int Baud = 115200;
  int DataBits = 8;
  char Parity = 'N';
  int StopBits = 1;
  bool HardwareFlowControl = true;  // RTS/CTS
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Queues bytes for the line; raises Exception when the line cannot take them.
  virtual void Write(std::string_view bytes) = 0;
  // Bytes written but not yet gone out on the line.
  virtual std::size_t PendingOutput() const = 0;
  // Drops every byte written that has not gone out yet, ours and the driver's alike: a cancelled
  // upload must not go on reaching the far end. Later writes go out as usual.
  virtual void PurgeOutput() = 0;
  virtual void SetBaud(int baud) = 0;
  virtual void Close() = 0;
  // Receive flow control: while held, the device stops taking data from the line, so the peer is
  // held off (RTS lowered) and nothing is lost; released, delivery resumes.
  virtual void SetReceiveHeld(bool held) { (void)held; }
  // Asks for one OnRoom call as soon as the line can take more output (its descriptor says it is
  // writable). False when the device cannot tell: the caller then has to look again itself.
  virtual bool AskForRoom() { return false; }
  // False where PendingOutput cannot tell what the far end has yet to read: a pty hands every
  // byte straight on and its queue always reads empty. Bytes there are out no sooner than their
  // line time.
  virtual bool CountsItsOutput() const { return true; }

  // Set by the owner before the first byte can arrive; called on the loop's thread.
  std::function<void(std::string_view)> OnReceived;
  // The output queue has emptied.
  std::function<void()> OnDrained;
  // The line can take more output, once after each AskForRoom that returned true.
  std::function<void()> OnRoom;
  // The line failed (peer gone, device error); the text says why.
  std::function<void(const std::string&)> OnLineError;
};

class SerialDeviceFactory {
 public:
  virtual ~SerialDeviceFactory() = default;
  // Opens the device COMn maps to; raises Exception naming the path and the reason when it cannot.
  virtual std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) = 0;
  // Every open claims its port against other copies of this utility for as long as the device is
  // open. A kept claim outlives the close: the run holds the port it found a modem on, over the
  // closes between its steps, until it releases its claims. Nothing to keep on a simulated line.
  virtual void KeepClaim(int comNumber) { (void)comNumber; }
  virtual void ReleaseClaims() {}
};
