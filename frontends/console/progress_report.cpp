#include "frontends/console/progress_report.h"

#include <cstdio>

namespace {

constexpr std::int64_t RateAfterMs = 1000;

}  // namespace

std::string ProgressReport::Interrupt() {
  if (!LineOpen) return {};
  LineOpen = false;
  return "\n";
}

void ProgressReport::Reset() {
  LastProgress = 0;
  LastTenth = 0;
  FirstMs = -1;
  FirstAtLine = 0;
}

std::string ProgressReport::Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum,
                                     std::int64_t atLine, std::int64_t nowMs) const {
  char text[200];
  const int head = std::snprintf(text, sizeof text, "Flash progress: %3lld%%  %lld of %lld bytes",
                                 static_cast<long long>(percent), static_cast<long long>(progress),
                                 static_cast<long long>(maximum));
  // The rate is measured from the first report on, so the pause before the first block does not
  // count against the line; the first second is left out, while the device's own buffers still
  // swallow blocks faster than the line can carry them.
  if (nowMs - FirstMs < RateAfterMs || atLine <= FirstAtLine) return text;
  std::int64_t rate = (atLine - FirstAtLine) * 1000 / (nowMs - FirstMs);
  // Ten bits a byte on the line: nothing gets out faster, whatever the buffers took in.
  if (LineBytesPerSecond > 0 && rate > LineBytesPerSecond) rate = LineBytesPerSecond;
  if (rate <= 0) return text;
  const std::int64_t left = maximum > atLine ? (maximum - atLine + rate - 1) / rate : 0;
  std::snprintf(text + head, sizeof text - static_cast<std::size_t>(head), "  %lld bytes/s  %lld s left",
                static_cast<long long>(rate), static_cast<long long>(left));
  return text;
}

std::string ProgressReport::Update(bool visible, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs,
                                   std::int64_t heldInDriver) {
  if (!visible || progress <= 0 || maximum <= 0) {
    std::string out = Interrupt();
    Reset();
    return out;
  }
  if (progress == LastProgress) return {};
  LastProgress = progress;
  const std::int64_t atLine = progress > heldInDriver ? progress - heldInDriver : 0;
  if (FirstMs < 0) {
    FirstMs = nowMs;
    FirstAtLine = atLine;
  }
  const std::int64_t percent = progress * 100 / maximum;
  if (Terminal) {
    LineOpen = true;
    // Back to the line's start, the new text, and away with whatever the old one left over.
    return "\r" + Describe(percent, progress, maximum, atLine, nowMs) + "\x1b[K";
  }
  const std::int64_t tenth = percent / 10;
  if (tenth <= LastTenth) return {};
  LastTenth = tenth;
  return Describe(percent, progress, maximum, atLine, nowMs) + "\n";
}
