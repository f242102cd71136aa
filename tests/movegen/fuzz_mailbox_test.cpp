// The fuzz drivers' mailbox board as a game keeper (fuzz/mailbox.h): set up from FEN text and
// carried through random games by its own moves, it must list the engine's legal moves at
// every ply, so that the xboard stress driver can judge the engine's moves without the engine.
#include <random>

#include "book/setup.h"
#include "engine_pipe.h"
#include "mailbox.h"
#include "movegen_test_util.h"

using namespace movegen_test;

namespace {

TEST(FuzzMailbox, KeepsTheGameOfTheEngineThroughRandomGames) {
  std::mt19937 random(7);
  static PlyFrame frames[80];
  int plies = 0;
  for (const char* fen : fuzz::ValidFens) {
    for (int game = 0; game < 6; ++game) {
      ASSERT_TRUE(SetupPosition(fen, false)) << fen;
      std::optional<fuzz::Mailbox> board = fuzz::Mailbox::FromFen(fen);
      ASSERT_TRUE(board.has_value()) << fen;
      for (int ply = 0; ply < 80; ++ply, ++plies) {
        const std::vector<Move> legal = EngineLegalMoves();
        const std::vector<fuzz::PlainMove> plain = fuzz::EnginePlainMoves(legal.data(), static_cast<int>(legal.size()));
        ASSERT_EQ(board->LegalMoves(), plain) << fen << " after " << ply << " plies";
        if (legal.empty()) break;
        const Move move = legal[random() % legal.size()];
        fuzz::PlainMove found{};
        ASSERT_TRUE(fuzz::FindMove(board->LegalMoves(), fuzz::MoveText(fuzz::ToPlain(move)), &found));
        board->Make(found);
        SaveForMake(&frames[ply]);
        MakeMove(move, &frames[ply]);
      }
    }
  }
  EXPECT_GT(plies, 3000);
}

TEST(FuzzMailbox, ReadsOnlyWholePositions) {
  for (const char* text : {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "8/8/8/8/8/8/8/8 w - -",
                           "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", "4k3/8/8/8/8/8/8/4K3 w - e9",
                           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",  // no en-passant field
                           "4k3/8/8/8/8/8/8/K3K3 w - -",                          // two white kings
                           "4k3/8/8/8/8/8/8/P3K3 w - -",                          // a pawn on the first rank
                           "4k3/8/8/8/8/8/4R3/4K3 w - -",                         // the side not to move in check
                           "4k3/8/8/8/8/8/8/R3K3 w QQ -",                         // a right given twice
                           "4k3/8/8/3pP3/8/8/8/4K3 w - d3"}) {                    // en passant behind the side to move
    EXPECT_FALSE(fuzz::Mailbox::FromFen(text).has_value()) << text;
  }
}

// The words after the position (counters, EPD operations) are handed back as they stand.
TEST(FuzzMailbox, LeavesTheWordsAfterThePosition) {
  std::vector<std::string> rest;
  ASSERT_TRUE(fuzz::Mailbox::FromFen("4k3/8/8/8/8/8/8/4K2R w K - bm O-O;", &rest).has_value());
  EXPECT_EQ(rest, (std::vector<std::string>{"bm", "O-O;"}));
  ASSERT_TRUE(fuzz::Mailbox::FromFen(" 4k3/8/8/8/8/8/8/4K2R\tw K -  7 40", &rest).has_value());
  EXPECT_EQ(rest, (std::vector<std::string>{"7", "40"}));
}

// Handing the move over: refused when the side would take the king, en passant dropped.
TEST(FuzzMailbox, HandsTheMoveToASide) {
  std::optional<fuzz::Mailbox> board = fuzz::Mailbox::FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  ASSERT_TRUE(board.has_value());
  fuzz::PlainMove move{};
  EXPECT_TRUE(fuzz::FindMove(board->LegalMoves(), "e5d6", &move));
  EXPECT_TRUE(board->SwitchSide(Black));
  EXPECT_TRUE(board->SwitchSide(White));
  EXPECT_FALSE(fuzz::FindMove(board->LegalMoves(), "e5d6", &move));
  std::optional<fuzz::Mailbox> check = fuzz::Mailbox::FromFen("4k3/8/8/8/8/8/8/R3K3 b - -");
  ASSERT_TRUE(check.has_value());
  EXPECT_TRUE(check->SwitchSide(Black));
  std::optional<fuzz::Mailbox> attacked = fuzz::Mailbox::FromFen("4k3/8/8/8/8/8/8/4R1K1 b - -");
  ASSERT_TRUE(attacked.has_value());
  EXPECT_FALSE(attacked->SwitchSide(White));
  EXPECT_EQ(attacked->SideToMove(), Black);
}

}  // namespace
