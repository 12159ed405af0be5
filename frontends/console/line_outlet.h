#pragma once
// Standard output for a reader that may be slow or stalled (`| sleep 60`): whatever is written to
// Stream() is cut into whole lines and handed on to the real stream by a thread of its own, so
// the run's thread never waits on the reader and the serial line is never held up by it. What the
// reader has not taken yet waits in a buffer of Capacity bytes; a line that does not fit is
// dropped whole (never a part of one) and counted.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

class LineOutlet {
 public:
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;

  // besides: the stream written beside this one (stderr beside stdout), reached through Besides().
  explicit LineOutlet(std::ostream& out, std::size_t capacity = DefaultCapacity, std::ostream* besides = nullptr);
  // Hands on what is held (waiting for the reader), then stops the thread.
  ~LineOutlet();
  LineOutlet(const LineOutlet&) = delete;
  LineOutlet& operator=(const LineOutlet&) = delete;

  // Where the lines are written; a line counts once its '\n' is written.
  std::ostream& Stream() { return Writer; }
  // The stream beside, written at once but after the lines held here have been handed on, so a
  // reader of both (2>&1) sees them in the order they were written. With a reader that has
  // stalled, what is written beside waits once, briefly, and then no more until it catches up.
  std::ostream& Besides() { return BesidesWriter; }
  // From now on no line is dropped, however full the buffer: the run's last words.
  void KeepEverything();
  // Returns once every line held has been handed on (or the real stream has failed).
  void Drain();
  std::uint64_t Dropped() const;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(LineOutlet& outlet) : Outlet(outlet) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    LineOutlet& Outlet;
    std::string Partial;
  };

  class BesidesBuffer : public std::streambuf {
   public:
    BesidesBuffer(LineOutlet& outlet, std::ostream* to) : Outlet(outlet), To(to) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    LineOutlet& Outlet;
    std::ostream* To;
  };

  void Put(std::string line);
  void HandOn();
  void CatchUp();

  std::ostream& Out;
  const std::size_t Capacity;
  mutable std::mutex Guard;
  std::condition_variable Changed;
  std::deque<std::string> Lines;
  std::size_t Held = 0;      // bytes in Lines
  bool Writing = false;      // a line taken from Lines is on its way out
  bool Keep = false;
  bool Stopping = false;
  bool Stalled = false;      // the last catch-up gave up waiting
  std::uint64_t DroppedLines = 0;
  Buffer Sink{*this};
  std::ostream Writer{&Sink};
  BesidesBuffer BesidesSink;
  std::ostream BesidesWriter{&BesidesSink};
  std::thread Thread;
};
