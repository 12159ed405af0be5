/*
 * Text written through Buffer is cut at each '\n' and queued by Put, while HandOn, on its own
 * thread, takes one line at a time and writes it with Guard released. The queue, its byte count
 * and the flags are shared under Guard. Changed wakes the worker for new lines or the stop, and
 * Drain and CatchUp once nothing is held. BesidesBuffer calls CatchUp, then writes straight to its
 * own stream.
 */
#include "frontends/console/line_outlet.h"

#include <chrono>
#include <utility>

namespace {

// Long enough for a reader that keeps up to take what is held, short enough not to hold up the line.
constexpr std::chrono::milliseconds CatchUpWait{100};

}  // namespace

LineOutlet::LineOutlet(std::ostream& out, std::size_t capacity, std::ostream* besides)
    : Out(out), Capacity(capacity), BesidesSink(*this, besides) {
  Thread = std::thread([this] { HandOn(); });
}

LineOutlet::~LineOutlet() {
  {
    std::lock_guard<std::mutex> lock(Guard);
    Stopping = true;
  }
  Changed.notify_all();
  Thread.join();
}

void LineOutlet::KeepEverything() {
  std::lock_guard<std::mutex> lock(Guard);
  Keep = true;
}

void LineOutlet::Drain() {
  std::unique_lock<std::mutex> lock(Guard);
  Changed.wait(lock, [this] { return Lines.empty() && !Writing; });
}

void LineOutlet::CatchUp() {
  std::unique_lock<std::mutex> lock(Guard);
  const auto caughtUp = [this] { return Lines.empty() && !Writing; };
  // After one wait has timed out, later calls return at once while lines are still held; an
  // emptied queue clears Stalled.
  if (Stalled && !caughtUp()) return;
  Stalled = !Changed.wait_for(lock, CatchUpWait, caughtUp);
}

std::uint64_t LineOutlet::Dropped() const {
  std::lock_guard<std::mutex> lock(Guard);
  return DroppedLines;
}

// With Capacity 100 and Held 90, a line of 10 bytes is queued and one of 11 is dropped.
void LineOutlet::Put(std::string line) {
  {
    std::lock_guard<std::mutex> lock(Guard);
    // A line longer than the whole buffer still goes when nothing else waits.
    if (!Keep && Held != 0 && Held + line.size() > Capacity) {
      ++DroppedLines;
      return;
    }
    Held += line.size();
    Lines.push_back(std::move(line));
  }
  Changed.notify_all();
}

void LineOutlet::HandOn() {
  std::unique_lock<std::mutex> lock(Guard);
  bool failed = false;
  while (true) {
    Changed.wait(lock, [this] { return Stopping || !Lines.empty(); });
    // Empty here means Stopping is set, so lines already queued are written before the thread
    // ends.
    if (Lines.empty()) return;
    std::string line = std::move(Lines.front());
    Lines.pop_front();
    Writing = true;
    lock.unlock();
    // A reader that has gone (stdout into "head") costs its lines, nothing else: the stream
    // failed once and stays failed.
    if (!failed) {
      Out << line;
      Out.flush();
      failed = !Out;
    }
    lock.lock();
    // Subtracted only after the write, so the line on its way out still counts against Capacity.
    Held -= line.size();
    Writing = false;
    Changed.notify_all();
  }
}

LineOutlet::Buffer::int_type LineOutlet::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize LineOutlet::Buffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    Partial += s[i];
    if (s[i] == '\n') Outlet.Put(std::exchange(Partial, {}));
  }
  return n;
}

LineOutlet::BesidesBuffer::int_type LineOutlet::BesidesBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineOutlet::BesidesBuffer::xsputn(const char* s, std::streamsize n) {
  if (To == nullptr) return n;
  Outlet.CatchUp();
  To->write(s, n);
  // A count short of n makes the ostream above set its badbit.
  return *To ? n : 0;
}

int LineOutlet::BesidesBuffer::sync() {
  if (To != nullptr) To->flush();
  return 0;
}
