#include "lz/lz_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <cstring>
#include <string>
#include <vector>

#include "lz/lz_buffers.h"
#include "lz/lz_bytes.h"
#include "lz/lz_encode.h"
#include "platform/exceptions.h"
#include "tests/lz/lz_test_support.h"

namespace {

// Runs the engine the way an archive run prepares it, feeding the stream in chunks of the given
// size and recording every write.
struct DecodeRun {
  Bytes Output;
  std::vector<int> Writes;
};

DecodeRun Decode(const Bytes& stream, std::size_t chunk) {
  LZBuffers buffers;
  DecodeRun run;
  std::size_t taken = 0;
  LZEngine engine;
  buffers.Prime(engine);
  engine.Reader = [&](std::uint8_t* buffer) {
    const std::size_t n = std::min(chunk, stream.size() - taken);
    if (n > 0) std::memcpy(buffer, stream.data() + taken, n);
    taken += n;
    return static_cast<int>(n);
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) {
    run.Writes.push_back(count);
    run.Output.insert(run.Output.end(), buffer, buffer + count);
  };
  LZDecode(engine);
  return run;
}

Bytes Literals(std::size_t count, std::uint8_t first) {
  Bytes stream;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 0) stream.push_back(count - i >= 8 ? 0xFF : static_cast<std::uint8_t>((1u << (count - i)) - 1));
    stream.push_back(static_cast<std::uint8_t>(first + i));
  }
  return stream;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Sequence(std::uint8_t first, std::size_t count) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

struct StreamCase {
  const char* Name;
  Bytes Stream;
  Bytes Expected;
};

// Output indexes 16, 17, 18, 19, 20 sit at ring positions 4094, 4095, 0, 1, 2.
Bytes RingWrapStream() {
  Bytes stream = Literals(16, 1);
  stream.push_back(0x1F);  // five literals, then a reference
  for (std::uint8_t v = 17; v <= 21; ++v) stream.push_back(v);
  stream.push_back(0xFE);
  stream.push_back(0xF2);  // position 4094, length 5
  return stream;
}

const StreamCase kStreamCases[] = {
    {"Empty", {}, {}},
    {"SingleFlagByte", {0x00}, {}},
    {"EightLiterals", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"ReferenceRepeatsItsOwnOutput", {0x01, 0x41, 0xEE, 0xFF}, Bytes(19, 0x41)},
    {"ReferenceBeforeAnyOutputReadsZeros", {0x00, 0x00, 0x00}, {0, 0, 0}},
    {"UnreachedPositionsReadZero", {0x01, 'A', 0x00, 0x10}, {'A', 0, 0, 0}},
    {"ReferenceAcrossRingEnd", RingWrapStream(), Concat(Sequence(1, 21), Sequence(17, 5))},
    {"CutAfterReferenceFirstByte", {0x01, 'A', 0x00}, {'A'}},
    {"CutAfterFlagByte", Concat(Literals(8, 'a'), {0x00}), Sequence('a', 8)},
    {"CutAfterLiteralsOfShortGroup", {0x03, 'x', 'y'}, {'x', 'y'}},
};

class LZDecodeStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LZDecodeStream, ExpandsTheSameWhateverTheInputBlocks) {
  const StreamCase& c = GetParam();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{kLZBlockSize}}) {
    SCOPED_TRACE("input blocks of " + std::to_string(chunk));
    const DecodeRun run = Decode(c.Stream, chunk);
    EXPECT_EQ(run.Output, c.Expected);
    ASSERT_FALSE(run.Writes.empty());
    EXPECT_EQ(run.Writes.back(), static_cast<int>(c.Expected.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, LZDecodeStream, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct BlockCase {
  std::size_t OutputSize;
  std::vector<int> Writes;
};

class LZDecodeBlocks : public ::testing::TestWithParam<BlockCase> {};

// Literal-only streams of these sizes also span two input blocks.
TEST_P(LZDecodeBlocks, WritesFullBlocksThenTheRestEvenWhenEmpty) {
  const BlockCase& c = GetParam();
  const DecodeRun run = Decode(Literals(c.OutputSize, 0), kLZBlockSize);
  EXPECT_EQ(run.Writes, c.Writes);
  EXPECT_EQ(run.Output, Sequence(0, c.OutputSize));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LZDecodeBlocks,
                         ::testing::Values(BlockCase{31999, {31999}}, BlockCase{32000, {32000, 0}},
                                           BlockCase{32001, {32000, 1}}, BlockCase{64000, {32000, 32000, 0}}));

// A group of eight longest references that would end exactly on the output block's edge is the
// last one the unchecked path may not take: it would leave a full block unwritten, and the next
// byte would land behind it.
TEST(LZDecode, LongestGroupEndingOnTheOutputBlockEdgeFlushesTheBlock) {
  constexpr std::size_t kBefore = kLZBlockSize - 8 * kLZMaxMatch;
  Bytes stream = Literals(kBefore, 0);
  // Each reference repeats the last kLZMaxMatch bytes before the group, whose ring position is
  // that of output index kBefore - kLZMaxMatch.
  const unsigned position = (kLZRingStart + kBefore - kLZMaxMatch) & (kLZRingSize - 1);
  stream.push_back(0x00);
  for (int i = 0; i < 8; ++i) {
    stream.push_back(static_cast<std::uint8_t>(position & 0xFFu));
    stream.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0u) | (kLZMaxMatch - kLZMinMatch)));
  }
  stream.insert(stream.end(), {0x01, 'Z'});
  Bytes expected = Sequence(0, kBefore);
  for (int i = 0; i < 8; ++i) {
    const Bytes repeated = Sequence(static_cast<std::uint8_t>(kBefore - kLZMaxMatch), kLZMaxMatch);
    expected.insert(expected.end(), repeated.begin(), repeated.end());
  }
  expected.push_back('Z');
  const DecodeRun run = Decode(stream, kLZBlockSize);
  EXPECT_EQ(run.Writes, (std::vector<int>{kLZBlockSize, 1}));
  EXPECT_EQ(run.Output, expected);
}

// Groups that straddle an input block's end are decoded with every check, the others without.
TEST(LZDecode, LongStreamExpandsTheSameInAnyInputBlocks) {
  const Bytes data = IntelHexLikeBytes(100000, 4);
  const Bytes stream = LZCompressBytes(data);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{17}, std::size_t{999}, std::size_t{kLZBlockSize}}) {
    SCOPED_TRACE("input blocks of " + std::to_string(chunk));
    const DecodeRun run = Decode(stream, chunk);
    EXPECT_EQ(run.Output, data);
    EXPECT_EQ(run.Writes, (std::vector<int>{32000, 32000, 32000, 4000}));
  }
}

TEST(LZDecode, BlockReaderErrorsPassThrough) {
  LZBuffers buffers;
  LZEngine engine;
  buffers.Prime(engine);
  int writes = 0;
  engine.Reader = [](std::uint8_t*) -> int { throw std::runtime_error("disk gone"); };
  engine.Writer = [&](const std::uint8_t*, int) { ++writes; };
  EXPECT_THROW(LZDecode(engine), std::runtime_error);
  EXPECT_EQ(writes, 0);
}

TEST(LZDecode, RingContentsShowThroughReferencesToUnreachedPositions) {
  Bytes ring(kLZRingSize);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Position 4094, length 5, before any output.
  const Bytes out = LZDecodeBytes(Bytes{0x00, 0xFE, 0xF2}, ring);
  EXPECT_EQ(out, (Bytes{ring[4094], ring[4095], ring[0], ring[1], ring[2]}));
}

// One engine and one set of blocks over two streams, as the packer and the member check reuse
// them: the second stream starts on a zeroed ring and a fresh input block whatever the first left.
Bytes ExpandOnce(LZBuffers& buffers, LZEngine& engine, const Bytes& stream, std::span<const std::uint8_t> ring) {
  Bytes out;
  bool given = false;
  buffers.Prime(engine, ring);
  engine.Reader = [&](std::uint8_t* buffer) {
    if (given) return 0;
    given = true;
    std::memcpy(buffer, stream.data(), stream.size());
    return static_cast<int>(stream.size());
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) { out.insert(out.end(), buffer, buffer + count); };
  LZDecode(engine);
  return out;
}

TEST(LZBuffers, PrimingReadiesUsedBlocksForTheNextStream) {
  // Flag bytes of references only: every byte of output comes out of the ring.
  const Bytes stream = {0x00, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0x00, 0x0F, 0x00, 0x00, 0xF0};
  const Bytes garbage(kLZRingSize, 0xA5);
  ASSERT_NE(LZDecodeBytes(stream), LZDecodeBytes(stream, garbage));
  LZBuffers buffers;
  LZEngine engine;
  EXPECT_EQ(ExpandOnce(buffers, engine, stream, garbage), LZDecodeBytes(stream, garbage));
  EXPECT_EQ(ExpandOnce(buffers, engine, stream, {}), LZDecodeBytes(stream));
  EXPECT_EQ(ExpandOnce(buffers, engine, stream, {}), LZDecodeBytes(stream));
  // A ring that is not whole is refused before anything runs.
  EXPECT_THROW(buffers.Prime(engine, Bytes(kLZRingSize - 1, 0)), ERangeError);
}

}  // namespace
