#pragma once
// The serial-port component the window owns: a port number, speed, open/close, hardware flow
// control, a receive buffer read oldest first, data triggers and their two events. Trigger events
// are delivered as posted messages and can be held back (a response wait does that).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/stream_matcher.h"

class ComPort {
 public:
  static constexpr int DefaultBaud = 115200;
  static constexpr std::size_t InSize = 8192;
  static constexpr std::size_t OutSize = 8192;
  static constexpr std::size_t BufferFull = 7372;   // RTS lowered at this fill level
  static constexpr std::size_t BufferResume = 818;  // RTS raised again

  ComPort(EventLoop& loop, SerialDeviceFactory& devices);
  ~ComPort();
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  int ComNumber() const { return Number; }
  // Selecting another number on an open port closes it and opens the new one.
  void SetComNumber(int number);
  int Baud() const { return Speed; }
  void SetBaud(int baud);
  bool AutoOpen = true;

  bool Open() const { return Device != nullptr; }
  // Opening raises Exception (path and reason) when the device cannot be opened.
  void SetOpen(bool open);

  // Sends the bytes unchanged; a closed port is opened first (AutoOpen).
  void PutString(std::string_view text);
  // Bytes waiting in the receive buffer, and taking the oldest one.
  std::size_t InBuffUsed() const { return Received.size(); }
  char GetChar();
  // Bytes sent but not yet out on the line. On a tty this may cost a system call.
  std::size_t OutBuffUsed() const;
  // Every byte handed to PutString since the port was made: whoever remembers a figure of
  // OutBuffUsed tells from it whether anybody else has written since.
  std::uint64_t BytesPut() const { return Put; }
  // OutBuffUsed tells what has yet to leave (see SerialDevice::CountsItsOutput); true when closed.
  bool CountsItsOutput() const;
  // Drops what has been sent but is not out on the line yet (the driver's queue included).
  void PurgeOutput();
  // Asks for one OnOutputRoom as soon as the line can take more output; false when the device
  // cannot tell (the simulated line, a closed port), so the caller looks again itself.
  bool AskForRoom();

  // Keeps the port of this number claimed after it closes, until ReleaseClaims (see the factory).
  void KeepClaim() { Devices.KeepClaim(Number); }
  void ReleaseClaims() { Devices.ReleaseClaims(); }

  // Data triggers: OnTriggerData(handle) fires when the received data completes the string.
  std::uint16_t AddDataTrigger(std::string_view data, bool ignoreCase);
  void RemoveTrigger(std::uint16_t handle);

  // Held back while a response wait runs; nested holds count.
  void HoldEvents();
  void ReleaseEvents();

  std::function<void(std::size_t count)> OnTriggerAvail;
  std::function<void(std::uint16_t handle)> OnTriggerData;
  // The output buffer has emptied (the file transfer paces itself by it).
  std::function<void()> OnOutputDrained;
  // The line can take more output (after AskForRoom).
  std::function<void()> OnOutputRoom;
  // The line failed while open (the file transfer reports it as an error).
  std::function<void(const std::string&)> OnLineError;

  // Counts every successful open; a transfer sees from it that the port was closed and reopened
  // under it.
  std::uint64_t OpenCount() const { return Opens; }
  // Why the line failed while open, empty while it is sound. Sending on a failed line raises.
  const std::string& LineFailure() const { return Failure; }
  // Every failure of a line since the port was made, and the last one's text: kept across a close,
  // so whoever looks after a step still learns that the line went.
  std::uint64_t LineFailureCount() const { return Failures; }
  const std::string& LastLineFailure() const { return LastFailure; }

 private:
  struct Trigger {
    std::uint16_t Handle;
    StreamMatcher Matcher;
  };

  void OpenDevice();
  void CloseDevice();
  void Receive(std::string_view bytes);
  bool FeedTriggers(char c, std::vector<std::uint16_t>& completed);
  void QueueEvent(std::function<void()> event);
  void QueueAvail(std::size_t count);
  void PostDelivery();
  void DeliverOne();
  void UpdateReceiveHold();
  void PostGuarded(std::function<void()> message);

  EventLoop& Loop;
  SerialDeviceFactory& Devices;
  std::unique_ptr<SerialDevice> Device;
  int Number = 1;
  int Speed = DefaultBaud;
  std::deque<char> Received;
  std::vector<Trigger> Triggers;
  std::uint16_t NextHandle = 1;
  int HoldCount = 0;
  // Trigger events in arrival order, waiting for delivery (or for the hold to end).
  std::deque<std::function<void()>> Events;
  bool DeliveryPosted = false;
  bool ReceiveHeld = false;
  std::uint64_t Opens = 0;
  std::uint64_t Put = 0;
  std::string Failure;
  std::uint64_t Failures = 0;
  std::string LastFailure;
  std::shared_ptr<bool> Alive;
};
