// Speed and size of the LZ engine and compressor on firmware-sized Intel HEX text, each next to a
// yardstick measured in the same run: the decoder against a plain memcpy, the compressor against a
// plain greedy encoder of the same format.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lz/lz_buffers.h"
#include "lz/lz_decode.h"
#include "lz/lz_encode.h"
#include "tests/support/sample_hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// About 450 KB of Intel HEX: 16-byte records of code-like bytes, erased stretches and repeats.
const Bytes& Firmware() {
  // Built once, on the first call, from a fixed seed, so each run of a build measures the same
  // text. The size is tested before each record, so the text ends with the record that reaches
  // 460,800 bytes.
  static const Bytes text = [] {
    std::mt19937 rng(1997);
    Bytes out;
    Bytes recent;
    unsigned address = 0;
    while (out.size() < 450 * 1024) {
      std::uint8_t data[16];
      // Kind 0 makes an erased record, and kinds 1 to 3 copy from the last 256 bytes of recent,
      // where the largest offset, 199 + 15 = 214, stays in range. Until recent holds more than 256
      // bytes, those kinds draw fresh bytes like the rest.
      const unsigned kind = rng() % 10;
      for (int i = 0; i < 16; ++i) {
        if (kind == 0) data[i] = 0xFF;
        else if (kind < 4 && recent.size() > 256) data[i] = recent[recent.size() - 256 + (rng() % 200) + i];
        else data[i] = static_cast<std::uint8_t>(rng() % 64 + (rng() % 4 == 0 ? 0x80 : 0));
      }
      recent.insert(recent.end(), data, data + 16);
      const std::string line =
          IntelHexRecord(static_cast<std::uint16_t>(address), 0x00, Bytes(data, data + 16)) + "\r\n";
      out.insert(out.end(), line.begin(), line.end());
      address = (address + 16) & 0xFFFF;
    }
    return out;
  }();
  return text;
}

// The yardstick: at every position the longest match within the last 4078 bytes (exhaustive
// hash chains), taken if it has 3 bytes or more, else a literal.
Bytes GreedyEncode(const Bytes& data) {
  constexpr std::size_t kWindow = kLZRingSize - kLZMaxMatch;
  // head holds the newest position for each hash and prev links a position to the one before it
  // with the same hash; -1 ends a chain.
  std::vector<long long> head(1 << 16, -1), prev(data.size(), -1);
  // The bytes 41 42 43 (hex) give 4100 ^ 420 ^ 43 = 4563. Different triples can share a hash, so
  // the search below compares the bytes themselves.
  auto hash = [&](std::size_t i) { return (data[i] << 8 ^ data[i + 1] << 4 ^ data[i + 2]) & 0xFFFF; };
  auto insert = [&](std::size_t i) {
    // The last two positions have no three bytes to hash; without this test hash would read past
    // the end.
    if (i + 3 > data.size()) return;
    const unsigned h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<long long>(i);
  };
  Bytes out;
  std::size_t flagPos = 0;
  // Starting at 8 makes the first item open a flag byte. flagPos is an index, not a pointer,
  // because out may reallocate as it grows.
  unsigned bit = 8;
  auto start = [&] {
    if (bit == 8) {
      flagPos = out.size();
      out.push_back(0);
      bit = 0;
    }
  };
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t bestLen = 0, bestPos = 0;
    if (i + 3 <= data.size()) {
      const std::size_t limit = std::min<std::size_t>(kLZMaxMatch, data.size() - i);
      // A chain runs from newest to oldest, so the first position outside the window ends the
      // search. A match may run past i into the bytes it is itself producing, which encodes
      // repeats such as erased stretches.
      for (long long j = head[hash(i)]; j >= 0 && i - static_cast<std::size_t>(j) <= kWindow; j = prev[j]) {
        std::size_t len = 0;
        while (len < limit && data[j + len] == data[i + len]) ++len;
        // The strict comparison keeps the nearest of equally long matches.
        if (len > bestLen) {
          bestLen = len;
          bestPos = static_cast<std::size_t>(j);
          if (len == limit) break;
        }
      }
    }
    start();
    if (bestLen >= kLZMinMatch) {
      // The stream names an absolute ring slot, not a distance back: data byte n sits in slot
      // kLZRingStart + n, wrapped to the ring size.
      const unsigned position = (kLZRingStart + bestPos) & (kLZRingSize - 1);
      out.push_back(static_cast<std::uint8_t>(position));
      // The high four position bits share this byte with the length less the minimum: slot 0x123
      // with length 5 is written as 0x23, 0x12.
      out.push_back(static_cast<std::uint8_t>(((position >> 8) << 4) | (bestLen - kLZMinMatch)));
      // Every position the match covers is inserted, so a later match can start inside it.
      for (std::size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      // A set flag bit marks a literal; a match leaves its bit at 0.
      out[flagPos] = static_cast<std::uint8_t>(out[flagPos] | (1u << bit));
      out.push_back(data[i]);
      insert(i);
      ++i;
    }
    ++bit;
  }
  return out;
}

// Expands through the engine into a preallocated output, as an archive run does into its file.
std::size_t DecodeInto(const Bytes& stream, Bytes& output) {
  // Static, so the buffers are constructed once and not again for each decode.
  static LZBuffers buffers;
  std::size_t taken = 0, written = 0;
  LZEngine engine;
  buffers.Prime(engine);
  engine.Reader = [&](std::uint8_t* buffer) {
    // Once the stream is used up n is 0, and that return value is how the engine learns of the
    // end.
    const std::size_t n = std::min<std::size_t>(kLZBlockSize, stream.size() - taken);
    std::memcpy(buffer, stream.data() + taken, n);
    taken += n;
    return static_cast<int>(n);
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) {
    // Nothing checks the room here: output must already be at least as long as the decoded data.
    std::memcpy(output.data() + written, buffer, static_cast<std::size_t>(count));
    written += static_cast<std::size_t>(count);
  };
  LZDecode(engine);
  return written;
}

const Bytes& OurStream() {
  static const Bytes stream = LZCompressBytes(Firmware());
  return stream;
}

const Bytes& GreedyStream() {
  static const Bytes stream = GreedyEncode(Firmware());
  return stream;
}

void BM_Decode(benchmark::State& state) {
  Bytes output(Firmware().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeInto(OurStream(), output));
    benchmark::ClobberMemory();
  }
  // Checked after the timed loop, so the comparison costs the measurement nothing; it sees what
  // the last iteration left.
  if (output != Firmware()) state.SkipWithError("decoded output differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Firmware().size()));
}

void BM_Memcpy(benchmark::State& state) {
  Bytes output(Firmware().size());
  for (auto _ : state) {
    std::memcpy(output.data(), Firmware().data(), output.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Firmware().size()));
}

void BM_Compress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LZCompressBytes(Firmware()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Firmware().size()));
  state.counters["ratio"] = static_cast<double>(OurStream().size()) / static_cast<double>(Firmware().size());
}

void BM_GreedyCompress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GreedyEncode(Firmware()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Firmware().size()));
  state.counters["ratio"] = static_cast<double>(GreedyStream().size()) / static_cast<double>(Firmware().size());
}

BENCHMARK(BM_Decode);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyCompress)->Unit(benchmark::kMillisecond);

// Keeps the seconds per byte of each benchmark for the comparison at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows, such as the mean over repetitions, are passed over; with repetitions the
      // last one stays in the map.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The adjusted time is per iteration in the benchmark's own unit, so 50 ms is divided by
        // 1000 to give 0.05 s.
        SecondsPerRun[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> SecondsPerRun;
};

double MBps(const RecordingReporter& r, const std::string& name) {
  const auto it = r.SecondsPerRun.find(name);
  // A benchmark that did not run, for instance because a filter left it out, counts as 0; main
  // tests for that before dividing by a yardstick.
  return it == r.SecondsPerRun.end() ? 0 : static_cast<double>(Firmware().size()) / it->second / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken its own flags out of argv, so whatever is left is refused.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double size = static_cast<double>(Firmware().size());
  const double decode = MBps(reporter, "BM_Decode"), copy = MBps(reporter, "BM_Memcpy");
  const double ours = MBps(reporter, "BM_Compress"), greedy = MBps(reporter, "BM_GreedyCompress");
  std::printf("\nInput: %.0f bytes of Intel HEX text\n", size);
  std::printf("Decode  %8.1f MB/s   memcpy %8.1f MB/s   decode/memcpy speed %.4f\n", decode, copy,
              copy > 0 ? decode / copy : 0);
  std::printf("Compressor: %zu bytes (%.4f of input), %.1f MB/s\n", OurStream().size(),
              static_cast<double>(OurStream().size()) / size, ours);
  std::printf("Greedy:     %zu bytes (%.4f of input), %.1f MB/s\n", GreedyStream().size(),
              static_cast<double>(GreedyStream().size()) / size, greedy);
  std::printf("Compressor size / greedy size %.4f   compressor speed / greedy speed %.3f\n",
              static_cast<double>(OurStream().size()) / static_cast<double>(GreedyStream().size()),
              greedy > 0 ? ours / greedy : 0);
  return 0;
}
