// The extended protocol mode ("quillo --extended"): its feature lines, ping, thinking lines,
// move now, fixed time and depth, the table size; and the default mode left exactly as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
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

using Lines = std::vector<std::string>;

const char* const Extended = "--extended";

void ExpectCleanExit(const EngineRun& run) {
  EXPECT_TRUE(run.finished) << "the engine did not end";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
}

const std::regex ThinkingLine("^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+( [a-h][1-8][a-h][1-8][qnrb]?)*$");
const Lines ExtraFeatures = {
    "feature ping=1",    "feature myname=\"Quillo\"", "feature sigint=0",
    "feature sigterm=0", "feature colors=0",          "feature analyze=1",
    "feature memory=1",  "feature exclude=1",         "feature option=\"MultiPV -spin 1 1 64\"",
    "feature smp=1"};

bool IsExtraFeature(const std::string& line) {
  for (const std::string& feature : ExtraFeatures) {
    if (line == feature) return true;
  }
  return false;
}

// Index of the first line at or after from that starts with text, or -1.
int Find(const Lines& lines, const std::string& text, int from = 0) { return FindLine(lines, text, from); }

TEST(ExtendedMode, RecordedSessionInBothModes) {
  const std::string session =
      "xboard\nprotover 2\naccepted ping\naccepted myname\nmemory 66\nnew\nforce\ne2e4\ne7e5\npost\nping 7\n"
      "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo\n?\nping 8\nnopost\n"
      "setboard r5k1/8/8/8/8/8/5PPP/6K1 b - -\ngo\nst 1\nsd 3\nquit\n";
  EngineSandbox sandbox;
  EngineRun plain = sandbox.Run(session);
  ExpectCleanExit(plain);
  EngineRun extended = sandbox.Run(session, 30000, Extended);
  ExpectCleanExit(extended);

  // Without the option the extended words are ordinary words, logged and ignored.
  std::string expected = std::string(HandshakeOutput) + "tellusererror BOOK ERROR!\n";
  EXPECT_EQ(plain.output.substr(0, expected.size()), expected);
  Lines plainLines = SplitLines(plain.output);
  Lines played;
  for (const std::string& line : plainLines) {
    if (line.rfind("move ", 0) == 0 || line.find('{') != std::string::npos) played.push_back(line);
  }
  EXPECT_EQ(played, (Lines{"move a1a8", "1-0 {Quillo mates 1}", "move a8a1", "0-1 {Quillo mates 1}"}));
  for (const std::string& line : plainLines) {
    EXPECT_EQ(line.rfind("pong", 0), std::string::npos) << line;
    EXPECT_FALSE(std::regex_match(line, ThinkingLine)) << line;
  }
  // A word the mode does not act on takes the rest of its line with it.
  EXPECT_EQ(CommandWords(plain.log), (Lines{"protover", "accepted", "accepted", "memory",   "new", "force", "e2e4",
                                            "e7e5",     "post",     "ping",     "setboard", "go",  "?",     "ping",
                                            "nopost",   "setboard", "go",       "st",       "sd",  "quit"}));

  // With it: the same output once the mode's own lines are taken out.
  const Lines lines = SplitLines(extended.output);
  Lines rest;
  for (const std::string& line : lines) {
    if (IsExtraFeature(line) || line.rfind("pong ", 0) == 0 || std::regex_match(line, ThinkingLine)) continue;
    rest.push_back(line);
  }
  // The default mode declines analysis, which the extended mode offers among its own lines.
  Lines plainWithoutDecline;
  for (const std::string& line : plainLines) {
    if (line != "feature analyze=0") plainWithoutDecline.push_back(line);
  }
  EXPECT_EQ(rest, plainWithoutDecline);

  // The feature lines come before "feature done=1", in order.
  const int done = Find(lines, "feature done=1");
  ASSERT_GT(done, 0);
  ASSERT_GE(done, static_cast<int>(ExtraFeatures.size()));
  EXPECT_EQ(Lines(lines.begin() + done - static_cast<int>(ExtraFeatures.size()), lines.begin() + done), ExtraFeatures);
  // "memory 66" gave the table what the pawn cache's 2 MB leave, at "new".
  EXPECT_GT(FindLine(extended.log, "-M: transposition table 64 MB"), FindLine(extended.log, "::cmd:: new"));
  // "pong" answers when every command before it has taken effect.
  const int pong7 = Find(lines, "pong 7");
  const int move1 = Find(lines, "move a1a8");
  const int result1 = Find(lines, "1-0 {Quillo mates 1}");
  const int pong8 = Find(lines, "pong 8");
  ASSERT_GE(pong7, 0);
  EXPECT_LT(pong7, move1);
  EXPECT_GT(pong8, result1);
  // Thinking lines while "post" is on: the mate in one shown as 100001, its move first.
  int thinking = 0;
  for (int i = pong7; i < move1; ++i) {
    if (!std::regex_match(lines[i], ThinkingLine)) continue;
    ++thinking;
    EXPECT_EQ(lines[i].substr(0, 9), "2 100001 ") << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - 5), " a1a8") << lines[i];
  }
  EXPECT_GE(thinking, 1);
  // None after "nopost".
  for (int i = pong8; i < static_cast<int>(lines.size()); ++i) {
    EXPECT_FALSE(std::regex_match(lines[i], ThinkingLine)) << lines[i];
  }
  // "accepted" and its feature name are read together; "?" with nothing to hurry is ignored.
  EXPECT_EQ(Find(extended.log, "-M: tellusererror Illegal position"), -1);
}

// "memory N" sizes the table at the next "new" (N less the pawn cache's 2 MB): the engine's
// memory follows, and a size the machine cannot hold is refused with a "telluser" line.
TEST(ExtendedMode, MemorySizesTheTableAtTheNextNewGame) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nmemory 402\nping 1\n");
  ASSERT_EQ(session.NextOutputLine("pong"), "pong 1");
  const long before = ResidentMegabytes(session.Pid());
  EXPECT_EQ(FindLine(session.Log(), "-M: transposition table"), -1) << "resized before the new game";
  session.Send("new\nping 2\n");
  ASSERT_EQ(session.NextOutputLine("pong"), "pong 2");
  const long large = ResidentMegabytes(session.Pid());
  EXPECT_GT(large - before, 250) << "the 80 MB table became one of 400 MB";
  session.Send("memory 18\nnew\nping 3\n");
  ASSERT_EQ(session.NextOutputLine("pong"), "pong 3");
  EXPECT_GT(large - ResidentMegabytes(session.Pid()), 300) << "the 400 MB table was not given back";
  const long memory = sysconf(_SC_PHYS_PAGES) / 1024 * sysconf(_SC_PAGESIZE) / 1024;
  if (memory < 65536) {
    session.Send("memory 70000\nnew\nping 4\n");
    EXPECT_EQ(session.NextOutputLine("telluser"),
              "telluser Quillo cannot allocate a hash table of 65536 MB and keeps its 16 MB");
    ASSERT_EQ(session.NextOutputLine("pong"), "pong 4");
  }
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  const int first = FindLine(run.log, "-M: transposition table 400 MB");
  ASSERT_GE(first, 0);
  EXPECT_GT(FindLine(run.log, "-M: transposition table 16 MB", first), first);
}

TEST(ExtendedMode, MoveNowWhileThinking) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  // About 25 seconds for the move, unless hurried.
  session.Send("xboard\nnew\nlevel 40 5 0\ntime 100000\notim 100000\ne2e4\n");
  ASSERT_GE(session.WaitForLog("M-WAIT "), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = std::chrono::steady_clock::now();
  session.Send("?\n");
  const std::string move = session.NextOutputLine("move ", 5000);
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_NE(move, "");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked).count(), 1000);
  // A word that arrives while the engine thinks is run after the move.
  session.Send("force\nquit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_LT(FindLine(run.log, "::cmd:: ?"), FindLine(run.log, "move " + move.substr(5) + "\t"));
}

TEST(ExtendedMode, FixedTimeAndDepth) {
  EngineSandbox sandbox;
  {
    EngineSession session(sandbox, Extended);
    session.Send("xboard\nnew\nst 1\ne2e4\nping 3\n");
    const auto start = std::chrono::steady_clock::now();
    const std::string move = session.NextOutputLine("move ", 10000);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(move, "");
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 3000);
    // The ping read while the engine thought is answered after its move.
    EXPECT_EQ(session.NextOutputLine("pong", 5000), "pong 3");
    session.Send("quit\n");
    ExpectCleanExit(session.Finish());
  }
  {
    // A 25-second budget, but the depth limit ends the search first.
    EngineRun run = sandbox.Run("xboard\nnew\npost\nsd 4\nlevel 40 5 0\ntime 100000\notim 100000\neasy\ne2e4\nquit\n",
                                20000, Extended);
    ExpectCleanExit(run);
    Lines depths;
    for (const std::string& line : SplitLines(run.output)) {
      if (std::regex_match(line, ThinkingLine)) depths.push_back(line.substr(0, line.find(' ')));
    }
    ASSERT_FALSE(depths.empty());
    EXPECT_EQ(depths.back(), "4");
    EXPECT_EQ(FindLine(run.log, "-E: 5:"), -1);
    EXPECT_EQ(SplitLines(run.output).back().rfind("move ", 0), 0u);
  }
}

TEST(ExtendedMode, AnalysisFollowsTheBoardAndNeverMoves) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
  session.Send("xboard\nprotover 2\nnew\nforce\npost\nanalyze\n");
  ASSERT_GE(session.WaitForLog("-FEN:"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Send(".\n");
  const std::string stat = session.NextOutputLine("stat01: ");
  // Centiseconds, nodes, depth, moves left, the 20 moves of the start position, the move searched.
  EXPECT_TRUE(std::regex_match(stat, std::regex("^stat01: [0-9]+ [0-9]+ [0-9]+ [0-9]+ 20( [a-h][1-8][a-h][1-8])?$")))
      << stat;
  session.Send("e2e4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.Send("undo\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.Send("setboard " + mate + "\n");
  // The mate in one is found (the analysis shows its lines from depth 1) and shown as a mate,
  // with no move made.
  EXPECT_NE(session.NextOutputLine("1 100001 "), "");
  session.Send("exit\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_EQ(run.output.find("move "), std::string::npos);
  // Each command restarted the search on the board it left.
  Lines fens;
  for (const std::string& line : run.log) {
    if (line.rfind("-FEN:\t", 0) == 0) fens.push_back(line.substr(6));
  }
  const Lines expected = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                          "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", mate};
  ASSERT_GE(fens.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fens[i], expected[i]) << i;
  // After "exit" no search starts again.
  EXPECT_EQ(FindLine(run.log, "-M: entered StartEngine", FindLine(run.log, "::cmd:: exit")),
            FindLine(run.log, "-M: entered StartEngine", FindLine(run.log, "::cmd:: quit")));
}

TEST(ExtendedMode, PonderLinesStartWithTheMovePonderedOn) {
  // After its move the engine ponders on the reply it expects: each thinking line shows that
  // reply first, and no line reports an iteration that searched nothing.
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nnew\nhard\npost\nlevel 40 5 0\ntime 1000\notim 1000\ne2e4\n");
  ASSERT_NE(session.NextOutputLine("move ", 10000), "");
  const int ponder = session.WaitForLog("-ponder move: ", 0, 5000);
  ASSERT_GE(ponder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string predicted = session.Log()[ponder].substr(14);
  const size_t moved = session.Output().find("move ");
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  const Lines after = SplitLines(run.output.substr(run.output.find('\n', moved) + 1));
  int lines = 0;
  for (const std::string& line : after) {
    if (!std::regex_match(line, ThinkingLine)) continue;
    ++lines;
    std::istringstream words(line);
    std::string depth, score, time, nodes, first;
    words >> depth >> score >> time >> nodes >> first;
    EXPECT_EQ(first, predicted) << line;
    EXPECT_NE(nodes, "0") << line;
  }
  EXPECT_GT(lines, 0) << run.output;
}

TEST(ExtendedMode, AnalysisOfAFinishedGame) {
  // Mated with a pseudo-legal king move in the list (Kh8 along the queen's rank) and stalemated:
  // the analysis shows the result and keeps running until "exit".
  for (const char* fen : {"2Q3k1/8/6K1/8/8/8/8/8 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
    SCOPED_TRACE(fen);
    EngineSandbox sandbox;
    EngineSession session(sandbox, Extended);
    session.Send(std::string("xboard\nprotover 2\npost\nsetboard ") + fen + "\nanalyze\n");
    ASSERT_GE(session.WaitForLog("-FEN:"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.Send("exit\nquit\n");
    EngineRun run = session.Finish();
    ExpectCleanExit(run);
    EXPECT_EQ(run.output.find("move "), std::string::npos);
  }
}

// The figures of a "stat01:" line: centiseconds, nodes, depth, moves left, moves in all (and
// the move, when given, as a sixth word).
struct AnalysisState {
  long centiseconds = -1;
  unsigned long long nodes = 0;
  int depth = 0, left = 0, total = 0;
  std::string move;
};

AnalysisState ReadState(const std::string& line) {
  AnalysisState state;
  std::istringstream words(line.substr(line.find(':') + 1));
  words >> state.centiseconds >> state.nodes >> state.depth >> state.left >> state.total >> state.move;
  return state;
}

// The number of log lines that start a search of a position.
int SearchStarts(const Lines& log) {
  int count = 0;
  for (const std::string& line : log) count += line.rfind("-FEN:", 0) == 0 ? 1 : 0;
  return count;
}

TEST(ExtendedMode, AnalysisKeepsRunningThroughCommandsThatChangeNothing) {
  // ".", "bk", "hint", "post", "ping" and the like are answered beside the running analysis: it is
  // never restarted for them, so its node count only grows, and "." shows the search as it goes
  // (the move being searched, the moves left at the depth being searched).
  EngineSandbox sandbox;
  std::filesystem::copy_file(std::filesystem::path(QUILLO_ENGINE_PATH).parent_path() / "Quillo.book",
                             sandbox.Dir() / "Quillo.book");
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nnew\nforce\nanalyze\n");
  ASSERT_GE(session.WaitForLog("-FEN:"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Send(".\n");
  const AnalysisState first = ReadState(session.NextOutputLine("stat01: "));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Send(".\n");
  const AnalysisState second = ReadState(session.NextOutputLine("stat01: "));
  for (const AnalysisState& state : {first, second}) {
    EXPECT_EQ(state.total, 20);
    EXPECT_GE(state.left, 0);
    EXPECT_LT(state.left, 20);
    EXPECT_TRUE(std::regex_match(state.move, std::regex("^[a-h][1-8][a-h][1-8]$"))) << state.move;
  }
  EXPECT_GT(second.nodes, first.nodes);
  EXPECT_GE(second.depth, first.depth);
  EXPECT_GT(second.centiseconds, first.centiseconds);

  session.Send("bk\nhint\npost\nnopost\npost\ncomputer\nname Someone\nrating 2000 1800\nping 7\n");
  ASSERT_NE(session.NextOutputLine("pong 7"), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Send(".\n");
  const AnalysisState third = ReadState(session.NextOutputLine("stat01: "));
  EXPECT_GT(third.nodes, second.nodes);
  session.Send("exit\nquit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_EQ(SearchStarts(run.log), 1);
  // The book's answer: its moves from the start position, each line after a blank, ending with
  // an empty line; then the hint, the analysis's best move so far.
  const Lines lines = SplitLines(run.output);
  const int book = Find(lines, " e2e4 ");
  ASSERT_GE(book, 0) << run.output;
  int end = book;
  while (end < static_cast<int>(lines.size()) && !lines[static_cast<size_t>(end)].empty()) {
    EXPECT_TRUE(
        std::regex_match(lines[static_cast<size_t>(end)], std::regex("^ [a-h][1-8][a-h][1-8] [0-9]+% \\([0-9]+\\)$")))
        << lines[static_cast<size_t>(end)];
    ++end;
  }
  EXPECT_GE(end - book, 3);
  EXPECT_GE(Find(lines, " d2d4 "), book);
  EXPECT_TRUE(std::regex_match(lines[static_cast<size_t>(end) + 1], std::regex("^Hint: [a-h][1-8][a-h][1-8]$")))
      << lines[static_cast<size_t>(end) + 1];
}

TEST(ExtendedMode, AnalysisStateBelongsToTheSearchRunningNow) {
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nnew\nforce\nanalyze\n");
  ASSERT_GE(session.WaitForLog("-FEN:"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  session.Send(".\n");
  const AnalysisState before = ReadState(session.NextOutputLine("stat01: "));
  // "." in the same write as a command that restarts the analysis: the new search's figures.
  session.Send("setboard 4k3/8/8/8/8/8/8/4K2R w K -\n.\n");
  const AnalysisState after = ReadState(session.NextOutputLine("stat01: "));
  EXPECT_LT(after.nodes, before.nodes);
  EXPECT_EQ(after.total, 15);
  if (!after.move.empty()) {
    EXPECT_TRUE(after.move.rfind("e1", 0) == 0 || after.move.rfind("h1", 0) == 0) << after.move;
  }
  // After a rejected position no search runs, and "." has nothing to say until one is set.
  session.Send("setboard 4k3/9/8/8/8/8/8/4K2R w K -\n.\nping 3\n");
  ASSERT_NE(session.NextOutputLine("pong 3"), "");
  session.Send("setboard 4k3/8/8/8/8/8/8/4K2R b K -\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.Send(".\nping 4\n");
  ASSERT_NE(session.NextOutputLine("pong 4"), "");
  session.Send("exit\nquit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  const size_t rejected = run.output.find("tellusererror Illegal position");
  ASSERT_NE(rejected, std::string::npos);
  const size_t pong = run.output.find("pong 3");
  EXPECT_EQ(run.output.substr(rejected, pong - rejected).find("stat01"), std::string::npos);
  EXPECT_NE(run.output.substr(pong).find("stat01: "), std::string::npos);
}

TEST(ExtendedMode, ExcludedMovesAreLeftOutOfTheAnalysis) {
  // White wins the queen with the rook; leaving that move out makes another move best, and
  // "include" brings it back. Every move left out: no search until one is included. A new
  // position searches every move again.
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nsetboard 4k3/8/8/3q4/8/8/8/3RK3 w - -\npost\nanalyze\n");
  auto hintAfter = [&](const std::string& commands) {
    session.Send(commands);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    session.Send("hint\n");
    return session.NextOutputLine("Hint: ", 5000);
  };
  EXPECT_EQ(hintAfter(""), "Hint: d1d5");
  const std::string other = hintAfter("exclude d1d5\n");
  EXPECT_NE(other, "Hint: d1d5");
  EXPECT_NE(other, "");
  EXPECT_EQ(hintAfter("include d1d5\n"), "Hint: d1d5");
  EXPECT_NE(hintAfter("exclude d1d5\nexclude " + other.substr(6) + "\n"), other);
  EXPECT_EQ(hintAfter("include all\n"), "Hint: d1d5");
  session.Send("exclude all\n.\nping 1\n");
  ASSERT_NE(session.NextOutputLine("pong 1"), "");
  EXPECT_EQ(hintAfter("include d1d5\n"), "Hint: d1d5");
  // A move and its take-back come back to the same board, as a new position: nothing left out.
  EXPECT_EQ(hintAfter("exclude d1d5\nd1d2\nundo\n"), "Hint: d1d5");
  session.Send("exit\nquit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  const size_t all = run.output.find("pong 1");
  ASSERT_NE(all, std::string::npos);
  const size_t lastHintBefore = run.output.rfind("Hint: ", all);
  EXPECT_EQ(run.output.substr(lastHintBefore, all - lastHintBefore).find("stat01"), std::string::npos);
}

TEST(ExtendedMode, MultiPvShowsSeveralLinesPerDepth) {
  // "option MultiPV=3" restarts the analysis with three lines per depth, best first, each from
  // another move.
  EngineSandbox sandbox;
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nnew\nforce\npost\nanalyze\n");
  ASSERT_GE(session.WaitForLog("-FEN:"), 0);
  session.Send("option MultiPV=3\n");
  ASSERT_GE(session.WaitForLog("-FEN:", session.WaitForLog("::cmd:: option") + 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  session.Send("exit\nquit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  // The thinking lines of the search the option started: from the last run of depth-1 lines.
  Lines thinking;
  for (const std::string& line : SplitLines(run.output)) {
    if (!std::regex_match(line, ThinkingLine)) continue;
    const bool depthOne = line.rfind("1 ", 0) == 0;
    if (depthOne && (thinking.empty() || thinking.back().rfind("1 ", 0) != 0)) thinking.clear();
    thinking.push_back(line);
  }
  ASSERT_GE(thinking.size(), 9u) << run.output;
  for (size_t i = 0; i + 3 <= thinking.size(); i += 3) {
    std::set<std::string> moves;
    int previous = 1 << 20;
    for (size_t k = i; k < i + 3; ++k) {
      std::istringstream words(thinking[k]);
      int depth = 0, score = 0;
      std::string time, nodes, move;
      words >> depth >> score >> time >> nodes >> move;
      EXPECT_EQ(depth, static_cast<int>(i / 3) + 1) << thinking[k];
      EXPECT_LE(score, previous) << thinking[k];
      previous = score;
      EXPECT_TRUE(moves.insert(move).second) << thinking[k];
    }
  }
}

// A book file of one line from the initial position.
std::string OneLineBook(const std::vector<std::string>& moves) {
  Pos.currentFrame = &PlyFrames[0];
  EXPECT_TRUE(SetupPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false));
  std::string bytes = "1 opening lines\n";
  bytes.push_back(static_cast<char>(moves.size()));
  for (const std::string& text : moves) {
    const Move move = ParseCoordinateMoveLive(text.c_str());
    bytes.push_back(static_cast<char>(move & 0xFF));
    bytes.push_back(static_cast<char>(move >> 8));
    EXPECT_TRUE(MakeGameMove(move)) << text;
  }
  return bytes;
}

TEST(ExtendedMode, AGamePlayedOnAfterAnAnalysisStillPlaysItsBook) {
  // The analysis searches book positions, and its results take the place of their book moves in
  // the table; after "exit" the book is there again. The book of this sandbox plays only 1.e4 e5.
  EngineSandbox sandbox;
  std::ofstream(sandbox.Dir() / "Quillo.book", std::ios::binary) << OneLineBook({"e2e4", "e7e5"});
  EngineSession session(sandbox, Extended);
  session.Send("xboard\nprotover 2\nnew\nforce\nanalyze\ne2e4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  session.Send("undo\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  session.Send("exit\nforce\ne2e4\ntime 30000\notim 30000\ngo\n");
  const std::string move = session.NextOutputLine("move ", 20000);
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_EQ(move, "move e7e5");
  EXPECT_GE(FindLine(run.log, "-M: move(book): "), 0);
}

}  // namespace
