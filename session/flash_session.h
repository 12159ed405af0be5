#pragma once
// What the steps of a search and a flash run work on: the state record, the event loop, the
// serial port, the event log, the messages in the run's language and the port rows. Nothing of
// the window beyond that.
#include <string>

#include "messages/message_catalog.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/com_port.h"
#include "session/event_log.h"
#include "session/port_rows.h"
#include "state/flash_context.h"

class FlashSession {
 public:
  FlashSession(FlashContext& ctx, EventLoop& loop, ComPort& port, EventLog& log, PortRows& rows)
      : Ctx(ctx), Loop(loop), Port(port), Rows(rows), Journal(log) {}
  FlashSession(const FlashSession&) = delete;
  FlashSession& operator=(const FlashSession&) = delete;

  FlashContext& Ctx;
  EventLoop& Loop;
  ComPort& Port;
  PortRows& Rows;
  // The user or a signal stopped the run: the session's pauses, waits and sends end the step.
  bool StopRequested = false;

  void Log(const std::string& line) { Journal.AddLine(line, std::nullopt); }
  // The catalogue's message id in the run's language, followed by suffix.
  void Log(MessageId id, const std::string& suffix = {}) { Journal.AddLine(Msg(id) + suffix, id); }
  // The message of id in the run's language.
  std::string Msg(MessageId id) const;

 private:
  EventLog& Journal;
};
