#pragma once
// One open serial line on a tty as the steps use it: a TermiosLine at the settings asked, read and
// written whenever the loop the program runs (poll, or Qt under the window) sees its descriptor
// ready. A line that fails is reported once; an unplugged USB adapter is told from a hang-up.
#include <memory>
#include <string>
#include <string_view>

#include "platform/loop/event_loop.h"
#include "platform/loop/fd_watcher.h"
#include "platform/serial/serial_device.h"

class TermiosLine;

class TtyDevice : public SerialDevice {
 public:
  TtyDevice(EventLoop& loop, FdWatcher& watcher, std::unique_ptr<TermiosLine> line);
  ~TtyDevice() override;
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  void Write(std::string_view bytes) override;
  std::size_t PendingOutput() const override;
  void PurgeOutput() override;
  void SetBaud(int baud) override;
  void SetReceiveHeld(bool held) override;
  bool AskForRoom() override;
  bool CountsItsOutput() const override;
  void Close() override;

 private:
  void UpdateWatch();
  void Ready(FdReady ready);
  void Readable();
  void Writable();
  void Failed();
  void Report();

  EventLoop& Loop;
  FdWatcher& Watcher;
  std::unique_ptr<TermiosLine> Line;
  int Fd;
  std::string FailureText;
  bool Reading = true;
  bool Writing = false;
  bool WantRoom = false;
  bool Held = false;
  bool Closed = false;
  bool Watching = true;
  bool Reported = false;
  EventLoop::TimerId Settle = 0;
};
