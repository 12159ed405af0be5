#pragma once
// Reads answer lines from a file descriptor (standard input, or a pipe in a test) on a helper
// thread; a pipe of its own stops a read that nobody answers.
#include <thread>

#include "platform/stdin_line_reader.h"

class FdLineReader : public StdinLineReader {
 public:
  FdLineReader(int fd, CrossThreadPost post);
  ~FdLineReader() override;
  FdLineReader(const FdLineReader&) = delete;
  FdLineReader& operator=(const FdLineReader&) = delete;

  void ReadLine(Answer done) override;

 private:
  void Read(Answer done);

  int Fd;
  CrossThreadPost Post;
  int StopPipe[2] = {-1, -1};
  std::thread Reader;
};
