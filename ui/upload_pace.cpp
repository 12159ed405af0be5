#include "ui/upload_pace.h"

#include "messages/own_text.h"

namespace {

// The device's own buffers swallow the first blocks faster than the line can carry them.
constexpr std::int64_t RateAfterMs = 1000;

}  // namespace

void UploadPace::Reset() {
  FirstMs = -1;
  FirstAtLine = 0;
}

void UploadPace::Note(std::int64_t atLine, std::int64_t nowMs) {
  if (FirstMs >= 0) return;
  FirstMs = nowMs;
  FirstAtLine = atLine;
}

std::int64_t UploadPace::BytesPerSecond(std::int64_t atLine, std::int64_t nowMs) const {
  // Measured from the first report on, so the pause before the first block does not count.
  if (FirstMs < 0 || nowMs - FirstMs < RateAfterMs || atLine <= FirstAtLine) return 0;
  const std::int64_t perSecond = (atLine - FirstAtLine) * 1000 / (nowMs - FirstMs);
  // Ten bits a byte on the line: nothing gets out faster, whatever the buffers took in.
  if (LineBytesPerSecond > 0 && perSecond > LineBytesPerSecond) return LineBytesPerSecond;
  return perSecond;
}

std::optional<std::int64_t> UploadPace::SecondsLeft(std::int64_t maximum, std::int64_t atLine,
                                                    std::int64_t nowMs) const {
  const std::int64_t perSecond = BytesPerSecond(atLine, nowMs);
  if (perSecond <= 0) return std::nullopt;
  return (maximum - atLine + perSecond - 1) / perSecond;
}

std::string GaugeCaption(int stage, std::int64_t percent, std::optional<std::int64_t> secondsLeft) {
  const char* const stageName = stage == 1 ? TrLater("Boot code") : stage == 2 ? TrLater("Main code") : nullptr;
  std::string text = stageName != nullptr ? std::string(Tr(stageName)) + "  " : std::string();
  text += std::to_string(percent) + "%";
  if (secondsLeft && *secondsLeft > 0) text += "  " + Fill(Tr("{1} s left"), {std::to_string(*secondsLeft)});
  return text;
}
