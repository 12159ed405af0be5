#pragma once
// Simulated COM ports for tests: each COMn is missing, present with nothing attached, or wired to a
// SerialPeer (a VirtualModem), and can refuse to open as busy or without permission. All timing
// runs on the EventLoop: host-to-peer bytes leave at the line rate when pacing is on (115200 baud
// 8N1 is 11520 bytes a second) or after a short fixed latency otherwise; peer-to-host bytes arrive
// as scheduled messages. The peer's clear-to-send holds the host's output back; the host's receive
// hold stops delivery to it (nothing is dropped either way); a purge drops what the peer has not
// been given yet. A port opened anew hears nothing of its last open: what the peer sends while it
// is closed goes nowhere, and what was on its way at the close is gone.
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/loop/event_loop.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/serial_line_failure.h"
#include "platform/serial/serial_peer.h"

class SimSerialDeviceFactory : public SerialDeviceFactory {
 public:
  static constexpr int DefaultLatencyMs = 1;
  // Paced output moves in steps of this many ms of line time.
  static constexpr int PaceStepMs = 5;
  // Peer-to-host bytes are handed to the port at most this many at a time.
  static constexpr std::size_t ReceiveChunk = 512;

  explicit SimSerialDeviceFactory(EventLoop& loop);
  ~SimSerialDeviceFactory() override;
  SimSerialDeviceFactory(const SimSerialDeviceFactory&) = delete;
  SimSerialDeviceFactory& operator=(const SimSerialDeviceFactory&) = delete;

  // COMn exists with peer at its far end. The peer must outlive every open of the port.
  void Attach(int comNumber, SerialPeer& peer);
  // COMn exists, but nothing is connected: what is sent goes nowhere and nothing ever answers.
  void AttachNothing(int comNumber);
  // Refusals at open time. An already open port is also refused as busy.
  void SetBusy(int comNumber, bool busy);
  void SetNoPermission(int comNumber, bool denied);
  // What the host's device calls the peer dropping the line: a hang-up unless set (an unplugged
  // adapter, say), in the words the real backend uses.
  void SetDropReportedAs(int comNumber, LineFailure failure);
  // The device path COMn is reported under; /dev/ttyS<n-1> unless set.
  void SetPath(int comNumber, const std::string& path);
  std::string PathOf(int comNumber) const;

  // Host-to-peer pacing at the line rate of the device's baud (10 bits a byte). Both settings are
  // taken when a port opens.
  bool Pacing = false;
  // The line buffers as a pty does: PendingOutput reads 0 while the bytes still leave at their
  // pace, and CountsItsOutput says so.
  bool HidesOutput = false;
  // Delay of unpaced host-to-peer writes and of every peer-to-host delivery.
  int LatencyMs = DefaultLatencyMs;

  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  // Only noted: a simulated port has no other copy to keep out.
  void KeepClaim(int comNumber) override { KeptClaims.insert(comNumber); }
  void ReleaseClaims() override { KeptClaims.clear(); }

  // What tests look at.
  std::set<int> KeptClaims;
  bool IsOpen(int comNumber) const;
  int OpenCount(int comNumber) const;
  SerialSettings LastSettings(int comNumber) const;
  // Everything the host wrote on COMn, over all its opens, in order.
  std::string Written(int comNumber) const;
  bool ClearToSend(int comNumber) const;
  bool ReceiveHeld(int comNumber) const;

  struct PortRecord;

 private:
  PortRecord& Record(int comNumber);
  const PortRecord* Find(int comNumber) const;

  EventLoop& Loop;
  std::map<int, std::shared_ptr<PortRecord>> Ports;
};
