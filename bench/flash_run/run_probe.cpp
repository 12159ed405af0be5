// Runs one program and watches it from outside, for the flash benchmarks: its stdout lines with
// the time each came (from just before the exec), a sample every SampleMs of its CPU time,
// voluntary context switches, read/write system calls and private memory, and at its end the
// totals the kernel keeps for it. The probe's own wake-ups are its own: the child is never
// signalled or traced.
//   run-probe OUT_PREFIX -- PROGRAM [ARGS...]
//   run-probe --latency      how late this machine wakes a sleeper: median and worst of 1 ms sleeps
// Writes OUT_PREFIX.stdout (the child's stdout as it was), OUT_PREFIX.lines ("ms line"),
// OUT_PREFIX.samples ("ms cpu_ns nvcsw syscalls private_kb private_dirty_kb") and OUT_PREFIX.result (key=value).
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SampleMs = 200;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number after "key" (and its separator) in a /proc text, 0 when absent.
long long Field(const std::string& text, const std::string& key) {
  std::size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      return std::atoll(text.c_str() + at + key.size());
    }
    at += key.size();
  }
  return 0;
}

struct Sample {
  long long CpuNs = 0;
  long long Nvcsw = 0;
  long long Syscalls = 0;
  long long PrivateKb = -1;
  long long DirtyKb = -1;
};

// Summed over the child's threads: a helper thread's wake-ups are the program's too.
Sample Take(pid_t pid) {
  Sample s;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", ec)) {
    std::istringstream sched(Slurp(task.path().string() + "/schedstat"));
    long long ns = 0;
    sched >> ns;
    s.CpuNs += ns;
    s.Nvcsw += Field(Slurp(task.path().string() + "/status"), "voluntary_ctxt_switches:");
  }
  const std::string io = Slurp(dir + "/io");
  s.Syscalls = Field(io, "syscr: ") + Field(io, "syscw: ");
  const std::string rollup = Slurp(dir + "/smaps_rollup");
  if (!rollup.empty()) {
    s.DirtyKb = Field(rollup, "Private_Dirty:");
    s.PrivateKb = Field(rollup, "Private_Clean:") + s.DirtyKb;
  }
  return s;
}

// A loaded machine is told from a slow program by this: how late a 1 ms sleep returns.
int Latency() {
  std::vector<double> late;
  for (int i = 0; i < 200; ++i) {
    const std::int64_t start = NowNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    late.push_back(static_cast<double>(NowNs() - start - 1000000) / 1000.0);
  }
  std::sort(late.begin(), late.end());
  std::printf("%.0f %.0f %.0f\n", late[late.size() / 2], late[late.size() * 99 / 100], late.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--latency") == 0) return Latency();
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: run-probe OUT_PREFIX -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::string prefix = argv[1];
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 2;
  const std::int64_t startNs = NowNs();
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    ::_exit(127);
  }
  ::close(out[1]);
  std::ofstream raw(prefix + ".stdout", std::ios::binary);
  std::ofstream lines(prefix + ".lines");
  std::ofstream samples(prefix + ".samples");
  auto msNow = [&] { return static_cast<double>(NowNs() - startNs) / 1e6; };
  std::string partial;
  std::int64_t nextSample = NowNs();
  long long privateFirst = -1, privateLast = -1, privateMax = -1, dirtyMax = -1;
  bool started = false;
  Sample last;
  bool open = true;
  while (open) {
    const std::int64_t now = NowNs();
    if (now >= nextSample) {
      const Sample s = Take(pid);
      // Counted from the first line on: before it the sample may still see the probe's own image.
      if (s.PrivateKb >= 0 && started) {
        if (privateFirst < 0) privateFirst = s.PrivateKb;
        dirtyMax = std::max(dirtyMax, s.DirtyKb);
        privateLast = s.PrivateKb;
        if (s.PrivateKb > privateMax) privateMax = s.PrivateKb;
        last = s;
      }
      samples << msNow() << ' ' << s.CpuNs << ' ' << s.Nvcsw << ' ' << s.Syscalls << ' ' << s.PrivateKb << ' ' << s.DirtyKb << '\n';
      nextSample += static_cast<std::int64_t>(SampleMs) * 1000000;
    }
    pollfd p{out[0], POLLIN, 0};
    const int wait = static_cast<int>(std::max<std::int64_t>(0, (nextSample - NowNs()) / 1000000) + 1);
    if (::poll(&p, 1, wait) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      open = false;
      break;
    }
    raw.write(buffer, n);
    partial.append(buffer, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = partial.find('\n')) != std::string::npos) {
      lines << msNow() << ' ' << partial.substr(0, eol) << '\n';
      started = true;
      partial.erase(0, eol + 1);
    }
  }
  // Ended but not reaped yet: the kernel still answers for its totals.
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  const double wallMs = msNow();
  const std::string io = Slurp("/proc/" + std::to_string(pid) + "/io");
  const long long syscalls = Field(io, "syscr: ") + Field(io, "syscw: ");
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  std::ofstream result(prefix + ".result");
  result << "exit=" << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << '\n'
         << "wall_ms=" << wallMs << '\n'
         << "cpu_ms=" << ms(usage.ru_utime) + ms(usage.ru_stime) << '\n'
         << "cpu_ns_sampled=" << last.CpuNs << '\n'
         << "nvcsw=" << usage.ru_nvcsw << '\n'
         << "nivcsw=" << usage.ru_nivcsw << '\n'
         << "syscalls_rw=" << syscalls << '\n'
         << "maxrss_kb=" << usage.ru_maxrss << '\n'
         << "private_kb_first=" << privateFirst << '\n'
         << "private_kb_last=" << privateLast << '\n'
         << "private_kb_max=" << privateMax << '\n'
         << "private_dirty_kb_max=" << dirtyMax << '\n';
  return 0;
}
