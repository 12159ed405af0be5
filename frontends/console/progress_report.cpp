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
  FirstProgress = 0;
}

std::string ProgressReport::Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum,
                                     std::int64_t nowMs) const {
  char text[160];
  // The rate is measured from the first report on, so the pause before the first block does not
  // count against the line; the first second is left out, while the device's own buffers still
  // swallow blocks faster than the line can carry them.
  if (nowMs - FirstMs >= RateAfterMs && progress > FirstProgress) {
    const std::int64_t rate = (progress - FirstProgress) * 1000 / (nowMs - FirstMs);
    std::snprintf(text, sizeof text, "Flash progress: %3lld%%  %lld of %lld bytes  %lld bytes/s",
                  static_cast<long long>(percent), static_cast<long long>(progress),
                  static_cast<long long>(maximum), static_cast<long long>(rate));
  } else {
    std::snprintf(text, sizeof text, "Flash progress: %3lld%%  %lld of %lld bytes", static_cast<long long>(percent),
                  static_cast<long long>(progress), static_cast<long long>(maximum));
  }
  return text;
}

std::string ProgressReport::Update(bool visible, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs) {
  if (!visible || progress <= 0 || maximum <= 0) {
    std::string out = Interrupt();
    Reset();
    return out;
  }
  if (progress == LastProgress) return {};
  LastProgress = progress;
  if (FirstMs < 0) {
    FirstMs = nowMs;
    FirstProgress = progress;
  }
  const std::int64_t percent = progress * 100 / maximum;
  if (Terminal) {
    LineOpen = true;
    // Back to the line's start, the new text, and away with whatever the old one left over.
    return "\r" + Describe(percent, progress, maximum, nowMs) + "\x1b[K";
  }
  const std::int64_t tenth = percent / 10;
  if (tenth <= LastTenth) return {};
  LastTenth = tenth;
  return Describe(percent, progress, maximum, nowMs) + "\n";
}
