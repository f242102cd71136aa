// The transposition table's slot layout, match test and replacement policy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "book/setup.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

TtBucket& BucketOfCurrentPosition() { return CurrentTtBucket(); }

// The index (0, 1, 2) of the bucket's slot that the probe of the current position found, -1
// when it found none: the first slot whose words are those of the probe's copy.
int ProbedSlotIndex() {
  const TtSlot* found = ProbeTranspositionTable();
  if (found == nullptr) return -1;
  const TtBucket& bucket = BucketOfCurrentPosition();
  for (int i = 0; i < 3; ++i) {
    const TtSlot& s = bucket.slot[i];
    if (s.keyAndMove == found->keyAndMove && s.keyHigh == found->keyHigh && s.info == found->info) return i;
  }
  return -2;
}

// A slot for another position of the same bucket: same index bits, different high word.
TtSlot Foreign(unsigned depth, unsigned bound, unsigned generation) {
  TtSlot s;
  s.keyAndMove = (static_cast<uint32_t>(Pos.hashKey) & 0xFFFF0000u) ^ 0x12300000u;
  s.info = (8190u << 18) | (generation << 9) | (bound << 7) | depth;
  s.keyHigh = (static_cast<uint32_t>(Pos.hashKey >> 32) ^ 0xABCDu) ^ s.keyAndMove ^ s.info;
  return s;
}

class TranspositionTableTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetupPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false)); }
  const Move a = BuildMove(A1, A2, Quiet);
  const Move b = BuildMove(H1, H2, Quiet);
};

TEST_F(TranspositionTableTest, SlotLayoutRoundTrips) {
  StoreSearchResult(a, -8100 + 3, 17, BoundUpper);
  const TtSlot* slot = ProbeTranspositionTable();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(ProbedSlotIndex(), 0);
  EXPECT_EQ(SlotMove(*slot), a);
  EXPECT_EQ(SlotDepth(*slot), 17u);
  EXPECT_EQ(SlotBound(*slot), BoundUpper);
  EXPECT_EQ(SlotGeneration(*slot), 1u);
  EXPECT_EQ(SlotScore(*slot), -8097);  // a mate score is kept as stored, whatever the ply
  EXPECT_EQ(slot->keyAndMove >> 16, static_cast<uint32_t>(Pos.hashKey) >> 16);
  EXPECT_EQ(SlotKeyHigh(*slot), static_cast<uint32_t>(Pos.hashKey >> 32));
  // The other side to move uses the other half of the table.
  Pos.sideToMove ^= 1;
  EXPECT_EQ(ProbeTranspositionTable(), nullptr);
  Pos.sideToMove ^= 1;
}

TEST_F(TranspositionTableTest, ClearedSlotReadsAsEmpty) {
  const TtSlot& s = BucketOfCurrentPosition().slot[0];
  EXPECT_EQ(SlotMove(s), 0);
  EXPECT_EQ(SlotDepth(s), 0u);
  EXPECT_EQ(SlotBound(s), BoundExact);
  EXPECT_EQ(SlotGeneration(s), 0u);
  EXPECT_EQ(SlotScore(s), -8190);
}

TEST_F(TranspositionTableTest, FirstStoreIntoAnEmptyBucketTakesSlotZero) {
  TtBucket& bucket = BucketOfCurrentPosition();
  bucket.slot[0] = Foreign(0, BoundExact, 0);  // never-written slot of another key: priority 1
  const TtSlot old = bucket.slot[0];
  StoreSearchResult(a, 5, 0, BoundUpper);
  EXPECT_EQ(SlotMove(bucket.slot[0]), a);
  EXPECT_EQ(bucket.slot[1].keyHigh, old.keyHigh);
}

TEST_F(TranspositionTableTest, DeeperSlotZeroOfThePositionKeepsItsResult) {
  StoreSearchResult(a, 10, 8, BoundLower);
  StoreSearchResult(b, 20, 7, BoundExact);  // shallower: dropped even though exact
  EXPECT_EQ(SlotMove(*ProbeTranspositionTable()), a);
  StoreSearchResult(b, 20, 8, BoundExact);  // same depth, better bound: replaces
  EXPECT_EQ(SlotMove(*ProbeTranspositionTable()), b);
  StoreSearchResult(a, 30, 8, BoundUpper);  // same depth, worse bound: dropped
  EXPECT_EQ(SlotMove(*ProbeTranspositionTable()), b);
  EXPECT_EQ(SlotMove(BucketOfCurrentPosition().slot[1]), 0);  // slots 1 and 2 untouched
}

TEST_F(TranspositionTableTest, ReplacementPriorityOfOtherPositions) {
  TtBucket& bucket = BucketOfCurrentPosition();
  // Slot 0 deep and current: priority 3 + 1 - 1 - 9 < 0; slot 1 shallow: 3 + 1 - 1 - 2 > 0.
  bucket.slot[0] = Foreign(9, BoundExact, 1);
  bucket.slot[1] = Foreign(2, BoundExact, 1);
  StoreSearchResult(a, 1, 3, BoundExact);
  EXPECT_EQ(ProbedSlotIndex(), 1);
  // Both deep: the result goes to slot 2 whatever it holds.
  bucket.slot[1] = Foreign(9, BoundExact, 1);
  StoreSearchResult(b, 1, 3, BoundExact);
  EXPECT_EQ(ProbedSlotIndex(), 2);
  // Equal priority (0): only a better bound replaces.
  ClearTranspositionTable();
  ASSERT_EQ(&BucketOfCurrentPosition(), &bucket);  // live again, and empty
  bucket.slot[0] = Foreign(3, BoundUpper, 1);      // 3 + 1 - 1 - 3 = 0
  StoreSearchResult(a, 1, 3, BoundExact);
  EXPECT_EQ(ProbedSlotIndex(), 0);
}

TEST_F(TranspositionTableTest, TwoSlotsOfOnePositionAndTheLowerOneWins) {
  TtBucket& bucket = BucketOfCurrentPosition();
  bucket.slot[0] = Foreign(0, BoundExact, 0);
  bucket.slot[1] = Foreign(9, BoundExact, 1);
  StoreSearchResult(a, 1, 5, BoundExact);  // slot 0 has priority 6: lands there, old slot 0 to slot 1
  bucket.slot[2] = bucket.slot[0];
  StoreSearchResult(b, 2, 1, BoundExact);  // slot 0 matches, shallower: dropped
  // Put the position into slot 1 as well, then store while slot 0 holds another position.
  bucket.slot[1] = bucket.slot[0];
  bucket.slot[0] = Foreign(0, BoundExact, 0);
  StoreSearchResult(b, 3, 2, BoundExact);
  EXPECT_EQ(SlotMove(bucket.slot[0]), b);
  EXPECT_EQ(SlotMove(bucket.slot[2]), a);
  EXPECT_EQ(ProbedSlotIndex(), 0);
}

TEST_F(TranspositionTableTest, BookMovesAndTheirDisplacement) {
  EXPECT_EQ(ProbeTranspositionTable(), nullptr);  // after a clear, no book move anywhere
  StoreSearchResult(a, 77, 6, BoundLower);
  StoreBookMove(b);
  const TtSlot* slot = ProbeTranspositionTable();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(SlotMove(*slot), b);
  EXPECT_EQ(SlotGeneration(*slot), 0u);  // a book move now
  EXPECT_EQ(SlotDepth(*slot), 6u);       // the search result's other bits stay
  EXPECT_EQ(SlotBound(*slot), BoundLower);
  EXPECT_EQ(SlotScore(*slot), 77);

  ClearTranspositionTable();
  StoreBookMove(b);
  EXPECT_EQ(SlotDepth(*ProbeTranspositionTable()), 0u);
  StoreSearchResult(a, 0, 1, BoundUpper);  // depth 1 beats the book slot's depth 0
  slot = ProbeTranspositionTable();
  EXPECT_EQ(SlotMove(*slot), a);
  EXPECT_EQ(SlotGeneration(*slot), 1u);
}

// A slot read while another thread writes it can hold words of two stores. Every mix of the
// words of two stores, for two positions whose keys share the low word (so that the low key bits
// agree whatever the mix), matches neither position.
TEST_F(TranspositionTableTest, ASlotMixingTwoStoresMatchesNoPosition) {
  const HashKey keyA = Pos.hashKey;
  const HashKey keyB = keyA ^ 0x5A5A5A5A00000000ull;
  TtBucket& bucket = BucketOfCurrentPosition();
  StoreSearchResult(a, 120, 7, BoundExact);
  const TtSlot storeA = bucket.slot[0];
  ClearTranspositionTable();
  Pos.hashKey = keyB;
  ASSERT_EQ(&BucketOfCurrentPosition(), &bucket);
  StoreSearchResult(b, -45, 3, BoundLower);
  const TtSlot storeB = bucket.slot[0];
  for (int mix = 1; mix < 7; ++mix) {  // bit i set: word i from B's store
    SCOPED_TRACE(mix);
    bucket.slot[0] = TtSlot{(mix & 1) ? storeB.keyAndMove : storeA.keyAndMove,
                            (mix & 2) ? storeB.keyHigh : storeA.keyHigh, (mix & 4) ? storeB.info : storeA.info};
    bucket.slot[1] = bucket.slot[2] = TtSlot{};
    for (const HashKey key : {keyA, keyB}) {
      Pos.hashKey = key;
      EXPECT_EQ(ProbeTranspositionTable(), nullptr);
    }
  }
  bucket.slot[0] = storeA;
  Pos.hashKey = keyA;
  ASSERT_NE(ProbeTranspositionTable(), nullptr);
  EXPECT_EQ(SlotMove(*ProbeTranspositionTable()), a);
}

// A clear only moves the epoch on: the old slots stay in memory, yet neither a probe nor a
// store sees them, and a full zeroing happens only when the epoch counter wraps.
TEST_F(TranspositionTableTest, AClearHidesEverySlotOfAnEarlierEpoch) {
  TtBucket& bucket = BucketOfCurrentPosition();
  bucket.slot[1] = Foreign(9, BoundExact, 1);
  bucket.slot[2] = Foreign(9, BoundExact, 1);
  StoreSearchResult(a, 1, 3, BoundExact);
  TtBucket& other = TranspositionTable[12345];
  other.epoch = TtEpoch;
  other.slot[0] = Foreign(4, BoundLower, 1);

  ClearTranspositionTable();
  EXPECT_EQ(SlotKeyHigh(bucket.slot[0]), static_cast<uint32_t>(Pos.hashKey >> 32));  // still in memory
  EXPECT_EQ(ProbeTranspositionTable(), nullptr);
  // A probe writes nothing (the search threads' probes stay reads); the first store empties
  // the bucket, goes to slot 0 and leaves slots 1 and 2 empty.
  EXPECT_EQ(SlotKeyHigh(bucket.slot[0]), static_cast<uint32_t>(Pos.hashKey >> 32));
  StoreSearchResult(b, 1, 1, BoundUpper);
  EXPECT_EQ(SlotMove(bucket.slot[0]), b);
  EXPECT_EQ(bucket.slot[1].keyHigh, 0u);
  for (const TtSlot& slot : {bucket.slot[1], bucket.slot[2]}) EXPECT_EQ(slot.info, 0u);

  // The epoch counter wraps: the whole table is zeroed, so that no bucket left from the epoch
  // that shares the new number can come back.
  TtEpoch = UINT32_MAX;
  other.epoch = 1;
  ClearTranspositionTable();
  EXPECT_EQ(TtEpoch, 1u);
  EXPECT_EQ(other.epoch, 0u);
  EXPECT_EQ(other.slot[0].keyHigh, 0u);
  EXPECT_EQ(ProbeTranspositionTable(), nullptr);
}

// The index of the fixed-size table that the default size must keep: the side picks the half,
// bits 0-19 of the key the bucket in it.
TEST(TableSize, TheDefaultTableIndexesAsTheFixedTableDid) {
  ASSERT_EQ(TranspositionTableMegabytes(), DefaultTtMegabytes);
  ASSERT_EQ(TtBucketCount, 1u << 21);
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const HashKey key = random();
    for (int side = 0; side < 2; ++side) {
      const size_t fixedIndex = (static_cast<size_t>(side) << 20) | (key & 0xFFFFF);
      ASSERT_EQ(&TtBucketOf(key, side), &TranspositionTable[fixedIndex]) << std::hex << key << " side " << side;
    }
  }
}

// Resizes the table for a test and gives the default table back afterwards, as every other test
// of the program expects it.
class TableSizeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetupPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false)); }
  void TearDown() override {
    EXPECT_TRUE(ResizeTranspositionTable(DefaultTtMegabytes));
    EXPECT_EQ(TtBucketCount, DefaultTtBucketCount);
    ASSERT_TRUE(SetupPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false));
  }
  // Stores a result for the key (side to move as the fixture's position) and returns its slot.
  static const TtSlot* StoreFor(HashKey key, Move move) {
    Pos.hashKey = key;
    return StoreSearchResult(move, 5, 3, BoundExact);
  }
  static const TtSlot* ProbeFor(HashKey key) {
    Pos.hashKey = key;
    return ProbeTranspositionTable();
  }
  const Move a = BuildMove(A1, A2, Quiet);
};

TEST_F(TableSizeTest, EverySizeSpreadsTheKeysOverBothHalvesAndKeepsWhatIsStored) {
  std::mt19937_64 random(11);
  for (const uint32_t megabytes : {1u, 3u, 81u, 80u, 200u}) {
    SCOPED_TRACE(megabytes);
    const HashKey before = random();
    ASSERT_NE(StoreFor(before, a), nullptr);
    ASSERT_TRUE(ResizeTranspositionTable(megabytes));
    EXPECT_EQ(TranspositionTableMegabytes(), megabytes);
    EXPECT_EQ(TtBucketCount, static_cast<uint32_t>((uint64_t{megabytes} << 20) / sizeof(TtBucket)) & ~1u);
    EXPECT_EQ(TtHalfBuckets * 2, TtBucketCount);
    EXPECT_EQ(ProbeFor(before), nullptr) << "the new table is not empty";
    // Each side's keys land in its own half and reach both of its ends.
    for (int side = 0; side < 2; ++side) {
      size_t lowest = SIZE_MAX, highest = 0;
      for (int i = 0; i < 200000; ++i) {
        const size_t index = static_cast<size_t>(&TtBucketOf(random(), side) - TranspositionTable);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
      }
      const size_t start = side * size_t{TtHalfBuckets}, last = start + TtHalfBuckets - 1;
      EXPECT_GE(lowest, start);
      EXPECT_LE(highest, last);
      EXPECT_LT(lowest - start, TtHalfBuckets / 100 + 2);
      EXPECT_LT(last - highest, TtHalfBuckets / 100 + 2);
    }
    // Results stored are found again (a few thousand keys, far fewer than the buckets).
    std::vector<HashKey> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back(random());
    for (const HashKey key : keys) StoreFor(key, a);
    int found = 0;
    for (const HashKey key : keys) found += ProbeFor(key) != nullptr;
    EXPECT_GT(found, 2900);
  }
}

// In a table whose index is not bits 0-19 of the key, two keys of one bucket may differ in the
// stored bits 16-19: the slot must tell them apart.
TEST_F(TableSizeTest, KeysOfOneBucketThatDifferInBits16To19AreTwoPositions) {
  ASSERT_TRUE(ResizeTranspositionTable(1));
  // Bits 0-19 lead the index's fraction, so 0x0FFFF and 0x10000 there are neighbours, most likely
  // of one bucket, though they differ in bit 16.
  const HashKey first = 0x12345678ABC0FFFFull;
  const TtBucket* bucket = &TtBucketOf(first, Pos.sideToMove);
  HashKey second = 0;
  for (uint32_t low = 0; low < (1u << 20) && second == 0; ++low) {
    const HashKey candidate = (first & ~0xFFFFFull) | low;
    if (&TtBucketOf(candidate, Pos.sideToMove) == bucket && ((candidate ^ first) & 0xF0000) != 0) second = candidate;
  }
  ASSERT_NE(second, 0u) << "no second key of the bucket";
  ASSERT_NE(StoreFor(first, a), nullptr);
  EXPECT_EQ(ProbeFor(second), nullptr);
  ASSERT_NE(ProbeFor(first), nullptr);
  EXPECT_EQ(SlotMove(*ProbeFor(first)), a);
}

TEST_F(TableSizeTest, ARefusedSizeKeepsTheTableAndItsSlots) {
  ASSERT_TRUE(ResizeTranspositionTable(0));  // below the least size: 1 MB
  EXPECT_EQ(TranspositionTableMegabytes(), 1u);
  const TtBucket* const table = TranspositionTable;
  const HashKey key = 0x0123456789ABCDEFull;
  ASSERT_NE(StoreFor(key, a), nullptr);
  const uint64_t memoryMegabytes =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) >> 20;
  if (memoryMegabytes >= MaxTtMegabytes) GTEST_SKIP() << "the machine's memory holds the largest table";
  EXPECT_FALSE(ResizeTranspositionTable(UINT32_MAX));  // taken as MaxTtMegabytes: more than the machine has
  EXPECT_EQ(TranspositionTableMegabytes(), 1u);
  EXPECT_EQ(TranspositionTable, table);
  ASSERT_NE(ProbeFor(key), nullptr);
  EXPECT_EQ(SlotMove(*ProbeFor(key)), a);
}

// Hashfull counts the search results of the live epoch in the first 1000 buckets, in permille.
TEST_F(TableSizeTest, HashfullCountsTheLiveSearchResultsOfTheFirstBuckets) {
  for (const uint32_t megabytes : {DefaultTtMegabytes, 1u}) {
    SCOPED_TRACE(megabytes);
    ASSERT_TRUE(ResizeTranspositionTable(megabytes));
    EXPECT_EQ(TranspositionTableHashfull(), 0);
    TtSlot result = Foreign(4, BoundExact, 1);
    TtSlot book = Foreign(0, BoundExact, 0);
    book.keyAndMove |= a;
    for (uint32_t i = 0; i < 1000; ++i) {
      TtBucket& bucket = TranspositionTable[i];
      bucket.epoch = TtEpoch;
      bucket.slot[0] = result;
      bucket.slot[1] = i % 2 == 0 ? result : book;  // book moves are no search results
    }
    TranspositionTable[1000].epoch = TtEpoch;  // beyond the sample
    TranspositionTable[1000].slot[2] = result;
    EXPECT_EQ(TranspositionTableHashfull(), 500);
    TranspositionTable[7].epoch = TtEpoch - 1;  // a bucket of an earlier epoch reads as empty
    EXPECT_EQ(TranspositionTableHashfull(), 499);
    ClearTranspositionTable();
    EXPECT_EQ(TranspositionTableHashfull(), 0);
  }
}

// A quiescence node evaluates while its table bucket loads. When the slot ends the node, the
// evaluation's pawn-cache entry must not be written: a cached pawn score keeps the material band
// it was computed in, so an extra write would change later evaluations and the tree.
TEST(QuiescenceTable, ANodeTheSlotEndsLeavesThePawnCacheAlone) {
  const auto pawnEntryPending = [] {
    PawnCacheWrite write;
    PawnStructureScore(write);
    return write.pending;
  };
  ASSERT_TRUE(SetupPosition("4k3/pp3ppp/8/3p4/3P4/8/PP3PPP/4K3 w - -", false));
  PlyFrames[0].moveListEnd = RootMoveList;
  StoreSearchResult(0, 37, 0, BoundExact);
  EXPECT_EQ(Quiesce(0, 1, -500, 500), 37);
  EXPECT_TRUE(pawnEntryPending()) << "the node the table ended wrote the pawn cache";

  ClearTranspositionTable();
  const int score = Quiesce(0, 1, -500, 500);
  EXPECT_EQ(score, Evaluate()) << "a quiet position stands pat";
  EXPECT_FALSE(pawnEntryPending()) << "the node that stood pat stored its pawn score";
}

}  // namespace
