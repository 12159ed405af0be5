#pragma once
// A stand-in for logind on a private bus: it owns org.freedesktop.login1, answers Manager.Inhibit
// as logind does (with one end of a pipe, keeping the other to see when the lock goes), and
// records what it was asked. It serves from a thread of its own until destroyed.
#include <cstddef>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sd_bus_message;

struct InhibitCall {
  std::string What;
  std::string Who;
  std::string Why;
  std::string Mode;
};

class FakeLogind {
 public:
  // refuseWith: the D-Bus error name every Inhibit is answered with instead of a lock.
  FakeLogind(const std::string& address, std::optional<std::string> refuseWith = std::nullopt);
  ~FakeLogind();
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;

  // Empty once the name is ours; otherwise why the fake could not start.
  const std::string& StartError() const { return Failure; }
  std::vector<InhibitCall> Calls() const;
  // Whether the n-th lock handed out (from 0) is gone: no descriptor of the caller's end is open
  // anywhere any more. Waits up to waitMs for that to happen.
  bool LockReleased(std::size_t n, int waitMs) const;

 private:
  friend struct FakeLogindCalls;
  void Serve(const std::string& address, std::promise<std::string>& started);
  int Inhibit(sd_bus_message* call);

  std::optional<std::string> RefuseWith;
  std::string Failure;
  mutable std::mutex Lock;
  std::vector<InhibitCall> Recorded;
  std::vector<int> KeptEnds;
  int WakeFds[2] = {-1, -1};
  std::thread Server;
};
