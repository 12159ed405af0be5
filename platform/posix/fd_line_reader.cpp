/*
 * Waits for a line without blocking the caller: ReadLine starts a helper thread, Read polls the
 * input together with a stop pipe and collects bytes, and the answer leaves through Post as a task
 * that calls done. The destructor writes to the stop pipe and joins the thread, so an unanswered
 * read ends there with nothing posted.
 */
#include "platform/posix/fd_line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// Longer answers are cut here; the question wants "y" or "n".
constexpr std::size_t MaxLine = 4096;

}  // namespace

FdLineReader::FdLineReader(int fd, CrossThreadPost post) : Fd(fd), Post(std::move(post)) {
  if (pipe2(StopPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

FdLineReader::~FdLineReader() {
  const char stop = 1;
  [[maybe_unused]] const ssize_t written = write(StopPipe[1], &stop, 1);
  if (Reader.joinable()) Reader.join();
  close(StopPipe[0]);
  close(StopPipe[1]);
}

void FdLineReader::ReadLine(Answer done) {
  // A finished thread stays joinable until the destructor joins it, so each object serves one
  // ReadLine.
  if (Reader.joinable()) return;
  Reader = std::thread([this, done = std::move(done)]() mutable { Read(std::move(done)); });
}

void FdLineReader::Read(Answer done) {
  std::string line;
  bool complete = false;
  while (!complete) {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // stopped: nobody waits for the answer any more
    if (fds[0].revents == 0) continue;
    char c = 0;
    const ssize_t got = read(Fd, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of input or a read error: no answer
    if (c == '\n') {
      complete = true;
    } else if (line.size() < MaxLine) {
      line += c;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::optional<std::string> answer;
  // A bare newline gives an empty string; end of input with nothing read gives no value. Text cut
  // off by end of input still counts as an answer.
  if (complete || !line.empty()) answer = std::move(line);
  Post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

std::unique_ptr<StdinLineReader> MakeStdinLineReader(StdinLineReader::CrossThreadPost post) {
  return std::make_unique<FdLineReader>(STDIN_FILENO, std::move(post));
}
