// The parallel search: helper threads beside the main search on the engine thread, and the
// engine program with two threads under both protocols (stop, ponderhit, quit and setboard
// while it searches).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "book/setup.h"
#include "frontend/bench.h"
#include "frontend/engine.h"
#include "frontend/engine_process.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "search/search.h"
#include "threads/watchdog.h"

namespace {

// Whether move is a legal move of the current position.
bool IsLegal(Move move) {
  PlyFrame frame{};
  return MoveIsLegal(move, &frame);
}

// Whether text names a legal move of the position of fen after the moves (coordinate text).
bool LegalAfter(const char* fen, const std::vector<std::string>& moves, const std::string& text) {
  if (!SetupPosition(fen, false)) return false;
  PlyFrame frames[64];
  int ply = 0;
  for (const std::string& m : moves) {
    const Move move = ParseCoordinateMoveLive(m.c_str());
    if (!IsLegal(move)) return false;
    SaveForMake(&frames[ply]);
    MakeMove(move, &frames[ply]);
    ++ply;
  }
  const bool legal = IsLegal(ParseCoordinateMoveLive(text.c_str()));
  SetupPosition(fen, false);
  return legal;
}

class SmpSearchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    EngineSearch = IterativeDeepening;
    LaunchEngineThread();
  }
  static void TearDownTestSuite() {
    Watchdog watchdog(30000);
    ShutdownEngine();
  }
  void TearDown() override {
    SetSearchThreads(1);
    ResetSearchSettings();
  }
};

TEST_F(SmpSearchTest, OneThreadAfterHelpersSearchesTheSignatureTree) {
  Watchdog watchdog(120000);
  SetSearchThreads(3);
  const BenchTotals parallel = RunBench(3, nullptr);
  ASSERT_TRUE(parallel.ok);
  SetSearchThreads(1);
  const BenchTotals single = RunBench(5, nullptr);
  ASSERT_TRUE(single.ok);
  EXPECT_EQ(single.nodes, 574998u);
}

TEST_F(SmpSearchTest, StoppedSearchesLeaveALegalMoveTheBoardAndParkedHelpers) {
  const char* const positions[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
  };
  for (const int threads : {2, 4}) {
    for (const char* fen : positions) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + fen);
      Watchdog watchdog(30000);
      SetSearchThreads(threads);
      ASSERT_TRUE(SetupPosition(fen, false));
      const HashKey key = Pos.hashKey;
      HistoryEntry* const top = Pos.historyTop;
      EngineMode = Thinking;
      StartEngine(128);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const auto stopAt = std::chrono::steady_clock::now();
      StopEngine();
      const auto stopMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count();
      EXPECT_LT(stopMs, 1000) << "the stop took too long";
      EXPECT_EQ(Pos.hashKey, key);
      EXPECT_EQ(Pos.historyTop, top);
      EXPECT_EQ(Pos.currentFrame, &PlyFrames[0]);
      EXPECT_TRUE(IsLegal(SearchResult.move));
      EXPECT_EQ(CheckCount[0] + CheckCount[1], 0);
      // Every helper has parked: no counter moves any more.
      const uint64_t nodes = SearchedNodes();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(SearchedNodes(), nodes);
    }
  }
}

TEST_F(SmpSearchTest, TheNodeLimitCountsTheNodesOfEveryThread) {
  Watchdog watchdog(60000);
  SetSearchThreads(2);
  ASSERT_TRUE(SetupPosition("r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - -", false));
  constexpr uint64_t Budget = 400000;
  const uint64_t before = SearchedNodes();
  const uint64_t mainBefore = MainWorker.nodeCount.load();
  NextSearch.nodeStop = before + Budget;
  EngineMode = Thinking;
  StartEngine(128);
  EngineStoppedEvent.Wait();
  EngineMode = Idle;
  const uint64_t searched = SearchedNodes() - before;
  const uint64_t mainSearched = MainWorker.nodeCount.load() - mainBefore;
  EXPECT_GE(searched, Budget);
  EXPECT_LT(searched, Budget + 100000) << "the threads went on past the limit";
  EXPECT_LT(mainSearched, searched) << "the helper's nodes were not counted";
  EXPECT_TRUE(IsLegal(SearchResult.move));
}

// bestmove / move words of an output, in order.
std::vector<std::string> MovesAfter(const std::string& output, const std::string& prefix) {
  std::vector<std::string> moves;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind(prefix, 0) == 0)
      moves.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
  }
  return moves;
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(SmpEngine, UciStopPonderhitAndQuitWithTwoThreads) {
  {
    // stop during an infinite search, then a ponder search that becomes the engine's own; the
    // end of input lets it answer.
    EngineSandbox sandbox;
    const EngineRun run = sandbox.Run(
        "setoption name Threads value 2\nucinewgame\nposition startpos\ngo infinite\nstop\n"
        "position startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000\nponderhit\n",
        60000, nullptr, Feed::AllAtOnce);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> moves = MovesAfter(run.output, "bestmove ");
    ASSERT_EQ(moves.size(), 2u) << run.output;
    EXPECT_TRUE(LegalAfter(StartFen, {}, moves[0])) << moves[0];
    EXPECT_TRUE(LegalAfter(StartFen, {"e2e4", "e7e5"}, moves[1])) << moves[1];
    EXPECT_GE(FindLine(run.log, "-THREADS: 2 threads searched"), 0);
  }
  {
    // quit during a search ends the program at once.
    EngineSandbox sandbox;
    const auto start = std::chrono::steady_clock::now();
    const EngineRun run =
        sandbox.Run("setoption name Threads value 2\nucinewgame\nposition startpos\ngo infinite\nquit\n", 30000,
                    nullptr, Feed::AllAtOnce);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_LT(MsSince(start), 3000);
  }
}

TEST(SmpEngine, XboardSetboardMoveNowAndQuitWithTwoCores) {
  const char* const fen = "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - -";
  {
    // setboard while thinking drops the search; "?" ends the next one with its move.
    EngineSandbox sandbox;
    const EngineRun run = sandbox.Run(
        std::string("xboard\nprotover 2\ncores 2\nnew\nlevel 40 0:10 0\npost\ngo\nsetboard ") + fen + "\ngo\n?\n",
        60000, "--extended", Feed::AllAtOnce);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> moves = MovesAfter(run.output, "move ");
    ASSERT_GE(moves.size(), 1u) << run.output;
    // The last move answers the position set up (the first search may have moved before the
    // setboard was read).
    EXPECT_TRUE(LegalAfter(fen, {}, moves.back())) << moves.back();
    EXPECT_GE(FindLine(run.log, "-M: search threads 2"), 0);
  }
  {
    EngineSandbox sandbox;
    const auto start = std::chrono::steady_clock::now();
    const EngineRun run =
        sandbox.Run("xboard\nprotover 2\ncores 2\nnew\ngo\nquit\n", 30000, "--extended", Feed::AllAtOnce);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_LT(MsSince(start), 3000);
  }
}

}  // namespace
