#pragma once
// A scripted far end of a simulated serial line: each line the host ends with a carriage return is
// looked up in a reply table and answered after the reply's delay; bytes can also be sent unasked
// at a given time. Everything runs on the loop's clock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/serial/serial_peer.h"

struct ScriptedReply {
  std::string Command;  // the host's line without its carriage return, backspaces applied
  std::string Answer;
  std::int64_t DelayMs = 5;
};

class ScriptedPeer : public SerialPeer {
 public:
  explicit ScriptedPeer(EventLoop& loop) : Loop(loop) {}

  std::vector<ScriptedReply> Replies;  // the first entry for a command answers it, every time
  std::vector<std::string> Commands;   // the host's lines in order

  // Sends bytes to the host afterMs from now; lost if the port is closed by then.
  void SendLater(std::int64_t afterMs, std::string bytes) {
    Loop.ScheduleAt(Loop.NowMs() + afterMs, [this, bytes = std::move(bytes)] {
      if (ToHost) ToHost(bytes);
    });
  }

  void FromHost(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '\b') {
        if (!Pending.empty()) Pending.pop_back();
      } else if (c != '\r') {
        Pending += c;
      } else {
        Commands.push_back(Pending);
        for (const ScriptedReply& reply : Replies) {
          if (reply.Command == Pending) {
            SendLater(reply.DelayMs, reply.Answer);
            break;
          }
        }
        Pending.clear();
      }
    }
  }

 private:
  EventLoop& Loop;
  std::string Pending;
};
