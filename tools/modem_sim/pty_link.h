#pragma once
// Serves a SerialPeer on a pseudo-terminal whose slave side appears at a chosen path (a symlink),
// so a program that opens that path as a serial port talks to the peer. The simulator keeps a slave
// descriptor of its own open, so the master never hangs up while the program closes and reopens the
// port between its probes; it watches the slave's opens and closes (inotify) to tell the peer when
// the program has the port open, and discards what the peer sent while nobody had it open, as a
// real line would. Unlike a real line, a pty passes on what the program writes even while the
// peer holds CTS low: up to 4 KB sit in the master's line discipline, out of reach of a purge on
// the program's side, and reach the peer when it reads again.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/posix/poll_event_loop.h"
#include "platform/serial/serial_peer.h"

class PtyLink {
 public:
  // With pace, bytes from the program are taken at 115200 baud 8N1, so its output waits in its own
  // buffer as on a real line.
  PtyLink(PollEventLoop& loop, SerialPeer& peer, std::string linkPath, bool pace);
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  // Creates the pty and the link; raises std::runtime_error saying what failed.
  void Start();
  // Removes the link if it is still ours and closes the pty.
  void Stop();
  const std::string& SlavePath() const { return Slave; }

  std::function<void(const std::string&)> Log;

  static constexpr std::size_t MaxQueuedOutput = 1 << 16;

 private:
  void CreatePty();
  void MakeLink();
  void RemoveLink();
  void ClosePty();
  void UpdateWatch();
  void OnMaster(FdReady ready);
  void ReadMaster();
  void WriteMaster();
  void Drop(const std::string& why);
  void ReadOpenEvents();

  PollEventLoop& Loop;
  SerialPeer& Peer;
  std::string LinkPath;
  bool Pace;
  int Master = -1;
  int OwnSlave = -1;
  int Inotify = -1;
  int HostOpens = 0;
  std::string Slave;
  std::string Outq;
  bool Cts = true;
  bool Throttled = false;
  bool LineIdle = true;
  double Credit = 0;
  std::int64_t CreditAt = 0;
  EventLoop::TimerId Resume = 0;
};
