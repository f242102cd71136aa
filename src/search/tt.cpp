// The transposition table: buckets of three slots in two halves by side to move, indexed by the
// key (TtBucketOf), with a depth- and generation-based replacement policy. Its size is set
// between searches; the default table is a fixed array, any other size a mapping of its own.
#include <algorithm>
#include <atomic>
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

namespace {

// The table's words are shared by the search threads: each is read and written whole, as a
// relaxed atomic (a plain load or store on the machine), never as part of a larger access.
inline uint32_t LoadWord(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}
inline void StoreWord(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}
inline TtSlot LoadSlot(const TtSlot& slot) {
  return TtSlot{LoadWord(slot.keyAndMove), LoadWord(slot.keyHigh), LoadWord(slot.info)};
}
inline void StoreSlot(TtSlot& slot, const TtSlot& value) {
  StoreWord(slot.keyAndMove, value.keyAndMove);
  StoreWord(slot.keyHigh, value.keyHigh);
  StoreWord(slot.info, value.info);
}

// The calling thread's copies of the slot its last probe found and of the slot its last store
// wrote.
thread_local TtSlot ProbedSlot;
thread_local TtSlot WrittenSlot;

// A slot matches when every key bit it stores agrees: bits 16-31 of the low key word and the
// whole high word. (With the default size bits 16-19 are fixed by the bucket index as well, so
// there the test decides as one of bits 20-31 alone would.)
inline bool Matches(const TtSlot& slot) {
  const uint32_t low = static_cast<uint32_t>(Pos.hashKey);
  const uint32_t high = static_cast<uint32_t>(Pos.hashKey >> 32);
  return ((slot.keyAndMove ^ low) & 0xFFFF0000u) == 0 && SlotKeyHigh(slot) == high;
}

// The slot's words for the current position with this move and info.
inline TtSlot SlotFor(Move move, uint32_t info) {
  const uint32_t keyAndMove = (static_cast<uint32_t>(Pos.hashKey) & 0xFFFF0000u) | move;
  return TtSlot{keyAndMove, static_cast<uint32_t>(Pos.hashKey >> 32) ^ keyAndMove ^ info, info};
}

inline const TtSlot* WriteSlot(TtSlot& slot, Move move, int score, unsigned depth, unsigned bound) {
  WrittenSlot = SlotFor(move, (static_cast<uint32_t>(score + 8190) << 18) | (static_cast<uint32_t>(TtGeneration) << 9) |
                                  (bound << 7) | depth);
  StoreSlot(slot, WrittenSlot);
  return &WrittenSlot;
}

// Whether a new result of this depth and bound may replace the slot: newDepth + generation
// distance - stored depth above zero, or zero with a better (lower) bound code.
inline bool Replaces(const TtSlot& slot, unsigned newDepth, unsigned newBound) {
  const int priority = static_cast<int>(newDepth) + TtGeneration - static_cast<int>(SlotGeneration(slot)) -
                       static_cast<int>(SlotDepth(slot));
  return priority > 0 || (priority == 0 && newBound < SlotBound(slot));
}

}  // namespace

namespace {

// Empties a bucket of an earlier epoch and gives it the current one. Relaxed: a thread that sees
// the new epoch before the zeroed slots may still find a slot of the earlier epoch, which holds a
// result of the very position its key matches.
[[gnu::noinline]] void RenewBucket(TtBucket& bucket) {
  for (TtSlot& slot : bucket.slot) StoreSlot(slot, TtSlot{});
  StoreWord(bucket.epoch, TtEpoch);
}

inline TtBucket& LiveBucket(HashKey key, int sideToMove) {
  TtBucket& bucket = TtBucketOf(key, sideToMove);
  if (LoadWord(bucket.epoch) != TtEpoch) [[unlikely]]
    RenewBucket(bucket);
  return bucket;
}

}  // namespace

TtBucket& CurrentTtBucket() { return LiveBucket(Pos.hashKey, Pos.sideToMove); }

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
    if (LoadWord(bucket.epoch) != TtEpoch) continue;
    for (const TtSlot& slot : bucket.slot) used += !IsBookSlot(LoadSlot(slot));
  }
  return used * 1000 / static_cast<int>(3 * sampled);
}

const TtSlot* ProbeTranspositionTable() {
  const HashKey key = Pos.hashKey;
  const TtBucket& bucket = TtBucketOf(key, Pos.sideToMove);
  // A bucket of an earlier epoch holds nothing: it is left for a store to empty.
  if (LoadWord(bucket.epoch) != TtEpoch) return nullptr;
  const uint32_t low = static_cast<uint32_t>(key) & 0xFFFF0000u;
  const uint32_t high = static_cast<uint32_t>(key >> 32);
  for (const TtSlot& slot : bucket.slot) {
    const uint32_t keyAndMove = LoadWord(slot.keyAndMove);
    if ((keyAndMove & 0xFFFF0000u) != low) continue;
    const TtSlot copy{keyAndMove, LoadWord(slot.keyHigh), LoadWord(slot.info)};
    if (SlotKeyHigh(copy) == high) {
      ProbedSlot = copy;
      return &ProbedSlot;
    }
  }
  return nullptr;
}

void ClearPositionSlot() {
  TtBucket& bucket = CurrentTtBucket();
  for (TtSlot& slot : bucket.slot) {
    if (Matches(LoadSlot(slot))) {
      StoreSlot(slot, TtSlot{});
      return;
    }
  }
}

const TtSlot* StoreSearchResult(Move move, int score, unsigned depth, unsigned bound) {
  TtBucket& bucket = CurrentTtBucket();
  const TtSlot slot0 = LoadSlot(bucket.slot[0]);
  if (Matches(slot0)) {
    if (depth > SlotDepth(slot0) || (depth == SlotDepth(slot0) && bound < SlotBound(slot0))) {
      return WriteSlot(bucket.slot[0], move, score, depth, bound);
    }
    return nullptr;
  }
  TtSlot* target = &bucket.slot[2];
  if (Replaces(slot0, depth, bound)) {
    StoreSlot(bucket.slot[1], slot0);
    target = &bucket.slot[0];
  } else if (Replaces(LoadSlot(bucket.slot[1]), depth, bound)) {
    target = &bucket.slot[1];
  }
  return WriteSlot(*target, move, score, depth, bound);
}

void StoreBookMove(Move move) {
  TtSlot& slot0 = CurrentTtBucket().slot[0];
  StoreSlot(slot0, SlotFor(move, LoadWord(slot0.info) & ~(0x1FFu << 9)));
}
