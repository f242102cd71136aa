// The transposition table under concurrent stores and probes of two threads: a slot read while
// the other thread writes it may mix the words of two writes, and such a slot must never be
// taken for either position.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "book/setup.h"
#include "search/search.h"
#include "threads/watchdog.h"

namespace {

// Two positions of one bucket whose keys share the whole low word: their slots differ only in
// the high key word and the data, so a slot mixing their words matches on its low half.
constexpr HashKey KeyA = 0x1111111100ABCDEFull;
constexpr HashKey KeyB = 0x2222222200ABCDEFull;

// What one thread writes under its key: the i-th store's move and score both encode i, so a
// result mixing two stores (of either key) is seen.
struct Writer {
  HashKey key;
  Move moveBase;  // moves moveBase + 1 ... moveBase + 1000
  int scoreSign;  // scores scoreSign * (1 ... 1000)
};
constexpr Writer WriterA{KeyA, 0x1000, +1};
constexpr Writer WriterB{KeyB, 0x8000, -1};

// Whether a probed slot is one whole store of w's.
bool IsStoreOf(const TtSlot& slot, const Writer& w) {
  const int i = static_cast<int>(SlotMove(slot)) - w.moveBase;
  return i >= 1 && i <= 1000 && SlotScore(slot) == w.scoreSign * i && SlotDepth(slot) == static_cast<unsigned>(i % 50);
}

TEST(TableRace, NoProbeReturnsAMoveOrScoreOfAnotherKey) {
  Watchdog watchdog(60000);
  ASSERT_TRUE(SetupPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false));
  std::atomic<bool> go{false};
  std::atomic<long> wrong{0}, found{0};
  auto run = [&](const Writer& me, const Writer& other) {
    // A board of the thread's own, so that each probes and stores under its key.
    auto board = std::make_unique<BoardState>();
    CopyBoard(*board, MainBoard);
    ThreadBoard = board.get();
    while (!go.load()) std::this_thread::yield();
    for (int round = 0; round < 400000; ++round) {
      const int i = round % 1000 + 1;
      Pos.hashKey = me.key;
      // Depths rise and fall, so that the stores move through all three slots.
      StoreSearchResult(static_cast<Move>(me.moveBase + i), me.scoreSign * i, static_cast<unsigned>(i % 50),
                        BoundExact);
      for (const Writer* w : {&me, &other}) {
        Pos.hashKey = w->key;
        if (const TtSlot* slot = ProbeTranspositionTable()) {
          found.fetch_add(1, std::memory_order_relaxed);
          if (!IsStoreOf(*slot, *w)) wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
    }
    ThreadBoard = &MainBoard;
  };
  std::thread a(run, WriterA, WriterB);
  std::thread b(run, WriterB, WriterA);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0) << "of " << found.load() << " slots found";
  EXPECT_GT(found.load(), 100000);
  ClearTranspositionTable();
}

}  // namespace
