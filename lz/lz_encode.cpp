#include "lz/lz_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lz/lz_decode.h"

namespace {

// A decoder's ring slot for input byte i is kLZRingStart + i. A source up to a whole ring behind is
// still intact when it is read: each byte is read before the byte that overwrites its slot is put.
constexpr std::size_t kMaxDistance = kLZRingSize;
constexpr int kHashBits = 15;
// Parsing goes in segments so that the work arrays stay small whatever the input size; a match
// is cut at a segment's end, which costs next to nothing at this length.
constexpr std::size_t kSegment = std::size_t{1} << 16;
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kReferenceBits = 17;

std::uint32_t Hash3(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Finds, for each position, the longest earlier match within the ring's reach. The positions that
// share a 3-byte hash form a binary search tree ordered by the text that follows them, rebuilt at
// every insertion so that the newest position is the root: walking down from the root meets the
// candidates closest in text first, and every visited node gives a match length for free.
class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> data, int maxDepth)
      : Data(data), MaxDepth(std::max(1, maxDepth)), Head(HeadTable()), Slots(SlotsFor(data.size())), Son(2 * Slots, -1) {}

  // The hash heads go back to empty for the next caller: for a short input only those it used, so
  // that compressing a small text costs in proportion to it and not to the table.
  ~MatchFinder() {
    if (Inserted > Head.size() / 4) {
      std::fill(Head.begin(), Head.end(), -1);
    } else {
      for (std::size_t i = 0; i < Inserted; ++i) Head[Hash3(Data.data() + i)] = -1;
    }
  }
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Longest match for position i of at most limit bytes; 0 when shorter than kLZMinMatch. Inserts
  // position i, so calls must come in order for every position.
  int Find(std::size_t i, std::size_t limit, std::size_t& distance) {
    if (i + kLZMinMatch > Data.size()) return 0;
    const std::uint8_t* const cur = Data.data() + i;
    // The tree is ordered on up to kLZMaxMatch bytes whatever the caller's limit.
    const std::size_t treeLimit = std::min<std::size_t>(kLZMaxMatch, Data.size() - i);
    const std::uint32_t h = Hash3(cur);
    Inserted = i + 1;
    long long j = Head[h];
    Head[h] = static_cast<long long>(i);
    long long* smaller = &Son[2 * (i & (Slots - 1))];     // where the next node below i's text goes
    long long* larger = &Son[2 * (i & (Slots - 1)) + 1];  // where the next node above it goes
    std::size_t smallerLen = 0, largerLen = 0;
    std::size_t best = 0;
    for (int depth = MaxDepth;; --depth) {
      if (j < 0 || i - static_cast<std::size_t>(j) > kMaxDistance || depth == 0) {
        *smaller = *larger = -1;
        break;
      }
      long long* const pair = &Son[2 * (static_cast<std::size_t>(j) & (Slots - 1))];
      const std::uint8_t* const cand = Data.data() + j;
      std::size_t len = std::min(smallerLen, largerLen);
      while (len < treeLimit && cand[len] == cur[len]) ++len;
      if (len > best) {
        best = len;
        distance = i - static_cast<std::size_t>(j);
      }
      if (len == treeLimit) {
        // Same text as far as the tree looks: i takes j's place.
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
      if (cand[len] < cur[len]) {
        *smaller = j;
        smaller = &pair[1];
        j = *smaller;
        smallerLen = len;
      } else {
        *larger = j;
        larger = &pair[0];
        j = *larger;
        largerLen = len;
      }
    }
    best = std::min(best, limit);
    return best >= kLZMinMatch ? static_cast<int>(best) : 0;
  }

 private:
  // Twice the reach, so that the oldest position in reach never shares its slot with the new one.
  static constexpr std::size_t kSlots = 2 * kMaxDistance;
  // An input shorter than that needs a slot per position only: the same tree in less memory.
  static std::size_t SlotsFor(std::size_t size) { return std::min(kSlots, std::bit_ceil(std::max<std::size_t>(size, 1))); }
  // One table of hash heads per thread, kept between calls and left empty by each.
  static std::vector<long long>& HeadTable() {
    thread_local std::vector<long long> table(std::size_t{1} << kHashBits, -1);
    return table;
  }

  std::span<const std::uint8_t> Data;
  int MaxDepth;
  std::vector<long long>& Head;
  std::size_t Slots;
  std::size_t Inserted = 0;  // positions 0 to Inserted - 1 may have set a head
  std::vector<long long> Son;  // per slot: the subtrees of smaller and of larger text
};

class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>& out) : Out(out) {}

  void Literal(std::uint8_t byte) {
    StartItem();
    Out[FlagPos] = static_cast<std::uint8_t>(Out[FlagPos] | (1u << Bit));
    Out.push_back(byte);
    ++Bit;
  }

  // A reference to input byte source, length bytes long.
  void Reference(std::size_t source, int length) {
    StartItem();
    const unsigned position = static_cast<unsigned>((kLZRingStart + source) & (kLZRingSize - 1));
    Out.push_back(static_cast<std::uint8_t>(position & 0xFF));
    Out.push_back(static_cast<std::uint8_t>(((position >> 8) << 4) | static_cast<unsigned>(length - kLZMinMatch)));
    ++Bit;
  }

 private:
  // A flag byte opens every group of eight items; none is written ahead of an item.
  void StartItem() {
    if (Bit == 8) {
      FlagPos = Out.size();
      Out.push_back(0);
      Bit = 0;
    }
  }

  std::vector<std::uint8_t>& Out;
  std::size_t FlagPos = 0;
  unsigned Bit = 8;
};

}  // namespace

std::vector<std::uint8_t> LZCompressBytes(std::span<const std::uint8_t> data, const LZEncodeOptions& options) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 16);
  StreamWriter writer(out);
  MatchFinder finder(data, options.MaxDepth);

  const std::size_t segment = std::min(kSegment, data.size());
  std::vector<std::uint8_t> matchLength(segment);
  std::vector<std::uint16_t> matchDistance(segment);
  std::vector<std::uint8_t> choice(segment);
  std::vector<std::uint32_t> cost(segment + 1);

  for (std::size_t start = 0; start < data.size(); start += kSegment) {
    const std::size_t end = std::min(data.size(), start + kSegment);
    const std::size_t count = end - start;
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t distance = 0;
      const std::size_t limit = std::min<std::size_t>(kLZMaxMatch, count - k);
      matchLength[k] = static_cast<std::uint8_t>(finder.Find(start + k, limit, distance));
      matchDistance[k] = static_cast<std::uint16_t>(distance);
    }
    // Cheapest way from every position to the segment's end. Every length from the minimum up to
    // the longest match is a match too, at the same distance.
    cost[count] = 0;
    for (std::size_t k = count; k-- > 0;) {
      std::uint32_t best = kLiteralBits + cost[k + 1];
      std::uint8_t pick = 0;
      for (int len = kLZMinMatch; len <= matchLength[k]; ++len) {
        const std::uint32_t c = kReferenceBits + cost[k + static_cast<std::size_t>(len)];
        if (c <= best) {
          best = c;
          pick = static_cast<std::uint8_t>(len);
        }
      }
      cost[k] = best;
      choice[k] = pick;
    }
    for (std::size_t k = 0; k < count;) {
      if (choice[k] == 0) {
        writer.Literal(data[start + k]);
        ++k;
      } else {
        writer.Reference(start + k - matchDistance[k], choice[k]);
        k += choice[k];
      }
    }
  }
  return out;
}
