// The transposition table: buckets of three slots in two halves by side to move, indexed by the
// key (TtBucketOf), with a depth- and generation-based replacement policy. Its size is set
// between searches; the default table is a fixed array, any other size a mapping of its own.
#include <algorithm>
#include <cstring>

#include "search/search.h"
#include "system/system.h"

namespace {

constexpr size_t HugePageBytes = size_t{1} << 21;

// Aligned to 2 MB so that the kernel can back the table with huge pages: every probe is a
// random access into the whole table, and with 4 KB pages nearly each one would also miss the
// TLB (where the system's object files allow that alignment). While a table of another size is
// in use its pages are given back.
alignas(std::min(HugePageBytes, MaxStaticAlignment)) TtBucket DefaultTable[DefaultTtBucketCount];

// The mapping of a table of another size (2 MB aligned, a whole number of 2 MB), or nullptr
// while the default table is in use.
void* MappedTable = nullptr;
size_t MappedBytes = 0;
uint32_t TableMegabytes = DefaultTtMegabytes;
// Whether the current table's pages have been touched since it was made or given back.
bool TableTouched = false;

// Huge-page advice, then every page touched once, so that the kernel's page faults (and its
// zeroing of the whole table) happen here and not inside the first searches, where they took a
// few percent of their time. Leaves the table zeroed: every bucket of epoch 0, so empty.
void AdviseAndTouch(void* table, size_t bytes) {
  // Only advice: where huge pages are not to be had the table works as before.
  AdviseHugePages(table, bytes);
  std::memset(table, 0, bytes);
  TableTouched = true;
}

// Whether bytes fit in the machine's memory. A mapping beyond it can succeed (the kernel
// overcommits) and the touching of its pages then ends the process.
bool FitsInMemory(uint64_t bytes) {
  const uint64_t memory = PhysicalMemoryBytes();
  return memory == 0 || bytes <= memory;
}

}  // namespace

TtBucket* TranspositionTable = DefaultTable;
uint32_t TtBucketCount = DefaultTtBucketCount;
uint32_t TtHalfBuckets = DefaultTtBucketCount / 2;
uint16_t TtGeneration = 1;
uint32_t TtEpoch = 1;

TtBucket& CurrentTtBucket() {
  TtBucket& bucket = TtBucketOf(Pos.hashKey, Pos.sideToMove);
  if (bucket.epoch != TtEpoch) [[unlikely]] {
    bucket.slot[0] = bucket.slot[1] = bucket.slot[2] = TtSlot{};
    bucket.epoch = TtEpoch;
  }
  return bucket;
}

namespace {

// A slot matches when every key bit it stores agrees: bits 16-31 of the low key word and the
// whole high word. (With the default size bits 16-19 are fixed by the bucket index as well, so
// there the test decides as one of bits 20-31 alone would.)
inline bool Matches(const TtSlot& slot) {
  const uint32_t low = static_cast<uint32_t>(Pos.hashKey);
  const uint32_t high = static_cast<uint32_t>(Pos.hashKey >> 32);
  return ((slot.keyAndMove ^ low) & 0xFFFF0000u) == 0 && slot.keyHigh == high;
}

inline void WriteSlot(TtSlot& slot, Move move, int score, unsigned depth, unsigned bound) {
  const uint32_t low = static_cast<uint32_t>(Pos.hashKey);
  slot.keyAndMove = (low & 0xFFFF0000u) | move;
  slot.keyHigh = static_cast<uint32_t>(Pos.hashKey >> 32);
  slot.info =
      (static_cast<uint32_t>(score + 8190) << 18) | (static_cast<uint32_t>(TtGeneration) << 9) | (bound << 7) | depth;
}

// Whether a new result of this depth and bound may replace the slot: newDepth + generation
// distance - stored depth above zero, or zero with a better (lower) bound code.
inline bool Replaces(const TtSlot& slot, unsigned newDepth, unsigned newBound) {
  const int priority = static_cast<int>(newDepth) + TtGeneration - static_cast<int>(SlotGeneration(slot)) -
                       static_cast<int>(SlotDepth(slot));
  return priority > 0 || (priority == 0 && newBound < SlotBound(slot));
}

}  // namespace

void ClearTranspositionTable() {
  const size_t bytes = size_t{TtBucketCount} * sizeof(TtBucket);
  if (!TableTouched) AdviseAndTouch(TranspositionTable, bytes);
  if (++TtEpoch == 0) {
    std::memset(TranspositionTable, 0, bytes);
    TtEpoch = 1;
  }
}

bool ResizeTranspositionTable(uint32_t megabytes) {
  megabytes = std::clamp(megabytes, 1u, MaxTtMegabytes);
  const uint64_t bytes = uint64_t{megabytes} << 20;
  if (!FitsInMemory(bytes)) return false;
  // An even count: the two halves are alike.
  const uint32_t count = static_cast<uint32_t>(bytes / sizeof(TtBucket)) & ~1u;
  if (count == TtBucketCount) {
    // The same table, emptied.
    AdviseAndTouch(TranspositionTable, size_t{count} * sizeof(TtBucket));
  } else {
    TtBucket* table = DefaultTable;
    size_t mappedBytes = 0;
    if (count != DefaultTtBucketCount) {
      mappedBytes = (size_t{count} * sizeof(TtBucket) + HugePageBytes - 1) & ~(HugePageBytes - 1);
      table = static_cast<TtBucket*>(MapAlignedMemory(mappedBytes, HugePageBytes));
      if (table == nullptr) return false;
    }
    // The old table goes: a mapping is unmapped, the default array's pages are given back.
    if (MappedTable != nullptr) {
      UnmapAlignedMemory(MappedTable, MappedBytes);
    } else {
      ReleasePages(DefaultTable, sizeof DefaultTable);
    }
    MappedTable = mappedBytes != 0 ? table : nullptr;
    MappedBytes = mappedBytes;
    TranspositionTable = table;
    TtBucketCount = count;
    TtHalfBuckets = count / 2;
    AdviseAndTouch(table, mappedBytes != 0 ? mappedBytes : sizeof DefaultTable);
  }
  TableMegabytes = megabytes;
  return true;
}

uint32_t TranspositionTableMegabytes() { return TableMegabytes; }

int TranspositionTableHashfull() {
  const uint32_t sampled = std::min(1000u, TtBucketCount);
  int used = 0;
  for (uint32_t i = 0; i < sampled; ++i) {
    const TtBucket& bucket = TranspositionTable[i];
    if (bucket.epoch != TtEpoch) continue;
    for (const TtSlot& slot : bucket.slot) used += !IsBookSlot(slot);
  }
  return used * 1000 / static_cast<int>(3 * sampled);
}

TtSlot* ProbeTranspositionTable() {
  TtBucket& bucket = CurrentTtBucket();
  for (TtSlot& slot : bucket.slot) {
    if (Matches(slot)) return &slot;
  }
  return nullptr;
}

const TtSlot* StoreSearchResult(Move move, int score, unsigned depth, unsigned bound) {
  TtBucket& bucket = CurrentTtBucket();
  TtSlot& slot0 = bucket.slot[0];
  if (Matches(slot0)) {
    if (depth > SlotDepth(slot0) || (depth == SlotDepth(slot0) && bound < SlotBound(slot0))) {
      WriteSlot(slot0, move, score, depth, bound);
      return &slot0;
    }
    return nullptr;
  }
  TtSlot* target = &bucket.slot[2];
  if (Replaces(slot0, depth, bound)) {
    bucket.slot[1] = slot0;
    target = &slot0;
  } else if (Replaces(bucket.slot[1], depth, bound)) {
    target = &bucket.slot[1];
  }
  WriteSlot(*target, move, score, depth, bound);
  return target;
}

void StoreBookMove(Move move) {
  TtSlot& slot0 = CurrentTtBucket().slot[0];
  const uint32_t low = static_cast<uint32_t>(Pos.hashKey);
  slot0.keyAndMove = (low & 0xFFFF0000u) | move;
  slot0.keyHigh = static_cast<uint32_t>(Pos.hashKey >> 32);
  slot0.info &= ~(0x1FFu << 9);
}
