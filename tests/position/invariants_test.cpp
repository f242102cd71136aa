// The Position's invariant check, which the debug builds run after every make and unmake and
// the fuzz targets after every input: it must accept every position that make and unmake
// produce, and catch each kind of corrupted field.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "book/setup.h"
#include "position/position.h"

namespace {

// A middlegame position with both kings' rights in play, after White's king rook has moved
// (so the key holds the term of a right no longer held, which the check must accept).
void SetUpWithALostRight(PlyFrame* frame) {
  ASSERT_TRUE(SetupPosition("r3k2r/pbppqpb1/1pn3p1/4p3/2B1P3/2NP1N2/PPPQ1PPP/R3K2R w KQkq -", false));
  SaveForMake(frame);
  MakeMove(BuildMove(H1, G1, Quiet), frame);
  ASSERT_EQ(Pos.castlingRights, RightWhiteLong | RightBlackShort | RightBlackLong);
}

TEST(PositionInvariants, AcceptsWhatMakeAndUnmakeProduce) {
  PlyFrame frame{};
  SetUpWithALostRight(&frame);
  EXPECT_TRUE(PositionIsConsistent());
  UnmakeMove(BuildMove(H1, G1, Quiet), &frame);
  EXPECT_TRUE(PositionIsConsistent());
}

TEST(PositionInvariants, CatchEachCorruptedField) {
  struct Case {
    std::string what;
    std::function<void()> corrupt;
  };
  const Case cases[] = {
      {"a piece board", [] { Pos.pieceBoards[WhiteKnight] ^= Bit(A3); }},
      {"a colour board", [] { Pos.pieceBoards[12] ^= Bit(A3); }},
      {"the board array", [] { Pos.board[A3] = BlackPawn; }},
      {"the occupancy", [] { Pos.occupied ^= Bit(A3); }},
      {"the file-rotated occupancy", [] { Pos.occupiedFiles ^= 1; }},
      {"the a1-h8 occupancy", [] { Pos.occupiedA1H8 ^= Bitboard{1} << 40; }},
      {"the a8-h1 occupancy", [] { Pos.occupiedA8H1 ^= Bitboard{1} << 63; }},
      {"a king square", [] { Pos.kingSquare[Black] = D8; }},
      {"the material total", [] { ++Pos.materialTotal; }},
      {"a side's piece material", [] { --Pos.pieceMaterial[White]; }},
      {"a pawn count", [] { ++Pos.pawnCount[Black]; }},
      {"the pawn key", [] { Pos.pawnKey ^= 0x100; }},
      // The key cases change the history's copy too, so that the key itself is what is judged.
      {"the key by a piece term", [] { Pos.historyTop->key = Pos.hashKey ^= ZobristKeys[WhiteRook][G1]; }},
      {"the key by the term of a right still held",
       [] { Pos.historyTop->key = Pos.hashKey ^= CastlingTerm(RightBlackShort); }},
      {"the key by an en-passant term", [] { Pos.historyTop->key = Pos.hashKey ^= ZobristKeys[0][E3]; }},
      {"an unknown castling flag", [] { Pos.castlingRights |= 0x100; }},
      {"the history's key", [] { Pos.historyTop->key ^= 1; }},
  };
  for (const Case& c : cases) {
    PlyFrame frame{};
    SetUpWithALostRight(&frame);
    ASSERT_TRUE(PositionIsConsistent());
    c.corrupt();
    EXPECT_FALSE(PositionIsConsistent()) << c.what;
  }
  // Any subset of the rights no longer held may have left its terms in the key: taking the
  // lost right's term back out leaves the empty subset, which is as good.
  PlyFrame frame{};
  SetUpWithALostRight(&frame);
  Pos.hashKey ^= CastlingTerm(RightWhiteShort);
  Pos.historyTop->key = Pos.hashKey;
  EXPECT_TRUE(PositionIsConsistent());
}

}  // namespace
