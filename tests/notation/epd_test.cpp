// The "bm" and "am" operations of EPD text read by SetupPosition.
#include <gtest/gtest.h>

#include <string>

#include "book/setup.h"
#include "notation/notation.h"
#include "position/position.h"

namespace {

// Four fields without counters, so WriteFen's output can be compared with it directly.
const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct SetupOutcome {
  bool ok;
  Move best, avoid;
  std::string output;
};

// SetupPosition's printed warnings are flushed before capture ends so they are not lost in the
// stdio buffer; the moves are read from the global Pos it just filled.
SetupOutcome SetUpText(const std::string& text) {
  testing::internal::CaptureStdout();
  const bool ok = SetupPosition(text.c_str(), false);
  std::fflush(stdout);
  const std::string output = testing::internal::GetCapturedStdout();
  return SetupOutcome{ok, Pos.epdBestMove, Pos.epdAvoidMove, output};
}

// A move is stored only when ended by ';' or a blank within nine characters; otherwise setup still
// succeeds with both moves zero.
TEST(EpdOperations, ReadOneMoveEndedBySemicolonOrBlank) {
  const Move nf3 = BuildMove(G1, F3, Quiet);
  struct Case {
    std::string text;
    bool ok;
    Move best, avoid;
  };
  const Case cases[] = {
      {Start + " bm Nf3;", true, nf3, 0},
      {Start + " am Nf3;", true, 0, nf3},
      {Start + " bm Nf3; id \"start\";", true, nf3, 0},
      {Start + " bm Nf3 e4; id \"two moves\";", true, nf3, 0},  // setup keeps the first
      {Start + " 0 1 bm e4;", true, BuildMove(E2, E4, Quiet), 0},
      {Start + " bm Ng1-f3!!!;", true, nf3, 0},  // nine characters are read
      // No operation: the text runs to the end of the line, or is ten characters long.
      {Start + " bm Nf3", true, 0, 0},
      {Start + " bm Nf3\n", true, 0, 0},
      {Start + " bm Ng1-f3!!!!;", true, 0, 0},
      {Start + " bm ", true, 0, 0},
      {Start + " c0 \"a comment\"; bm Nf3;", true, 0, 0},  // the first "a" or "b" starts no operation
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6;", true, BuildMove(E5, D6, EnPassant), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SetupOutcome s = SetUpText(c.text);
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_EQ(s.best, c.best);
    EXPECT_EQ(s.avoid, c.avoid);
    // A text that yields no move is silent: no warning is printed.
    EXPECT_EQ(s.output, "");
  }
}

TEST(EpdOperations, UnreadableMoveWarnsAndFailsWithThePositionSetUp) {
  // Zz9 is no move, white has no piece that reaches f6, and a pawn letter is not read.
  for (const char* op : {" am Zz9;", " bm Nf6;", " bm Pe4;"}) {
    SCOPED_TRACE(op);
    const SetupOutcome s = SetUpText(Start + op);
    EXPECT_FALSE(s.ok);
    // The substring drops the four-character prefix and the final ';', e.g. " am Zz9;" gives
    // "Zz9".
    const std::string move = std::string(op).substr(4, std::string(op).size() - 5);
    EXPECT_EQ(s.output, "Warning cannot recognize move: " + move + "\r\n");
    EXPECT_EQ(s.best, 0);
    EXPECT_EQ(s.avoid, 0);
    // Setup reports failure, yet the position itself stays set up and consistent.
    char fen[96];
    WriteFen(fen);
    EXPECT_EQ(std::string(fen), Start);
    EXPECT_TRUE(PositionIsConsistent());
  }
}

// A second setup without operations resets both moves to zero, so stale moves never carry over.
TEST(EpdOperations, ANewSetupClearsTheMovesOfTheLastOne) {
  ASSERT_TRUE(SetUpText(Start + " bm Nf3;").ok);
  ASSERT_NE(Pos.epdBestMove, 0);
  const SetupOutcome s = SetUpText(Start);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.best, 0);
  EXPECT_EQ(s.avoid, 0);
}

}  // namespace
