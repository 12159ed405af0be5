#include "platform/stdin_line_reader.h"

#include <windows.h>

#include <mutex>
#include <thread>
#include <utility>

namespace {

// Longer answers are cut here; the question wants "y" or "n".
constexpr std::size_t MaxLine = 4096;

// What the reading thread and the reader share. A read of a console or a pipe cannot be broken
// off on every Windows, so a reader that goes away leaves its thread blocked in the read: the
// thread then finds the reader gone and posts nothing, and the process ending ends it.
struct Shared {
  std::mutex Lock;
  bool Stopped = false;
  StdinLineReader::CrossThreadPost Post;
};

class HandleLineReader final : public StdinLineReader {
 public:
  HandleLineReader(HANDLE input, CrossThreadPost post) : Input(input), State(std::make_shared<Shared>()) {
    State->Post = std::move(post);
  }
  ~HandleLineReader() override {
    std::lock_guard<std::mutex> hold(State->Lock);
    State->Stopped = true;
  }
  HandleLineReader(const HandleLineReader&) = delete;
  HandleLineReader& operator=(const HandleLineReader&) = delete;

  void ReadLine(Answer done) override {
    if (Reading) return;
    Reading = true;
    std::thread([input = Input, state = State, done = std::move(done)]() mutable {
      std::string line;
      bool complete = false;
      while (!complete) {
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0) break;  // the end of the input, or no input
        if (c == '\n') {
          complete = true;
        } else if (line.size() < MaxLine) {
          line += c;
        }
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::optional<std::string> answer;
      if (complete || !line.empty()) answer = std::move(line);
      std::lock_guard<std::mutex> hold(state->Lock);
      if (state->Stopped) return;
      state->Post([done = std::move(done), answer = std::move(answer)] { done(answer); });
    }).detach();
  }

 private:
  HANDLE Input;
  std::shared_ptr<Shared> State;
  bool Reading = false;
};

}  // namespace

std::unique_ptr<StdinLineReader> MakeStdinLineReader(StdinLineReader::CrossThreadPost post) {
  return std::make_unique<HandleLineReader>(GetStdHandle(STD_INPUT_HANDLE), std::move(post));
}
