// MoveIsLegal and HasLegalMove against the legal list they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "movegen/movegen_test_util.h"

namespace {

using namespace movegen_test;

// Every move of the pseudo-legal list and every list entry of the legal list: MoveIsLegal says
// yes exactly for the moves of GenerateLegalMoves.
TEST(MoveIsLegal, AgreesWithTheLegalList) {
  for (const char* fen : StandardFens) {
    ASSERT_TRUE(SetupPosition(fen, false)) << fen;
    PlyFrame frame{};
    Move legal[MaxListMoves];
    ScoredMove scratch[MaxListMoves];
    const int count = GenerateLegalMoves(legal, scratch, &frame);
    FindCheckers(&frame);
    const ScoredMove* const end = frame.checkers != 0 ? GenerateEvasions[Pos.sideToMove](scratch, &frame)
                                                      : GenerateMoves[Pos.sideToMove](scratch);
    const std::vector<Entry> pseudo = ToEntries(scratch, end);
    int accepted = 0;
    for (const Entry& e : pseudo) {
      const bool inList = std::find(legal, legal + count, e.move) != legal + count;
      PlyFrame askFrame{};
      EXPECT_EQ(MoveIsLegal(e.move, &askFrame), inList) << fen << " " << MoveText(e.move);
      accepted += inList ? 1 : 0;
    }
    EXPECT_EQ(accepted, count) << fen;
    PlyFrame askFrame{};
    EXPECT_TRUE(HasLegalMove(&askFrame)) << fen;
  }
}

TEST(MoveIsLegal, RefusesWhatIsNoMoveHere) {
  ASSERT_TRUE(SetupPosition(StartFen, false));
  PlyFrame frame{};
  EXPECT_TRUE(MoveIsLegal(BuildMove(Sq("e2"), Sq("e4"), Quiet), &frame));
  EXPECT_FALSE(MoveIsLegal(BuildMove(Sq("e2"), Sq("e5"), Quiet), &frame));
  EXPECT_FALSE(MoveIsLegal(0, &frame));
  EXPECT_FALSE(MoveIsLegal(MoveStalemate, &frame));
  // A pinned knight may not move.
  ASSERT_TRUE(SetupPosition("4k3/4r3/8/8/8/8/4N3/4K3 w - -", false));
  EXPECT_FALSE(MoveIsLegal(BuildMove(Sq("e2"), Sq("c3"), Quiet), &frame));
  EXPECT_TRUE(MoveIsLegal(BuildMove(Sq("e1"), Sq("d1"), Quiet), &frame));
}

TEST(HasLegalMove, FalseInMateAndStalemate) {
  PlyFrame frame{};
  ASSERT_TRUE(SetupPosition("7k/6Q1/6K1/8/8/8/8/8 b - -", false));  // mated
  EXPECT_FALSE(HasLegalMove(&frame));
  EXPECT_NE(frame.checkers, 0u);
  ASSERT_TRUE(SetupPosition("7k/8/6QK/8/8/8/8/8 b - -", false));  // stalemated
  EXPECT_FALSE(HasLegalMove(&frame));
  EXPECT_EQ(frame.checkers, 0u);
}

}  // namespace
