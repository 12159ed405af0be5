// Arbitrary response sets against arbitrary modem answers. The matcher must agree with a plain
// reference search at every character, and a response wait over a simulated line must return
// what the matcher found and leave exactly the characters after the match in the buffer.
//
// Input: the response set, a NUL byte, one byte giving the size of the pieces the answer arrives
// in, then the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "modem/command_exchange.h"
#include "modem/response_set.h"
#include "modem/timing.h"
#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/serial_peer.h"
#include "platform/serial/sim_serial.h"

namespace {

// Short enough that every piece arrives before the wait times out.
constexpr std::size_t MaxAnswer = 1500;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

// The lowest alternative that the folded stream ends with, or 0.
int Reference(const std::vector<std::string>& folded, const std::string& stream) {
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const std::string& alt = folded[i];
    if (!alt.empty() && stream.size() >= alt.size() &&
        stream.compare(stream.size() - alt.size(), alt.size(), alt) == 0) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// Sends what it is told to; ignores the host.
class Talker : public SerialPeer {
 public:
  void FromHost(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos || nul + 1 >= input.size()) return 0;
  const std::string set(input.substr(0, nul));
  const std::size_t piece = static_cast<std::uint8_t>(input[nul + 1]) % 64 + 1;
  const std::string answer(input.substr(nul + 2, MaxAnswer));

  std::vector<std::string> alternatives;
  try {
    alternatives = SplitResponseSet(set);
  } catch (const ERangeError&) {
    // Refused only for the documented limits.
    std::size_t carets = 0;
    for (char c : set) carets += c == '^';
    if (!set.empty() && set.back() == '^') --carets;
    Check(set.size() > MaxResponseSetLength || carets + 1 > MaxAlternatives);
    return 0;
  }
  Check(alternatives.size() <= MaxAlternatives);
  std::vector<std::string> folded;
  for (const std::string& alt : alternatives) {
    Check(alt.find('^') == std::string::npos);
    folded.push_back(Folded(alt));
  }

  ResponseSetMatcher matcher(set);
  Check(matcher.Count() == alternatives.size());
  std::string stream;
  int first = 0;
  std::size_t firstAt = 0;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    stream += FoldCase(answer[i]);
    const int got = matcher.Feed(answer[i]);
    Check(got == Reference(folded, stream));
    if (got != 0 && first == 0) {
      first = got;
      firstAt = i;
    }
  }

  SimEventLoop loop;
  SimSerialDeviceFactory devices(loop);
  devices.LatencyMs = 0;
  Talker talker;
  devices.Attach(1, talker);
  ComPort port(loop, devices);
  port.SetOpen(true);
  // One piece a millisecond, each scheduling the next: one message in the queue at a time and no
  // copy of the answer.
  struct Feeder {
    SimEventLoop& Loop;
    Talker& Peer;
    std::string_view Answer;
    std::size_t Piece;
    std::size_t At = 0;
    void Step() {
      if (Peer.ToHost) Peer.ToHost(Answer.substr(At, Piece));
      At += Piece;
      if (At < Answer.size()) Loop.ScheduleAt(Loop.NowMs() + 1, [this] { Step(); });
    }
  } feeder{loop, talker, answer, piece};
  if (!answer.empty()) loop.ScheduleAt(loop.NowMs(), [&feeder] { feeder.Step(); });
  const int result = WaitForResponseSet(loop, port, set, AnswerTicks);
  Check(result == (set.empty() ? 0 : first));
  loop.RunFor(static_cast<std::int64_t>(answer.size() / piece) + 10);
  std::string left;
  while (port.InBuffUsed() > 0) left += port.GetChar();
  if (set.empty()) {
    Check(left == answer);
  } else if (first != 0) {
    Check(left == answer.substr(firstAt + 1));
  } else {
    Check(left.empty());
  }
  return 0;
}
