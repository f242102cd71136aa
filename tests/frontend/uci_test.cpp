// The UCI protocol through the real engine binary: the handshake and options, positions given as
// whole games, the kinds of "go", "stop", "ponderhit", "isready" while searching, and input that
// leaves no position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "book/setup.h"
#include "frontend/engine_process.h"
#include "frontend/game.h"
#include "notation/notation.h"

namespace {

const char* const Uci = "--uci";

// The move of a "bestmove" line, "" when the line is not one.
std::string BestMove(const std::string& line) {
  if (line.rfind("bestmove ", 0) != 0) return "";
  const std::string rest = line.substr(9);
  return rest.substr(0, rest.find(' '));
}

bool LegalAfter(const std::vector<std::string>& moves, const std::string& word) {
  Pos.currentFrame = &PlyFrames[0];
  if (!SetupPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false)) return false;
  for (const std::string& m : moves) {
    if (!MakeGameMove(ParseCoordinateMove(m.c_str()))) return false;
  }
  return IsLegalGameMove(ParseCoordinateMove(word.c_str()));
}

std::string Joined(const std::vector<std::string>& moves) {
  std::string text;
  for (const std::string& m : moves) text += " " + m;
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Lines of a log that are key lines of game moves ("<hex> <hex>").
int KeyLines(const std::vector<std::string>& log) {
  int count = 0;
  for (const std::string& line : log) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || line.find(' ', blank + 1) != std::string::npos) continue;
    if (line.find_first_not_of("0123456789abcdef ") == std::string::npos) ++count;
  }
  return count;
}

TEST(Uci, HandshakeOptionsAndReadiness) {
  EngineSandbox sandbox;
  // "uci" as the first word chooses the protocol; no xboard feature line is printed.
  EngineRun run = sandbox.Run(
      "uci\nisready\nsetoption name Hash value 64\nsetoption name Ponder value perhaps\n"
      "setoption name OwnBook value false\nsetoption name Clear Hash\ndebug on\nregister later\nquit\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "id name Quillo\nid author the Quillo developers\n"
            "option name Ponder type check default false\noption name OwnBook type check default true\n"
            "option name Clear Hash type button\nuciok\nreadyok\n"
            "info string unknown option Hash (ignored)\ninfo string bad value for Ponder: perhaps (ignored)\n");
  EXPECT_GE(FindLine(run.log, "::cmd:: setoption name Clear Hash"), 0);
}

TEST(Uci, AGameGivenWholeBeforeEveryGoMakesOnlyTheNewMoves) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Uci);
  session.Send("uci\nsetoption name OwnBook value false\nucinewgame\n");
  std::vector<std::string> game = {"e2e4"};
  for (int turn = 0; turn < 4; ++turn) {
    session.Send("position startpos moves" + Joined(game) + "\ngo depth 4\n");
    const std::string best = BestMove(session.NextOutputLine("bestmove "));
    ASSERT_NE(best, "");
    ASSERT_TRUE(LegalAfter(game, best)) << best;
    game.push_back(best);
    // The opponent answers with its first legal move.
    LegalAfter(game, "a2a3");
    char text[8];
    FormatCoordinateMove(text, FirstLegalMove());
    game.push_back(text);
  }
  session.Send("quit\n");
  EngineRun run = session.Finish();
  EXPECT_EQ(run.exitCode, 0);
  // One key line per game move made: the moves already on the board were not made again, and
  // no setup ran between the searches (a setup would replay the game and log its keys again).
  // The last position sent held all but the engine's last move and its answer.
  EXPECT_EQ(KeyLines(run.log), static_cast<int>(game.size()) - 2);
  int searches = 0;
  for (const std::string& line : run.log) searches += line.rfind("-FEN:", 0) == 0;
  EXPECT_EQ(searches, 4);
}

TEST(Uci, StopIsreadyAndPonderhit) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Uci);
  session.Send("uci\nposition startpos moves d2d4\ngo infinite\n");
  ASSERT_GE(session.WaitForLog("-FEN:"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Answered at once while the search runs; the search goes on until "stop".
  session.Send("isready\n");
  EXPECT_EQ(session.NextOutputLine("readyok", 2000), "readyok");
  EXPECT_EQ(session.Output().find("bestmove"), std::string::npos);
  auto sent = std::chrono::steady_clock::now();
  session.Send("stop\n");
  const std::string best = BestMove(session.NextOutputLine("bestmove ", 3000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
            1500);
  EXPECT_TRUE(LegalAfter({"d2d4"}, best)) << best;

  // A ponder search waits for "ponderhit", then ends within its budget (100 ms of a 5 s clock).
  const size_t answered = Count(session.Output(), "bestmove");
  session.Send("position startpos moves d2d4 d7d5 c2c4\ngo ponder wtime 5000 btime 5000\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Count(session.Output(), "bestmove"), answered);
  sent = std::chrono::steady_clock::now();
  session.Send("ponderhit\n");
  const std::string pondered = BestMove(session.NextOutputLine("bestmove ", 3000));
  EXPECT_TRUE(LegalAfter({"d2d4", "d7d5", "c2c4"}, pondered)) << pondered;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
            1500);

  // "stop" during a ponder search answers too.
  session.Send("go ponder wtime 5000 btime 5000\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.Send("stop\n");
  EXPECT_NE(BestMove(session.NextOutputLine("bestmove ", 3000)), "");
  session.Send("quit\n");
  EngineRun run = session.Finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(FindLine(run.log, "-PONDER:"), 0);
}

TEST(Uci, InputThatLeavesNoPositionIsAnsweredWithTheNullMove) {
  struct Case {
    const char* what;
    std::string input;
    std::string info;  // the info string expected, "" for none
  };
  const Case cases[] = {
      {"rejected FEN", "position fen 8/8/8/8/8/8/8/8 w - -\n", "info string illegal position: no position"},
      {"illegal move", "position startpos moves e2e4 e2e4\n", "info string illegal move e2e4: no position"},
      {"no kind", "position\n", "info string position needs startpos or fen: no position"},
      {"no position yet", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSandbox sandbox;
    EngineRun run = sandbox.Run("uci\n" + c.input + "go depth 3\nquit\n", 30000, Uci);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    if (!c.info.empty()) {
      EXPECT_NE(run.output.find(c.info + "\n"), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("bestmove 0000\n"), std::string::npos) << run.output;
    EXPECT_EQ(FindLine(run.log, "-FEN:"), -1);
  }
}

TEST(Uci, ClocksAndLimits) {
  struct Case {
    const char* go;
    int atMostMs;
    int atLeastMs = 0;
  };
  // A negative clock moves at once; movetime is the time; depth ends the search by itself; an
  // increment with moves to go budgets as "level" and "time" do (2 s / 2 + 0.1 s); words that
  // are not read are passed over.
  const Case cases[] = {
      {"go wtime -100 btime 5000", 1500},
      {"go movetime 300", 1500},
      {"go depth 2", 1500},
      {"go wtime 2000 btime 2000 winc 100 binc 100 movestogo 2", 2500},
      {"go nodes 5 mate 3 searchmoves e2e4 wtime 200", 1500},
      // No clock at all: the five-minute share of the xboard mode (7.47 s, up to three times
      // that for a search failing low).
      {"go", 25000, 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    EngineSandbox sandbox;
    EngineSession session(sandbox, Uci);
    session.Send("uci\nsetoption name OwnBook value false\nposition startpos\n");
    const auto sent = std::chrono::steady_clock::now();
    session.Send(std::string(c.go) + "\n");
    const std::string best = BestMove(session.NextOutputLine("bestmove ", 30000));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_TRUE(LegalAfter({}, best)) << best;
    EXPECT_LT(took, c.atMostMs);
    EXPECT_GE(took, c.atLeastMs);
    session.Send("quit\n");
    EXPECT_EQ(session.Finish().exitCode, 0);
  }
}

TEST(Uci, SameSessionSameMovesAtFixedDepth) {
  const std::string input =
      "uci\nsetoption name OwnBook value false\nucinewgame\nposition startpos\ngo depth 5\n"
      "position startpos moves e2e4 e7e5 g1f3\ngo depth 5\nposition fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -\n"
      "go depth 5\nquit\n";
  std::string first;
  for (int run = 0; run < 2; ++run) {
    EngineSandbox sandbox;
    EngineRun result = sandbox.Run(input, 30000, Uci);
    ASSERT_TRUE(result.finished);
    std::string moves;
    for (const std::string& line : SplitLines(result.output)) {
      if (line.rfind("bestmove ", 0) == 0) moves += line + "\n";
    }
    EXPECT_EQ(std::count(moves.begin(), moves.end(), '\n'), 3);
    if (run == 0) first = moves;
    EXPECT_EQ(moves, first);
  }
  EXPECT_NE(first.find("bestmove d1d8"), std::string::npos);
}

TEST(Uci, BenchCommandCountsTheBenchNodes) {
  EngineSandbox sandbox;
  const std::string engine = QUILLO_ENGINE_PATH;
  const std::string bench = QUILLO_BENCH_PATH;
  // Run in the sandbox: the engine rewrites the Quillo.log of its working directory.
  FILE* own = popen(("cd " + sandbox.Dir().string() + " && " + engine + " bench 4").c_str(), "r");
  ASSERT_NE(own, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, own), nullptr);
  EXPECT_EQ(pclose(own), 0);
  unsigned long long nodes = 0, nps = 0;
  ASSERT_EQ(std::sscanf(line, "%llu nodes %llu nps", &nodes, &nps), 2) << line;
  FILE* tool = popen(("cd " + sandbox.Dir().string() + " && " + bench + " bench 4 | tail -n 1").c_str(), "r");
  ASSERT_NE(tool, nullptr);
  char total[256] = {};
  ASSERT_NE(std::fgets(total, sizeof total, tool), nullptr);
  pclose(tool);
  unsigned long long toolNodes = 0;
  ASSERT_EQ(std::sscanf(total, "bench nodes %llu", &toolNodes), 1) << total;
  EXPECT_EQ(nodes, toolNodes);
}

}  // namespace
