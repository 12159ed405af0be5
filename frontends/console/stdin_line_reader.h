#pragma once
// Reads one answer line from a file descriptor without holding up the event loop: a helper
// thread waits for the input and hands the line back through a post that is safe from any thread.
#include <functional>
#include <optional>
#include <string>
#include <thread>

class StdinLineReader {
 public:
  // post must be callable from any thread and run its message on the loop's thread.
  using CrossThreadPost = std::function<void(std::function<void()>)>;
  using Answer = std::function<void(std::optional<std::string>)>;

  StdinLineReader(int fd, CrossThreadPost post);
  // Stops a read in progress (its answer is never delivered) and waits for the thread.
  ~StdinLineReader();
  StdinLineReader(const StdinLineReader&) = delete;
  StdinLineReader& operator=(const StdinLineReader&) = delete;

  // Reads one line; done gets it without its line end, or nullopt at the end of the input. A second
  // call while a read is running is ignored.
  void ReadLine(Answer done);

 private:
  void Read(Answer done);

  int Fd;
  CrossThreadPost Post;
  int StopPipe[2] = {-1, -1};
  std::thread Reader;
};
