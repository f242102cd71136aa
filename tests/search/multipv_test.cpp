// Several lines at once: every iteration finds the best few root moves, each with its own
// score, best first; each line is what a search of the moves left after the lines above it
// finds; and the move played is the first line's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "book/setup.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

struct ReportedLine {
  unsigned depth;
  int score;
  int number;
  std::vector<Move> moves;
};
std::vector<ReportedLine> Reported;

void Record(unsigned depth, int score, const PrincipalVariation& line, int number) {
  Reported.push_back(ReportedLine{depth, score, number, std::vector<Move>(line.moves, line.moves + line.count)});
}

std::string Text(Move m) {
  char buffer[8];
  FormatCoordinateMove(buffer, m);
  return buffer;
}

// Searches fen afresh to depth with lines lines, over rootMoves when given; returns every line
// reported.
std::vector<ReportedLine> Search(const char* fen, unsigned depth, int lines, const std::vector<Move>& rootMoves = {}) {
  Pos.currentFrame = &PlyFrames[0];
  EXPECT_TRUE(SetupPosition(fen, false)) << fen;
  SearchLines = lines;
  ResetSearchSettings();
  SearchLines = 1;
  NextSearch.fromDepthOne = true;
  for (const Move move : rootMoves) NextSearch.rootMoves[NextSearch.rootMoveCount++] = move;
  MaxSearchDepth = depth;
  StopFlag = 0;
  Reported.clear();
  IterationReport = Record;
  IterativeDeepening();
  IterationReport = nullptr;
  ResetSearchSettings();
  return Reported;
}

std::vector<Move> LegalMoves(const char* fen) {
  Pos.currentFrame = &PlyFrames[0];
  EXPECT_TRUE(SetupPosition(fen, false));
  Move moves[MaxListMoves];
  ScoredMove scratch[MaxListMoves];
  PlyFrame frame{};
  const int count = GenerateLegalMoves(moves, scratch, &frame);
  return std::vector<Move>(moves, moves + count);
}

struct Case {
  const char* fen;
  unsigned depth;
  int lines;
};
const Case Cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6, 3},
    // Pieces en prise on both sides.
    {"4k3/8/2q3r1/8/3N4/8/1n6/R3K2R w KQ -", 5, 4},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ -", 5, 5},
    // Three legal moves, and one: no more lines than moves, however many are asked for.
    {"7k/8/8/8/8/8/r6P/7K w - -", 5, 5},
    {"7k/8/8/8/8/8/r7/7K w - -", 4, 3},
};

TEST(MultiPv, EveryIterationGivesDistinctLegalLinesBestFirst) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.fen);
    const std::vector<Move> legal = LegalMoves(c.fen);
    const int expected = std::min<int>(c.lines, static_cast<int>(legal.size()));
    const std::vector<ReportedLine> lines = Search(c.fen, c.depth, c.lines);
    ASSERT_EQ(lines.size(), static_cast<size_t>(expected) * c.depth);
    for (size_t i = 0; i < lines.size(); i += static_cast<size_t>(expected)) {
      std::vector<Move> firsts;
      for (int k = 0; k < expected; ++k) {
        const ReportedLine& line = lines[i + static_cast<size_t>(k)];
        EXPECT_EQ(line.depth, lines[i].depth);
        EXPECT_EQ(line.number, k + 1);
        ASSERT_FALSE(line.moves.empty());
        EXPECT_NE(std::find(legal.begin(), legal.end(), line.moves[0]), legal.end()) << Text(line.moves[0]);
        EXPECT_EQ(std::find(firsts.begin(), firsts.end(), line.moves[0]), firsts.end()) << Text(line.moves[0]);
        firsts.push_back(line.moves[0]);
        if (k > 0) {
          EXPECT_LE(line.score, lines[i + static_cast<size_t>(k) - 1].score) << "depth " << line.depth;
        }
      }
    }
    // The move played is the last iteration's first line.
    EXPECT_EQ(Text(SearchResult.move), Text(lines[lines.size() - static_cast<size_t>(expected)].moves[0]));
  }
}

TEST(MultiPv, EachLineScoresAsASearchOfTheMovesLeft) {
  // Line k of the last iteration against a one-line search, at the same depth, of every legal
  // move but the first k-1 lines' moves: the same best move and the same score. In the quiet
  // middle game (the third case) the later lines are searched with the table and history the
  // earlier ones left, which orders moves of nearly equal worth otherwise: there the scores agree
  // within a few centipawns and the move may be another of those.
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.fen);
    const bool quiet = &c == &Cases[2];
    const std::vector<Move> legal = LegalMoves(c.fen);
    const std::vector<ReportedLine> lines = Search(c.fen, c.depth, c.lines);
    const int count = std::min<int>(c.lines, static_cast<int>(legal.size()));
    ASSERT_GE(lines.size(), static_cast<size_t>(count));
    const std::vector<ReportedLine> last(lines.end() - count, lines.end());
    std::vector<Move> left = legal;
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(k + 1);
      const std::vector<ReportedLine> single = Search(c.fen, c.depth, 1, left);
      ASSERT_FALSE(single.empty());
      if (quiet) {
        EXPECT_NEAR(single.back().score, last[static_cast<size_t>(k)].score, 10);
      } else {
        EXPECT_EQ(single.back().score, last[static_cast<size_t>(k)].score);
        EXPECT_EQ(Text(single.back().moves[0]), Text(last[static_cast<size_t>(k)].moves[0]));
      }
      left.erase(std::find(left.begin(), left.end(), last[static_cast<size_t>(k)].moves[0]));
    }
  }
}

TEST(MultiPv, OneLineIsTheSearchAsItWas) {
  // Asked for one line, the search reports one line per iteration, each numbered 1, and every
  // figure as a search that never heard of lines.
  const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ -";
  const std::vector<ReportedLine> one = Search(fen, 6, 1);
  ASSERT_EQ(one.size(), 6u);
  for (const ReportedLine& line : one) EXPECT_EQ(line.number, 1);
  const uint64_t before = NodeCount;
  Search(fen, 6, 1);
  const uint64_t oneLineNodes = NodeCount - before;
  const uint64_t again = NodeCount;
  Search(fen, 6, 3);
  EXPECT_GT(NodeCount - again, oneLineNodes);
}

}  // namespace
