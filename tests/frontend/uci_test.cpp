// The UCI protocol through the real engine binary: the handshake and options, positions given as
// whole games, the kinds of "go", "stop", "ponderhit", "isready" while searching, and input that
// leaves no position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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
            "option name Hash type spin default 80 min 1 max 65536\n"
            "option name Threads type spin default 1 min 1 max 64\n"
            "option name Ponder type check default false\noption name OwnBook type check default true\n"
            "option name UCI_AnalyseMode type check default false\n"
            "option name Move Overhead type spin default 10 min 0 max 5000\n"
            "option name MultiPV type spin default 1 min 1 max 64\n"
            "option name Clear Hash type button\nuciok\nreadyok\n"
            "info string bad value for Ponder: perhaps (ignored)\n");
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
      // A move time longer than the clock allows: half the clock.
      {"go wtime 600 btime 600 movetime 5000", 1000},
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

// ---- What real clients do ------------------------------------------------------------------

// Copies the build's opening book into the sandbox, as a user's engine folder holds it.
void CopyBook(const EngineSandbox& sandbox) {
  std::filesystem::copy_file(std::filesystem::path(QUILLO_ENGINE_PATH).parent_path() / "Quillo.book",
                             sandbox.Dir() / "Quillo.book", std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The info lines of an output that report a line of the search (not the progress lines a search
// longer than a second prints between them).
std::vector<std::string> ScoreLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesStartingWith(output, "info depth")) {
    if (line.find(" score ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The value of key in an info line: the word after it ("cp 12" for score, every move after
// pv), "" when absent.
std::string InfoField(const std::string& line, const std::string& key) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] != key) continue;
    if (key == "score" && i + 2 < words.size()) return words[i + 1] + " " + words[i + 2];
    if (key != "pv") return words[i + 1];
    std::string moves;
    for (size_t j = i + 1; j < words.size(); ++j) moves += (moves.empty() ? "" : " ") + words[j];
    return moves;
  }
  return "";
}

// Whether every move of the text is legal in turn after the FEN and the moves before.
bool LegalSequence(const std::string& fen, const std::vector<std::string>& before, const std::string& text) {
  Pos.currentFrame = &PlyFrames[0];
  if (!SetupPosition(fen.c_str(), false)) return false;
  for (const std::string& m : before) {
    if (!MakeGameMove(ParseCoordinateMove(m.c_str()))) return false;
  }
  std::istringstream words(text);
  std::string word;
  int count = 0;
  while (words >> word) {
    const Move move = ParseCoordinateMove(word.c_str());
    if (!IsLegalGameMove(move) || !MakeGameMove(move)) return false;
    ++count;
  }
  return count > 0;
}

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The output of one run of input in UCI mode (chosen by the input itself).
std::string UciOutput(const std::string& input, bool withBook = false) {
  EngineSandbox sandbox;
  if (withBook) CopyBook(sandbox);
  EngineRun run = sandbox.Run(input, 60000);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  return run.output;
}

TEST(UciClients, AnyWordOnlyUciHasChoosesUci) {
  struct Case {
    const char* input;
    const char* answer;
  };
  // Some interfaces set options and ask for readiness before "uci".
  const Case cases[] = {
      {"setoption name OwnBook value true\nisready\nsetoption name Ponder value false\nuci\n", "uciok"},
      {"isready\n", "readyok"},
      {"ucinewgame\nisready\n", "readyok"},
      {"position startpos\ngo depth 2\n", "bestmove "},
      {"debug off\nuci\n", "uciok"},
      {"register later\nuci\n", "uciok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string output = UciOutput(std::string(c.input) + "quit\n");
    EXPECT_NE(output.find(c.answer), std::string::npos) << output;
    EXPECT_EQ(output.find("feature"), std::string::npos) << output;
    EXPECT_EQ(output.find("Engine works only"), std::string::npos) << output;
  }
}

TEST(UciClients, AnalysisSearchesWhereTheBookHasAMove) {
  EngineSandbox sandbox;
  CopyBook(sandbox);
  EngineSession session(sandbox);
  // A game move from the book: an info line with the move, then the move.
  size_t seen = 0;
  session.Send("uci\nposition startpos\ngo movetime 5000\n");
  const std::string book = BestMove(session.NextOutputLine("bestmove ", 1000));
  EXPECT_TRUE(LegalAfter({}, book)) << book;
  const std::string said = session.Output().substr(seen);
  EXPECT_NE(said.find("info depth 0 seldepth 0 multipv 1 score cp 0 "), std::string::npos) << said;
  EXPECT_NE(said.find(" pv " + book + "\n"), std::string::npos) << said;
  // An interface that sends a FEN for every move meets the book too.
  seen = session.Output().size();
  session.Send("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\ngo movetime 5000\n");
  const std::string reply = BestMove(session.NextOutputLine("bestmove ", 1000));
  EXPECT_TRUE(LegalAfter({"e2e4"}, reply)) << reply;
  EXPECT_NE(session.Output().find("info string book move " + reply, seen), std::string::npos);
  session.Send("position startpos\n");
  // Analysis of the same position searches.
  seen = session.Output().size();
  session.Send("go infinite\n");
  ASSERT_NE(session.NextOutputLine("info depth 3 ", 5000), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(session.Output().find("bestmove", seen), std::string::npos);
  EXPECT_EQ(session.Output().find("book move", seen), std::string::npos);
  session.Send("stop\n");
  const std::string best = BestMove(session.NextOutputLine("bestmove ", 3000));
  EXPECT_TRUE(LegalAfter({}, best)) << best;
  // The line just before the move is an info line whose variation starts with it.
  const std::vector<std::string> lines = SplitLines(session.Output());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(InfoField(lines[lines.size() - 2], "pv").substr(0, best.size()), best) << lines[lines.size() - 2];

  // The analyse mode keeps the book quiet even for a game move; searchmoves too.
  seen = session.Output().size();
  session.Send("setoption name UCI_AnalyseMode value true\ngo movetime 200\n");
  ASSERT_NE(BestMove(session.NextOutputLine("bestmove ", 3000)), "");
  EXPECT_EQ(session.Output().find("book move", seen), std::string::npos);
  EXPECT_NE(session.Output().find("info depth 1 ", seen), std::string::npos);
  seen = session.Output().size();
  session.Send("setoption name UCI_AnalyseMode value false\ngo movetime 200 searchmoves a2a3 h2h3\n");
  const std::string chosen = BestMove(session.NextOutputLine("bestmove ", 3000));
  EXPECT_TRUE(chosen == "a2a3" || chosen == "h2h3") << chosen;
  EXPECT_EQ(session.Output().find("book move", seen), std::string::npos);

  session.Send("quit\n");
  EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST(UciClients, GoLimitsAreKept) {
  struct Case {
    const char* what;
    std::string fen;
    std::string go;
    std::vector<std::string> answers;  // the moves allowed, any legal move when empty
    std::string lastInfo;              // text the last info line must hold
  };
  const Case cases[] = {
      {"depth 1 searches one iteration", StartFen, "go depth 1", {}, "info depth 1 "},
      {"depth 0 searches as depth 1", StartFen, "go depth 0", {}, "info depth 1 "},
      {"a mate in two is found and reported",
       "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
       "go mate 2",
       {"d5f6"},
       " score mate 2 "},
      {"searchmoves leave the mate in one out",
       "k7/8/1K6/8/8/8/8/7R w - - 0 1",
       "go depth 6 searchmoves h1h3 h1h7",
       {"h1h7"},
       " score mate 2 "},
      {"nodes with movetime: the nodes end it", StartFen, "go nodes 3000 movetime 60000", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    const std::string output =
        UciOutput("uci\nsetoption name OwnBook value false\nposition fen " + c.fen + "\n" + c.go + "\nisready\nquit\n");
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(took, 20000);
    const std::vector<std::string> best = LinesStartingWith(output, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << output;
    const std::string move = BestMove(best[0]);
    EXPECT_TRUE(LegalSequence(c.fen, {}, move)) << move;
    if (!c.answers.empty()) {
      EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), move), c.answers.end()) << move;
    }
    const std::vector<std::string> infos = ScoreLines(output);
    ASSERT_FALSE(infos.empty()) << output;
    EXPECT_NE(infos.back().find(c.lastInfo), std::string::npos) << infos.back();
  }
}

TEST(UciClients, NodeLimitStopsNearTheCount) {
  const std::string output =
      UciOutput("uci\nsetoption name OwnBook value false\nposition startpos\ngo nodes 20000\nquit\n");
  const std::vector<std::string> infos = ScoreLines(output);
  ASSERT_FALSE(infos.empty()) << output;
  const long nodes = std::stol(InfoField(infos.back(), "nodes"));
  // The limit is checked every 1,024 nodes; the iterations of depth 1 and 2 always finish.
  EXPECT_GE(nodes, 20000);
  EXPECT_LT(nodes, 24000);
}

TEST(UciClients, ADepthBelowTheTablesRootSlotIsStillSearched) {
  const std::string output = UciOutput(
      "uci\nsetoption name OwnBook value false\nposition startpos moves e2e4\ngo depth 8\nisready\n"
      "position startpos moves e2e4\ngo depth 3\nquit\n");
  const size_t second = output.find("readyok");
  ASSERT_NE(second, std::string::npos);
  const std::vector<std::string> infos = ScoreLines(output.substr(second));
  for (const char* depth : {"info depth 1 ", "info depth 2 ", "info depth 3 "}) {
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(), [&](const std::string& l) { return l.rfind(depth, 0) == 0; }))
        << depth << "\n"
        << output;
  }
  for (const std::string& line : infos) EXPECT_NE(InfoField(line, "nodes"), "0") << line;
}

TEST(UciClients, DrawnAndFinishedRoots) {
  struct Case {
    const char* what;
    std::string position;
    std::string score;     // the score of the last info line
    std::string bestmove;  // "" for any legal move
  };
  const Case cases[] = {
      // The fifty-move count from the FEN: after Ka2 the game is drawn, not lost.
      {"fifty-move count from the FEN", "fen 8/8/8/8/8/2k5/8/K6q w - - 99 120", "cp 0", "a1a2"},
      {"threefold repetition on the board", "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "cp 0", ""},
      {"mated", "fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0", "0000"},
      {"stalemated", "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0", "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output =
        UciOutput("uci\nsetoption name OwnBook value false\nposition " + c.position + "\ngo depth 4\nquit\n");
    const std::vector<std::string> infos = ScoreLines(output);
    ASSERT_FALSE(infos.empty()) << output;
    EXPECT_EQ(InfoField(infos.back(), "score"), c.score) << infos.back();
    EXPECT_EQ(output.find("mate -0"), std::string::npos) << output;
    const std::string best = BestMove(LinesStartingWith(output, "bestmove ").at(0));
    if (!c.bestmove.empty()) {
      EXPECT_EQ(best, c.bestmove);
    }
    if (c.bestmove != "0000") {
      EXPECT_NE(best, "0000");
    }
  }
  // "go infinite" on a mated root answers only when stopped.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("uci\nposition fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\ngo infinite\n");
  EXPECT_EQ(InfoField(session.NextOutputLine("info depth 0", 3000), "score"), "mate 0");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(session.Output().find("bestmove"), std::string::npos);
  session.Send("stop\n");
  EXPECT_EQ(session.NextOutputLine("bestmove", 3000), "bestmove 0000");
  session.Send("quit\n");
  EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST(UciClients, EveryLinePrintedIsUci) {
  // No book in the folder, a start placement without castling rights, a rejected FEN, an
  // illegal move, an unknown option, a stop with no search.
  const std::string output = UciOutput(
      "uci\nposition startpos\ngo depth 3\nucinewgame\nposition startpos moves e2e4\ngo depth 2\n"
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1\ngo depth 2\n"
      "position fen 8/8/8/8/8/8/8/8 w - -\ngo depth 2\nposition startpos moves e2e5\ngo depth 2\n"
      "setoption name NoSuchThing value 3\nstop\nquit\n");
  int bookErrors = 0;
  for (const std::string& line : SplitLines(output)) {
    const std::string word = line.substr(0, line.find(' '));
    EXPECT_TRUE(word == "id" || word == "option" || word == "uciok" || word == "readyok" || word == "bestmove" ||
                word == "info")
        << line;
    bookErrors += line.rfind("info string book error", 0) == 0;
  }
  // Once per run.
  EXPECT_EQ(bookErrors, 1) << output;
}

TEST(UciClients, InfoLinesCarryWhatAGuiShows) {
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  const std::string output =
      UciOutput("uci\nsetoption name OwnBook value false\nposition fen " + fen + " moves f1b5\ngo depth 7\nquit\n");
  const std::vector<std::string> infos = ScoreLines(output);
  ASSERT_GE(infos.size(), 7u);
  for (const std::string& line : infos) {
    // The fields in the order GUIs expect, each present.
    size_t at = 0;
    for (const char* key :
         {" seldepth ", " multipv 1 ", " score ", " nodes ", " nps ", " hashfull ", " tbhits 0 ", " time ", " pv "}) {
      const size_t found = line.find(key, at);
      ASSERT_NE(found, std::string::npos) << key << " in " << line;
      at = found;
    }
    EXPECT_TRUE(LegalSequence(fen, {"f1b5"}, InfoField(line, "pv"))) << line;
    EXPECT_GE(std::stoi(InfoField(line, "seldepth")), std::stoi(InfoField(line, "depth")));
  }
  // About once a second of a long search: the move being searched and the counts.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("uci\nsetoption name OwnBook value false\nposition startpos\ngo infinite\n");
  const std::string current = session.NextOutputLine("info depth ", 0);
  EXPECT_NE(session.NextOutputLine("info nodes ", 4000), "");
  EXPECT_NE(session.Output().find(" currmove "), std::string::npos);
  EXPECT_NE(session.Output().find(" currmovenumber "), std::string::npos);
  session.Send("stop\nquit\n");
  EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST(UciClients, OptionNamesAndSeparatorsAsClientsWriteThem) {
  // Any case, blanks and tabs in runs, a button without a value, a value with blanks.
  const std::string output = UciOutput(
      "uci\nsetoption name ownbook value FALSE\nsetoption\tname  Clear   Hash\nsetoption name move overhead value 50\n"
      "setoption name UCI_AnalyseMode value True\nposition\tstartpos\tmoves\te2e4  e7e5\ngo\tdepth\t3\nquit\n",
      true);
  EXPECT_EQ(output.find("info string"), std::string::npos) << output;
  EXPECT_EQ(output.find("book move"), std::string::npos) << output;
  const std::string best = BestMove(LinesStartingWith(output, "bestmove ").at(0));
  EXPECT_TRUE(LegalAfter({"e2e4", "e7e5"}, best)) << best;
}

TEST(UciClients, TheTableOutlivesPositionsUntilANewGame) {
  // Nodes of the last info line of each search.
  const std::string a = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n";
  const std::string b = "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n";
  const std::string output = UciOutput("uci\nsetoption name OwnBook value false\n" + a + "go depth 8\n" + b +
                                       "go depth 6\n" + a + "go depth 8\nucinewgame\n" + a + "go depth 8\nquit\n");
  std::vector<long> nodes;
  std::string last;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind("info depth", 0) == 0) last = line;
    if (line.rfind("bestmove", 0) == 0) nodes.push_back(std::stol(InfoField(last, "nodes")));
  }
  ASSERT_EQ(nodes.size(), 4u) << output;
  // Back on a position searched before, the table still holds its tree; after a new game the
  // search starts from nothing, as the first one did.
  EXPECT_LT(nodes[2] * 2, nodes[0]);
  EXPECT_EQ(nodes[3], nodes[0]);
}

TEST(UciClients, AnIllegalMoveKeepsThePositionBeforeIt) {
  const std::string output =
      UciOutput("uci\nsetoption name OwnBook value false\nposition startpos moves e2e4 e2e4 e7e5\ngo depth 3\nquit\n");
  EXPECT_NE(output.find("info string illegal move e2e4"), std::string::npos) << output;
  const std::string best = BestMove(LinesStartingWith(output, "bestmove ").at(0));
  EXPECT_TRUE(LegalAfter({"e2e4"}, best)) << best;
}

TEST(UciClients, MateDistancesStayExactAcrossTheGamesSearches) {
  // A mate in three played out with the table kept between the searches: each search reports
  // the distance that is left (checked with another engine), at every depth.
  const std::string fen = "7k/8/8/8/5K2/8/8/6Q1 w - - 0 1";
  struct Step {
    std::string moves;
    std::string score;
  };
  const Step steps[] = {
      {"", "mate 3"},
      {" moves f4e5 h8h7", "mate 2"},
      {" moves f4e5 h8h7 e5f6 h7h6", "mate 1"},
      // The position after f4e5 with Black to move: mated in two.
      {" moves f4e5", "mate -2"},
  };
  std::string input = "uci\nsetoption name OwnBook value false\n";
  for (const Step& step : steps) input += "position fen " + fen + step.moves + "\ngo depth 9\nisready\n";
  const std::string output = UciOutput(input + "quit\n");
  const std::vector<std::string> lines = SplitLines(output);
  size_t step = 0;
  for (const std::string& line : lines) {
    if (line == "readyok") ++step;
    if (line.rfind("info depth", 0) != 0 || InfoField(line, "score").rfind("mate", 0) != 0) continue;
    ASSERT_LT(step, std::size(steps));
    EXPECT_EQ(InfoField(line, "score"), steps[step].score) << line;
  }
  EXPECT_EQ(step, std::size(steps));
}

TEST(UciClients, OneLegalMoveIsPlayedAtOnce) {
  // Only Ka2 is legal; the clock would give the move 7.5 seconds.
  const auto start = std::chrono::steady_clock::now();
  const std::string output =
      UciOutput("uci\nposition fen 8/8/8/8/8/2k5/8/K6q w - - 0 60\ngo wtime 300000 btime 300000\nisready\nquit\n");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            3000);
  EXPECT_EQ(BestMove(LinesStartingWith(output, "bestmove ").at(0)), "a1a2");
}

TEST(UciClients, EndOfInputStillAnswersTheGameMove) {
  // A script pipes its commands in and closes its end: the search ends in its own time.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("uci\nposition startpos moves e2e4\ngo movetime 300\n", 20000, nullptr, Feed::AllAtOnce);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << run.output;
  EXPECT_TRUE(LegalAfter({"e2e4"}, BestMove(best[0])));
}

TEST(UciClients, HashSizesTheTable) {
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("uci\nsetoption name OwnBook value false\nisready\n");
  ASSERT_EQ(session.NextOutputLine("readyok"), "readyok");
  const long before = ResidentMegabytes(session.Pid());
  session.Send("setoption name hash value 400\nposition startpos\ngo depth 5\n");
  EXPECT_NE(BestMove(session.NextOutputLine("bestmove ")), "");
  session.Send("isready\n");
  ASSERT_EQ(session.NextOutputLine("readyok"), "readyok");
  const long large = ResidentMegabytes(session.Pid());
  EXPECT_GT(large - before, 250) << "the 80 MB table became one of 400 MB";
  session.Send("setoption name Hash value 1\nisready\n");
  ASSERT_EQ(session.NextOutputLine("readyok"), "readyok");
  EXPECT_GT(large - ResidentMegabytes(session.Pid()), 300) << "the 400 MB table was not given back";
  // A search on the smallest table still answers a legal move.
  session.Send("position startpos moves e2e4\ngo depth 6\n");
  EXPECT_TRUE(LegalAfter({"e2e4"}, BestMove(session.NextOutputLine("bestmove "))));
  // Sizes outside the option's range, or beyond the machine, keep the table.
  session.Send("setoption name Hash value 0\nsetoption name Hash value 65537\n");
  EXPECT_EQ(session.NextOutputLine("info string"), "info string bad value for Hash: 0 (ignored)");
  EXPECT_EQ(session.NextOutputLine("info string"), "info string bad value for Hash: 65537 (ignored)");
  const long memory = sysconf(_SC_PHYS_PAGES) / 1024 * sysconf(_SC_PAGESIZE) / 1024;
  if (memory < 65536) {
    session.Send("setoption name Hash value 65536\n");
    EXPECT_EQ(session.NextOutputLine("info string"),
              "info string Hash 65536 MB cannot be allocated here: the table keeps its 1 MB");
  }
  session.Send("quit\n");
  EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST(UciClients, MultiPvShowsSeveralLinesEachIteration) {
  // Each iteration prints lines 1..K: distinct legal first moves, legal variations, scores best
  // first; the move played is the last iteration's first line. searchmoves limits the lines to
  // the moves given, and MultiPV 1 (or a bad value, ignored) prints "multipv 1" only.
  struct Case {
    std::string setup;
    std::string go;
    int lines;
  };
  const std::string middle = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9";
  const Case cases[] = {
      {"setoption name MultiPV value 3\nposition fen " + middle, "go depth 6", 3},
      {"setoption name multipv value 5\nposition startpos moves e2e4", "go depth 5", 5},
      {"setoption name MultiPV value 4\nposition fen " + middle, "go depth 5 searchmoves c4d5 a2a3", 2},
      {"setoption name MultiPV value 0\nposition fen " + middle, "go depth 4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + " / " + c.go);
    const std::string output =
        UciOutput("uci\nsetoption name OwnBook value false\n" + c.setup + "\n" + c.go + "\nisready\nquit\n");
    const std::vector<std::string> lines = ScoreLines(output);
    const std::string fen = c.setup.find("fen ") != std::string::npos ? middle : StartFen;
    const std::vector<std::string> before =
        c.setup.find("e2e4") != std::string::npos ? std::vector<std::string>{"e2e4"} : std::vector<std::string>{};
    ASSERT_FALSE(lines.empty()) << output;
    std::set<std::string> firsts;
    std::string depth;
    int expectedNumber = 1;
    int previousScore = 0;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      const int number = std::stoi(InfoField(line, "multipv"));
      if (number == 1) {
        // A new iteration begins only after the last one printed all its lines.
        EXPECT_EQ(expectedNumber == 1 || expectedNumber == c.lines + 1, true);
        firsts.clear();
        depth = InfoField(line, "depth");
      }
      EXPECT_EQ(number, expectedNumber == c.lines + 1 ? 1 : expectedNumber);
      expectedNumber = number + 1;
      EXPECT_EQ(InfoField(line, "depth"), depth);
      const std::string pv = InfoField(line, "pv");
      EXPECT_TRUE(LegalSequence(fen, before, pv));
      const std::string first = pv.substr(0, pv.find(' '));
      EXPECT_TRUE(firsts.insert(first).second) << first;
      const std::string score = InfoField(line, "score");
      ASSERT_EQ(score.rfind("cp ", 0), 0u);
      const int cp = std::stoi(score.substr(3));
      if (number > 1) {
        EXPECT_LE(cp, previousScore);
      }
      previousScore = cp;
      if (c.go.find("searchmoves") != std::string::npos) {
        EXPECT_TRUE(first == "c4d5" || first == "a2a3");
      }
    }
    EXPECT_EQ(expectedNumber, c.lines + 1);
    // The move played is the last iteration's first line.
    const std::vector<std::string> all = ScoreLines(output);
    std::string lastFirst;
    for (const std::string& line : all) {
      if (InfoField(line, "multipv") == "1") lastFirst = InfoField(line, "pv").substr(0, 4);
    }
    const std::vector<std::string> answers = LinesStartingWith(output, "bestmove ");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(BestMove(answers[0]).substr(0, 4), lastFirst);
  }
}

}  // namespace
