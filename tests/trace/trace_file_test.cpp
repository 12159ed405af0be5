// Reading a trace file someone else can name: POSIX only, as it makes FIFOs and limits a child.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "trace/trace_format.h"
#include "tests/support/scratch_directory.h"

namespace {

TraceRecord Step() {
  TraceRecord r;
  r.AtMs = 5;
  r.Kind = TraceKind::Step;
  r.Number = 1;
  return r;
}

// A file someone else can name is read without waiting and within bounds: a FIFO or a device is
// refused for what it is, and a line longer than any record stops the reading. Each read runs in a
// child with an alarm and a memory limit, so a reader that waits or reads without end fails.
TEST(TraceFile, OnlyARegularFileIsReadAndNoLineBeyondARecord) {
  ScratchDirectory scratch("pelmora-trace-file");
  const std::string fifo = (scratch.Path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string endless = (scratch.Path() / "endless").string();
  {
    std::ofstream out(endless, std::ios::binary);
    out << TraceHeaderLine("p") << "\n{\"t\":1,\"k\":\"rx\",\"com\":1,\"d\":\"";
  }
  std::filesystem::resize_file(endless, MaxTraceRecordBytes + 4096);
  const std::string good = (scratch.Path() / "good").string();
  std::ofstream(good, std::ios::binary) << TraceHeaderLine("p") << "\n" << TraceRecordLine(Step()) << "\n";
  struct Case {
    std::string Path;
    std::string Says;  // "" for a trace that reads
  };
  const Case cases[] = {
      {fifo, fifo + ": it is not a regular file (a FIFO)"},
      {"/dev/zero", "/dev/zero: it is not a regular file (a character device)"},
      {scratch.Path().string(), "it is not a regular file (a directory)"},
      {endless, endless + ": line 2 of the trace is longer than " + std::to_string(MaxTraceRecordBytes) + " bytes"},
      {good, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(30);
#ifndef __SANITIZE_ADDRESS__
      // The address sanitizer's shadow needs more address space than any limit would leave; there
      // the alarm alone bounds a reader that reads without end.
      const rlimit memory{512u << 20, 512u << 20};
      ::setrlimit(RLIMIT_AS, &memory);
#endif
      try {
        ReadTraceFile(c.Path);
        ::_exit(c.Says.empty() ? 0 : 1);
      } catch (const TraceError& e) {
        ::_exit(!c.Says.empty() && std::string(e.what()).find(c.Says) != std::string::npos ? 0 : 2);
      } catch (...) {
        ::_exit(3);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
