// MoveIsLegal and HasLegalMove against the legal list they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "movegen/movegen_test_util.h"
#include "movegen/random_games.h"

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

// The legal moves of the current position as CountLegalMoves counts them from the generated list.
int CountedLegalMoves() {
  PlyFrame frame{};
  ScoredMove list[MaxListMoves];
  FindCheckers(&frame);
  const ScoredMove* const end =
      frame.checkers != 0 ? GenerateEvasions[Pos.sideToMove](list, &frame) : GenerateMoves[Pos.sideToMove](list);
  SaveForMake(&frame);
  const Position before = Pos;
  const int count = CountLegalMoves(list, end, &frame);
  EXPECT_EQ(std::memcmp(&before, &Pos, sizeof Pos), 0) << "the count changed the Position";
  return count;
}

int ListedLegalMoves() {
  PlyFrame frame{};
  Move legal[MaxListMoves];
  ScoredMove scratch[MaxListMoves];
  return GenerateLegalMoves(legal, scratch, &frame);
}

// Counting without making agrees with making each move: pinned pieces of every kind moving along
// and off their lines, a pawn taking its pinner, en passant that uncovers the king along the
// rank, king steps along a slider's line and beside the enemy king, checks, and the positions of
// random games.
TEST(CountLegalMoves, AgreesWithMakingEachMove) {
  const char* const fens[] = {
      "4k3/8/8/8/1b6/8/3N4/4K3 w - -",     // knight pinned on the diagonal: no move
      "4k3/4r3/8/8/8/8/4R3/4K3 w - -",     // rook pinned on the file moves along it
      "4k3/8/8/8/8/2b5/3P4/4K3 w - -",     // pawn pinned: only the capture of its pinner
      "4k3/8/8/q7/8/8/8/R3K3 w - -",       // a5 queen, nothing pinned, king beside lines
      "8/8/8/KPp4r/8/8/8/4k3 w - c6",      // en passant would uncover the king on the rank
      "8/8/8/1K1pP2r/8/8/8/4k3 w - d6",    // the same the other way round
      "4k3/8/8/8/8/8/3q4/4K3 w - -",       // in check from an adjacent queen
      "4k3/8/8/8/8/8/8/r2RK3 w - -",       // rook pinned on the rank moves along it
      "8/8/8/3k4/8/3K4/8/8 w - -",         // kings in opposition
      "4k3/8/8/8/8/8/4B3/r3K2R w K -",     // castling short while a rook eyes a1-e1
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",  // both castlings, Black to move
      "4k3/8/8/8/4q3/8/4B3/R3K3 w Q -",    // bishop pinned on the file, long castling
  };
  for (const char* fen : fens) {
    ASSERT_TRUE(SetupPosition(fen, false)) << fen;
    EXPECT_EQ(CountedLegalMoves(), ListedLegalMoves()) << fen;
  }
  std::mt19937 rng(2026);
  int positions = 0;
  for (int game = 0; game < 200; ++game) {
    ASSERT_TRUE(SetupPosition(StartFen, false));
    PlayRandomGame(rng, 120, [&] {
      ++positions;
      const int counted = CountedLegalMoves();
      const int listed = ListedLegalMoves();
      if (counted != listed) {
        ADD_FAILURE() << "game " << game << ": counted " << counted << ", listed " << listed;
      }
    });
  }
  EXPECT_GT(positions, 10000);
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
