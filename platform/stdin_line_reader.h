#pragma once
// One answer line typed on standard input, read without holding up the event loop: the reader
// waits for the input on a helper thread and hands the line back through a post that is safe from
// any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class StdinLineReader {
 public:
  // post must be callable from any thread and run its message on the loop's thread.
  using CrossThreadPost = std::function<void(std::function<void()>)>;
  using Answer = std::function<void(std::optional<std::string>)>;

  // Stops a read in progress (its answer is never delivered) and waits for the thread.
  virtual ~StdinLineReader() = default;

  // Reads one line; done gets it without its line end, or nullopt at the end of the input. A second
  // call while a read is running is ignored.
  virtual void ReadLine(Answer done) = 0;
};

// The reader of this program's standard input.
std::unique_ptr<StdinLineReader> MakeStdinLineReader(StdinLineReader::CrossThreadPost post);
