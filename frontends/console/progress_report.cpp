#include "frontends/console/progress_report.h"

#include <cstdio>

#include "messages/own_text.h"

namespace {

std::string Number(std::int64_t value, const char* format = "%lld") {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<long long>(value));
  return text;
}

}  // namespace

std::string ProgressReport::Interrupt() {
  if (!LineOpen) return {};
  LineOpen = false;
  return "\n";
}

void ProgressReport::Reset() {
  LastProgress = 0;
  LastTenth = 0;
  Pace.Reset();
}

std::string ProgressReport::Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum,
                                     std::int64_t atLine, std::int64_t nowMs, int columns) const {
  const int stage = Stage ? Stage() : 0;
  const std::string stageName = stage == 1 ? Tr("boot code ") : stage == 2 ? Tr("main code ") : "";
  const std::string head = Tr("Flash progress: ");
  const std::string share = stageName + Number(percent, "%3lld") + "%";
  const std::string bytes = "  " + Fill(Tr("{1} of {2} bytes"), {Number(progress), Number(maximum)});
  std::string rate;
  std::string left;
  // The first second is left out, while the device's own buffers still swallow blocks faster
  // than the line can carry them.
  if (const std::int64_t perSecond = Pace.BytesPerSecond(atLine, nowMs); perSecond > 0) {
    rate = "  " + Fill(Tr("{1} bytes/s"), {Number(perSecond)});
    if (progress < maximum) left = "  " + Fill(Tr("{1} s left"), {Number(*Pace.SecondsLeft(maximum, atLine, nowMs))});
  }
  // What the driver still holds goes out in a moment; the file is handed over.
  if (progress >= maximum) left = std::string("  ") + Tr("done");

  // A line wider than the terminal would wrap, and every redraw would scroll the screen: the
  // richest text that fits is drawn, the rate and the byte counts going first. The last column
  // stays empty, as a terminal that wraps there at once would start a new line.
  const std::string full = head + share + bytes + rate + left;
  if (columns <= 0) return full;
  const std::size_t room = static_cast<std::size_t>(columns - 1);
  for (const std::string& text : {full, head + share + bytes + left, head + share + left}) {
    if (text.size() <= room) return text;
  }
  std::string bare = share + left;
  bare.erase(0, bare.find_first_not_of(' '));
  return bare.substr(0, room);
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
  Pace.Note(atLine, nowMs);
  const std::int64_t percent = progress * 100 / maximum;
  if (Terminal) {
    LineOpen = true;
    // Back to the line's start, the new text, and away with whatever the old one left over.
    return "\r" + Describe(percent, progress, maximum, atLine, nowMs, Columns ? Columns() : 0) + "\x1b[K";
  }
  const std::int64_t tenth = percent / 10;
  if (tenth <= LastTenth) return {};
  LastTenth = tenth;
  return Describe(percent, progress, maximum, atLine, nowMs, 0) + "\n";
}
