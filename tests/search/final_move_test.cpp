// The move a search ends with when the table already holds a deeper slot for the root, left by
// an earlier search of the game: the search's own result is played, never the old slot's move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/setup.h"
#include "frontend/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "support/log_lines.h"

namespace {

std::string Text(Move m) {
  char buffer[8];
  FormatCoordinateMove(buffer, m);
  return buffer;
}

void SetUpRoot(const char* fen) {
  Pos.currentFrame = &PlyFrames[0];
  ASSERT_TRUE(SetupPosition(fen, false)) << fen;
}

// The first move of the variation of the iteration line of depth, or "".
std::string FirstMoveOfIteration(const std::vector<std::string>& log, int depth) {
  const std::string prefix = "-E: " + std::to_string(depth) + ":\t";
  for (const std::string& line : log) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t variation = line.find('\t', prefix.size());
    if (variation == std::string::npos) return "";
    return line.substr(variation + 1, line.find(' ', variation + 1) - variation - 1);
  }
  return "";
}

// After 1.f3 e5 2.g4, Black mates with Qh4.
const char* const FoolsMateFen = "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -";

TEST(FinalMove, MateInOneBeatsADeeperSlotOfAnEarlierSearch) {
  // Slots an earlier search may have left for the root, deeper than any iteration this search
  // finishes before it sees the mate: a cut-off (lower bound) and an all-node (upper bound).
  struct Case {
    unsigned bound;
    int score;
  };
  for (const Case c : {Case{BoundLower, 40}, Case{BoundUpper, 60}}) {
    SCOPED_TRACE(c.bound);
    SetUpRoot(FoolsMateFen);
    StoreSearchResult(ParseCoordinateMove("f8d6"), c.score, 9, c.bound);
    const std::vector<std::string> log = LogLinesOf([] {
      MaxSearchDepth = 127;
      StopFlag = 0;
      IterativeDeepening();
    });
    EXPECT_EQ(Text(SearchResult.move), "d8h4");
    EXPECT_EQ(SearchResult.score, MateScore - 1);
    // The iteration's line starts with its own move, and the old slot is said to be passed over.
    EXPECT_EQ(FirstMoveOfIteration(log, 2), "d8h4");
    bool passedOver = false;
    for (const std::string& line : log) passedOver |= line.find("passed over") != std::string::npos;
    EXPECT_TRUE(passedOver);
  }
}

std::vector<std::string> Reported;
void RecordAndStopAtDepth4(unsigned depth, int /*score*/, const PrincipalVariation& line, int /*lineNumber*/) {
  Reported.push_back(line.count > 0 ? Text(line.moves[0]) : "");
  if (depth == 4) StopFlag = 1;
}

TEST(FinalMove, StoppedSearchPlaysItsLastFinishedIteration) {
  // The stop comes as soon as depth 4 is done: depth 5 is cut short after its first root move,
  // long before the planted slot's depth 30 could be passed.
  SetUpRoot("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  StoreSearchResult(ParseCoordinateMove("a7a6"), 0, 30, BoundLower);
  Reported.clear();
  IterationReport = RecordAndStopAtDepth4;
  MaxSearchDepth = 127;
  StopFlag = 0;
  const std::vector<std::string> log = LogLinesOf([] { IterativeDeepening(); });
  IterationReport = nullptr;
  StopFlag = 0;

  ASSERT_EQ(Reported.size(), 3u);  // depths 2, 3 and 4
  EXPECT_NE(Reported.back(), "a7a6");
  EXPECT_EQ(Text(SearchResult.move), Reported.back());
  EXPECT_EQ(FirstMoveOfIteration(log, 4), Reported.back());
  EXPECT_EQ(FirstMoveOfIteration(log, 5), "");
  // The slot left for the next search is still the old one: nothing of this search replaced it.
  const TtSlot* slot = ProbeTranspositionTable();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(SlotDepth(*slot), 30u);
}

TEST(FinalMove, OwnRootSlotStillSpeaksForTheSearch) {
  // Without an older slot the table's root slot is this search's own: its move is played, as
  // the list's, and the log says nothing was passed over.
  SetUpRoot(FoolsMateFen);
  const std::vector<std::string> log = LogLinesOf([] {
    MaxSearchDepth = 5;
    StopFlag = 0;
    IterativeDeepening();
  });
  EXPECT_EQ(Text(SearchResult.move), "d8h4");
  bool tableTaken = false, passedOver = false;
  for (const std::string& line : log) {
    tableTaken |= line.rfind("-***HT: ", 0) == 0;
    passedOver |= line.find("passed over") != std::string::npos;
  }
  EXPECT_TRUE(tableTaken);
  EXPECT_FALSE(passedOver);
}

}  // namespace
