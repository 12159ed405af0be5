#pragma once
// One open COM port as the steps use it: a thread of its own reads and writes the handle with
// overlapped I/O and hands what it saw to the loop, so every callback runs on the loop's thread.
// A line that fails is reported once; the close lets what is queued reach the line first.
#include <memory>
#include <string>
#include <string_view>

#include "platform/loop/real_time_loop.h"
#include "platform/serial/serial_device.h"

class ComIoCalls;

class ComDevice : public SerialDevice {
 public:
  // Takes over handle (a HANDLE opened for overlapped I/O and already set up at settings); name
  // is how failures name the line: "COM1 (COM7)"; claim, the port's, is held while open. calls
  // stand in for Windows' (they must outlive the port's thread); nullptr for Windows' own.
  ComDevice(RealTimeLoop& loop, void* handle, std::string name, const SerialSettings& settings,
            std::shared_ptr<void> claim = nullptr, ComIoCalls* calls = nullptr);
  ~ComDevice() override;
  ComDevice(const ComDevice&) = delete;
  ComDevice& operator=(const ComDevice&) = delete;

  void Write(std::string_view bytes) override;
  std::size_t PendingOutput() const override;
  void PurgeOutput() override;
  void SetBaud(int baud) override;
  void SetReceiveHeld(bool held) override;
  bool AskForRoom() override;
  bool CountsItsOutput() const override { return HasModemLines; }
  void Close() override;

  const std::string& Name() const { return LineName; }
  // The line's error flags (CE_FRAME, CE_OVERRUN, CE_RXPARITY, CE_RXOVER, CE_BREAK) raised since
  // the open, as the port's thread collected them.
  unsigned long LineErrors() const;

 private:
  struct Io;

  // A port without modem lines is no UART (a pty under Wine): its driver cannot count its output.
  bool HasModemLines = true;

  void Received(std::string bytes);
  void Deliver();
  void Wrote(bool drained, bool room);
  void Failed(unsigned long error);
  // Posts message to the loop, dropped there once this device is closed.
  void Post(std::function<void()> message);

  RealTimeLoop& Loop;
  std::string LineName;
  std::shared_ptr<Io> Shared;
  std::shared_ptr<bool> Alive;
  std::shared_ptr<void> Claim;
  std::string Incoming;
  std::size_t IncomingStart = 0;
  std::string FailureText;
  bool Held = false;
  bool Closed = false;
  bool Reported = false;
  unsigned long ClosedLineErrors = 0;
};
