#pragma once
// The far end of a simulated line that only records: what the host sent, when the line opened and
// closed, and a way to answer or hang up at will.
#include <string>
#include <string_view>

#include "platform/serial/serial_peer.h"

class RecordingPeer : public SerialPeer {
 public:
  void FromHost(std::string_view bytes) override {
    Got.append(bytes);
    ++Chunks;
  }
  void LineOpened() override { ++Opens; }
  void LineClosed() override { ++Closes; }

  void Send(std::string_view bytes) {
    if (ToHost) ToHost(bytes);
  }

  std::string Got;
  int Chunks = 0;
  int Opens = 0;
  int Closes = 0;
};
