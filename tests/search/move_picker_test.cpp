// The move picker's look-ahead: finding the next pick while a move is searched must give the
// order that picking one at a time gives, leave the list alone until that pick, and never
// settle a pick whose history keys are still to be read.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "search/search_internal.h"

namespace {

constexpr int Side = White;

// A list of count entries with distinct moves, scores drawn above and below the history
// threshold (with ties), and history counters for their moves.
std::vector<ScoredMove> RandomList(std::mt19937& rng, int count) {
  std::vector<ScoredMove> list;
  for (int i = 0; i < count; ++i) {
    const int16_t score = static_cast<int16_t>(rng() % 3 == 0 ? OrderHistoryThreshold + 50 * (rng() % 6)
                                                              : OrderHistoryThreshold - 1 - 10 * (rng() % 4));
    list.push_back({score, static_cast<Move>(BuildMove(i % 64, (i * 7 + 3) % 64, Quiet) | ((i / 64) << 12))});
  }
  return list;
}

// The moves in the order the picker brings them. With lookAhead, PickAhead runs after every
// pick, and the entry it names must be the one the next pick brings. Unless historyFixed, the
// history counter of a move still in the list changes after each pick, as a search of the
// current move would change it.
std::vector<Move> PickOrder(std::vector<ScoredMove> list, bool lookAhead, uint32_t seed, bool historyFixed = false) {
  std::mt19937 rng(seed);
  PlyFrame frame{};
  MovePicker picker(&frame, list.data(), Side);
  ScoredMove* const start = list.data();
  ScoredMove* const end = start + list.size();
  std::vector<Move> order;
  Move predicted = 0;
  for (ScoredMove* cursor = start; cursor < end; ++cursor) {
    picker.Pick(cursor, end);
    order.push_back(cursor->move);
    if (predicted != 0) {
      EXPECT_EQ(cursor->move, predicted) << "the look-ahead named another entry";
    }
    predicted = 0;
    if (lookAhead) {
      const std::vector<ScoredMove> before(start, end);
      const ScoredMove* ahead = picker.PickAhead(cursor, end, historyFixed);
      EXPECT_EQ(std::memcmp(before.data(), start, before.size() * sizeof(ScoredMove)), 0)
          << "the look-ahead moved entries before their pick";
      if (ahead != nullptr) {
        EXPECT_TRUE(ahead > cursor && ahead < end);
        predicted = ahead->move;
      } else if (historyFixed) {
        EXPECT_EQ(cursor + 1, end) << "with fixed counters every later pick is settled ahead";
      }
    }
    if (historyFixed) continue;
    // What the search of the current move does to the counters, in both runs alike.
    const ScoredMove* later = cursor + 1 + (end - cursor > 1 ? rng() % (end - cursor - 1) : 0);
    if (later < end) HistoryTable[Side][later->move & 0xFFF] += rng() % 4000;
  }
  return order;
}

TEST(MovePicker, LookingAheadKeepsThePickOrder) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    const std::vector<ScoredMove> list = RandomList(rng, 1 + static_cast<int>(rng() % 40));
    const uint32_t seed = rng();
    std::memset(HistoryTable, 0, sizeof HistoryTable);
    const std::vector<Move> plain = PickOrder(list, false, seed);
    std::memset(HistoryTable, 0, sizeof HistoryTable);
    const std::vector<Move> ahead = PickOrder(list, true, seed);
    ASSERT_EQ(plain, ahead) << "trial " << trial;
  }
  std::memset(HistoryTable, 0, sizeof HistoryTable);
}

// The first pick below the threshold takes the history keys: a look-ahead before it must wait,
// because the counters may still change while the current move is searched.
TEST(MovePicker, APickThatTakesHistoryKeysIsNotSettledAhead) {
  std::memset(HistoryTable, 0, sizeof HistoryTable);
  std::vector<ScoredMove> list = {{OrderHistoryThreshold + 10, BuildMove(A2, A3, Quiet)},
                                  {OrderHistoryThreshold - 100, BuildMove(B2, B3, Quiet)},
                                  {OrderHistoryThreshold - 200, BuildMove(C2, C3, Quiet)}};
  PlyFrame frame{};
  MovePicker picker(&frame, list.data(), Side);
  ScoredMove* const end = list.data() + list.size();
  picker.Pick(list.data(), end);
  EXPECT_EQ(picker.PickAhead(list.data(), end, false), nullptr);
  HistoryTable[Side][list[2].move & 0xFFF] = 5000;  // c2c3 cut off meanwhile
  picker.Pick(list.data() + 1, end);
  EXPECT_EQ(list[1].move, BuildMove(C2, C3, Quiet)) << "the pick read the counters of its own time";
  // From here the keys are fixed, and the last pick is settled ahead.
  EXPECT_EQ(picker.PickAhead(list.data() + 1, end, false), &list[2]);
  std::memset(HistoryTable, 0, sizeof HistoryTable);
}

// When the current move's search cannot change the counters (its children are quiescence
// searches), the switching pick is settled ahead too: it names the entry that the pick brings
// (the best score swapped to the cursor first, then the first entry of the highest key), over
// lists where keys and scores disagree, and still moves nothing before that pick.
TEST(MovePicker, WithFixedCountersTheSwitchingPickIsSettledAhead) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    const std::vector<ScoredMove> list = RandomList(rng, 1 + static_cast<int>(rng() % 40));
    std::memset(HistoryTable, 0, sizeof HistoryTable);
    for (const ScoredMove& e : list) {
      // Ties on the key as well as clear winners.
      HistoryTable[Side][e.move & 0xFFF] = rng() % 2 ? 0 : 10 * (rng() % 5);
    }
    const uint32_t seed = rng();
    const std::vector<Move> plain = PickOrder(list, false, seed, true);
    const std::vector<Move> ahead = PickOrder(list, true, seed, true);
    ASSERT_EQ(plain, ahead) << "trial " << trial;
  }
  // A case by hand: a2a3 (above the threshold) goes first; of the two below it, b2b3 has the
  // better score but c2c3 the higher key, so the switching pick brings c2c3.
  std::memset(HistoryTable, 0, sizeof HistoryTable);
  std::vector<ScoredMove> list = {{OrderHistoryThreshold + 10, BuildMove(A2, A3, Quiet)},
                                  {OrderHistoryThreshold - 100, BuildMove(B2, B3, Quiet)},
                                  {OrderHistoryThreshold - 200, BuildMove(C2, C3, Quiet)}};
  HistoryTable[Side][list[2].move & 0xFFF] = 5000;
  PlyFrame frame{};
  MovePicker picker(&frame, list.data(), Side);
  ScoredMove* const end = list.data() + list.size();
  picker.Pick(list.data(), end);
  const ScoredMove* ahead = picker.PickAhead(list.data(), end, true);
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(ahead->move, BuildMove(C2, C3, Quiet));
  picker.Pick(list.data() + 1, end);
  EXPECT_EQ(list[1].move, BuildMove(C2, C3, Quiet));
  std::memset(HistoryTable, 0, sizeof HistoryTable);
}

}  // namespace
