#include "frontend/commandloop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "frontend/engine.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/thinking.h"
#include "frontend/timecontrol.h"
#include "frontend/uci.h"
#include "log/log.h"
#include "log/output.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "position/tables.h"
#include "search/search.h"
#include "tools/gamedb.h"

uint8_t PonderEnabled = 1;
bool ExtendedProtocol = false;
int32_t SearchDepthLimit = 128;

namespace {

// Stops the engine: it is idle and EngineMode is Idle when this returns, and a ponder move on
// the board has been taken back, so the board is the game position.
void Stop() {
  StopEngine();
  if (PonderMove != 0) AbandonPonder();
}

// Each command returns false to leave the loop.
bool RunTime(CommandStream* in, const char* /*word*/) {
  ReadTimeCommand(in);
  return true;
}

// "otim": the opponent's clock, which no budget uses; its number is read over.
bool RunOtim(CommandStream* in, const char* /*word*/) {
  int clock = 0;
  ReadIntegerIfPresent(in, &clock);
  return true;
}

// A coordinate word is a game move in every mode but Thinking and Quitting, in which the word
// goes on to the commands below it (neither mode is current when the loop reads a word).
bool IsGameMove(const char* word) {
  const int32_t mode = EngineMode.load();
  return mode != Thinking && mode != Quitting && ParseCoordinateMove(word) != 0;
}

// Makes the opponent's move on the game position (the engine stopped, no ponder move on the
// board). A move that is not legal there, or any move while the board is not the interface's,
// is refused with the protocol's reply, which makes the interface take it back.
bool PlayOpponentMove(const char* word, Move move) {
  if (GamePositionValid && IsLegalGameMove(move) && MakeGameMove(move)) return true;
  Reply("Illegal move: %s\n", word);
  DiagnosticLog.Line("-M: Illegal move: ", word);
  return false;
}

bool RunGameMove(CommandStream* /*in*/, const char* word) {
  const Move move = ParseCoordinateMove(word);
  BudgetWithoutClock();
  switch (EngineMode.load()) {
    case Pondering:
      if (move == PonderMove) {
        PonderMove = 0;
        DiagnosticLog.Line("-GOOD PONDER");
        Think();
        break;
      }
      DiagnosticLog.Line("-BAD PONDER");
      StopEngine();
      if (PonderMove != 0) AbandonPonder();
      if (!PlayOpponentMove(word, move)) {
        // The prediction is off the board; the engine still answers the next move.
        EngineMode = WaitingForMove;
        break;
      }
      Think();
      break;
    case WaitingForMove:
      if (!PlayOpponentMove(word, move)) break;
      if (!TryBookMove()) Think();
      break;
    default: PlayOpponentMove(word, move); break;
  }
  return true;
}

bool RunGo(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  BudgetWithoutClock();
  if (!GamePositionValid) {
    Reply("Error (no position): go\n");
    return true;
  }
  if (!TryBookMove()) Think();
  return true;
}

// The table size the last "memory" asked for, in MB; 0 when there is no change to make.
uint32_t PendingTableMegabytes = 0;

// With the engine stopped, before a new game is set up: the table gets the size "memory" asked
// for. A refused size keeps the old table, and the interface is told.
void ApplyPendingTableSize() {
  const uint32_t megabytes = PendingTableMegabytes;
  PendingTableMegabytes = 0;
  if (megabytes == 0 || megabytes == TranspositionTableMegabytes()) return;
  if (ResizeTranspositionTable(megabytes)) {
    DiagnosticLog.Line("-M: transposition table ", TranspositionTableMegabytes(), " MB");
    return;
  }
  Reply("telluser Quillo cannot allocate a hash table of %u MB and keeps its %u MB\n", megabytes,
        TranspositionTableMegabytes());
  DiagnosticLog.Line("-M: telluser no table of ", megabytes, " MB, kept ", TranspositionTableMegabytes(), " MB");
}

bool RunNew(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  ApplyPendingTableSize();
  SetUpGame(StartPositionFen, true);
  EngineMode = WaitingForMove;
  return true;
}

// "result <score> {<comment>}": the game is over; its line is read over and a new game begins.
bool RunResult(CommandStream* in, const char* word) {
  char rest[WordBufferSize];
  ReadRestOfLine(in, rest);
  return RunNew(in, word);
}

bool RunLevel(CommandStream* in, const char* /*word*/) {
  // A time control replaces a fixed time per move.
  FixedMoveTimeMs = 0;
  ReadLevelCommand(in);
  return true;
}

bool RunForce(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  return true;
}

bool RunSetboard(CommandStream* in, const char* /*word*/) {
  Stop();
  char line[WordBufferSize];
  // A line too long for any position is refused whole: nothing of it runs as commands.
  const bool whole = ReadRestOfLine(in, line);
  DiagnosticLog.Line("setboard ", line);
  if (whole && SetUpGame(line, true)) return true;
  DiagnosticLog.Line("-M: tellusererror Illegal position");
  // An empty line is no position the interface meant to set up.
  if (whole && line[std::strspn(line, " \t\r\n")] == '\0') return true;
  // Nor is an empty board: an interface clears its engine's board with one (some do so after
  // every move to stop an analysis); there is no game until the next setup, and no error for
  // the user to see.
  const bool emptyBoard = std::strncmp(line + std::strspn(line, " \t"), "8/8/8/8/8/8/8/8", 15) == 0;
  if (!emptyBoard) Reply("tellusererror Illegal position\n");
  // The interface now shows another board than the engine's: no move is made from it until
  // the next successful setup.
  GamePositionValid = false;
  return true;
}

bool RunEasy(CommandStream* /*in*/, const char* /*word*/) {
  PonderEnabled = 0;
  return true;
}

bool RunHard(CommandStream* /*in*/, const char* /*word*/) {
  PonderEnabled = 1;
  return true;
}

bool RunQuit(CommandStream* /*in*/, const char* /*word*/) { return false; }

// "white" and "black" hand the move to that side. A switch that would let it take the other
// king is refused (and logged); the rest of the position stays. A real switch is part of the
// game that take-backs replay.
void SwitchSideToMove(int side) {
  if (side == Pos.sideToMove) return;
  if (!SetSideToMove(side)) {
    DiagnosticLog.Line("-M: side to move unchanged: the other king would be in check");
    return;
  }
  RecordSideSwitch(side);
}

bool RunWhite(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  SwitchSideToMove(White);
  return true;
}

bool RunBlack(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  SwitchSideToMove(Black);
  return true;
}

// The four game-file conversions, with the two file names after the command word. The conversions replay games on the
// board; afterwards the game is the initial position, recorded as the game's setup so that take-backs replay from it.
template <void (*Convert)(const char*, const char*)>
bool RunConversion(CommandStream* in, const char* /*word*/) {
  Stop();
  char firstName[WordBufferSize];
  char secondName[WordBufferSize];
  ReadWord(in, firstName);
  ReadWord(in, secondName);
  Convert(firstName, secondName);
  SetUpGame(StartPositionFen, false);
  return true;
}

void PgnToGameFromZero(const char* pgnName, const char* gameName) {
  int converted = 0;
  PgnToGame(pgnName, gameName, converted);
}

bool RunBenchmark(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  Reply("Define __STAT\n");
  return true;
}

// A search of the start position without a time limit: it runs until it ends by itself.
bool RunTest(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  SetUpGame(StartPositionFen, true);
  SetTestBudget();
  EngineMode = WaitingForMove;
  StopEngine();
  if (!TryBookMove()) Think();
  return true;
}

// "undo" takes back the last game move and leaves the engine idle; "remove" takes back two
// (the user's move and the engine's reply) and waits for the user's move again.
bool RunUndo(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  TakeBackGameMoves(1);
  return true;
}

bool RunRemove(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  TakeBackGameMoves(2);
  EngineMode = WaitingForMove;
  return true;
}

// The commands of the extended mode.

bool RunPing(CommandStream* in, const char* /*word*/) {
  char label[WordBufferSize];
  ReadWord(in, label);
  Reply("pong %s\n", label);
  return true;
}

bool RunPost(CommandStream* /*in*/, const char* /*word*/) {
  PostThinking = true;
  return true;
}

bool RunNoPost(CommandStream* /*in*/, const char* /*word*/) {
  PostThinking = false;
  return true;
}

// "?" while the engine thinks is taken by the wait in Think; at any other time there is no
// move to hurry.
bool RunMoveNow(CommandStream* /*in*/, const char* /*word*/) { return true; }

bool RunFixedTime(CommandStream* in, const char* /*word*/) {
  int seconds = 0;
  if (!ReadIntegerIfPresent(in, &seconds)) return true;
  FixedMoveTimeMs = seconds > 0 ? static_cast<uint32_t>(std::min(seconds, 1000000)) * 1000u : 0u;
  return true;
}

bool RunFixedDepth(CommandStream* in, const char* /*word*/) {
  int depth = 0;
  if (!ReadIntegerIfPresent(in, &depth)) return true;
  SearchDepthLimit = depth > 0 && depth < 128 ? depth : 128;
  return true;
}

// Analysis (extended mode): the engine searches the game position without end and never
// moves. A command that changes the position or how it is searched stops that search, runs,
// and the search starts again on the position it leaves, until "exit"; the commands of
// AnalysisKeepingWords run beside it.
bool Analyzing = false;

// Words that leave a running analysis alone: they neither read nor change the board the
// search works on, nor how it searches ("memory" and "cores" take effect at the next start).
constexpr const char* AnalysisKeepingWords[] = {".",    "post",   "nopost",   "ping",     "bk",     "hint",  "computer",
                                                "name", "rating", "accepted", "rejected", "memory", "cores", "easy",
                                                "hard", "random", "time",     "otim",     "level",  "ics"};

bool KeepsAnalysis(const char* word) {
  for (const char* keeping : AnalysisKeepingWords) {
    if (std::strcmp(word, keeping) == 0) return true;
  }
  return false;
}

bool RunAnalyze(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  Analyzing = true;
  return true;
}

// The analysis searched book positions, and each search result replaced the book move of its
// position in the table: the book is stored again, so that a game played on from here still
// plays its moves.
bool RunExit(CommandStream* /*in*/, const char* /*word*/) {
  Stop();
  if (Analyzing) RestoreBookMoves();
  Analyzing = false;
  return true;
}

// The root moves "exclude" has left out, for the game position they were given in (its
// GamePositionVersion): once the game position changes, every move is searched again.
Move ExcludedMoves[MaxListMoves];
int ExcludedCount = 0;
uint32_t ExcludedVersion = 0;

// Whether the exclusions belong to the current game position; when not, they are dropped.
bool ExclusionsHere() {
  if (ExcludedVersion == GamePositionVersion) return true;
  ExcludedCount = 0;
  ExcludedVersion = GamePositionVersion;
  return false;
}

bool IsExcluded(Move move) {
  return std::find(ExcludedMoves, ExcludedMoves + ExcludedCount, move) != ExcludedMoves + ExcludedCount;
}

// "exclude MOVE|all" and "include MOVE|all": the set of root moves an analysis searches. The
// analysis starts again on the moves left (the loop restarts it after every such command).
bool RunExcludeOrInclude(CommandStream* in, const char* word) {
  char text[WordBufferSize];
  ReadWord(in, text);
  const bool exclude = std::strcmp(word, "exclude") == 0;
  ExclusionsHere();
  if (std::strcmp(text, "all") == 0) {
    ExcludedCount = exclude ? GameLegalMoves(ExcludedMoves) : 0;
    return true;
  }
  const Move move = ParseCoordinateMove(text);
  if (move == 0 || !IsLegalGameMove(move)) {
    Reply("Illegal move: %s\n", text);
    return true;
  }
  if (exclude && !IsExcluded(move)) ExcludedMoves[ExcludedCount++] = move;
  if (!exclude) {
    Move* const end = std::remove(ExcludedMoves, ExcludedMoves + ExcludedCount, move);
    ExcludedCount = static_cast<int>(end - ExcludedMoves);
  }
  return true;
}

// Legal moves at the root of the analysis search (those not excluded), counted before it starts
// (the board belongs to the search while it runs).
int AnalysisRootMoves = 0;

// Starts the analysis search on the game position (when there is one to search and no search
// of the engine's own runs). With every move excluded nothing is searched until one is included.
void ResumeAnalysis() {
  const int32_t mode = EngineMode.load();
  if (!Analyzing || !GamePositionValid || (mode != Idle && mode != WaitingForMove)) return;
  // An analysis shows its lines from depth 1 on, also where the table already holds a deep
  // result for the position (a move the engine expected).
  ResetSearchSettings();
  NextSearch.fromDepthOne = true;
  if (ExclusionsHere() && ExcludedCount > 0) {
    Move legal[MaxListMoves];
    const int count = GameLegalMoves(legal);
    for (int i = 0; i < count; ++i) {
      if (!IsExcluded(legal[i])) NextSearch.rootMoves[NextSearch.rootMoveCount++] = legal[i];
    }
    if (NextSearch.rootMoveCount == 0) return;
    AnalysisRootMoves = NextSearch.rootMoveCount;
  } else {
    AnalysisRootMoves = CountLegalMoves();
  }
  ClearSearchProgress();
  PrepareBookAnswer();
  EngineMode = Thinking;
  StartEngine(SearchDepthLimit);
}

// ".": the running analysis search as a "stat01:" line: centiseconds since it started, nodes so
// far, the depth being searched, the root moves left to begin at that depth, the root moves in
// all, and the move being searched. Nothing when no analysis search runs.
bool RunAnalysisState(CommandStream* /*in*/, const char* /*word*/) {
  if (!Analyzing || EngineMode.load() != Thinking) return true;
  const int32_t start = SearchStartClock.load();
  const int32_t centiseconds = start > 0 ? (ClockMs() - start) / 10 : 0;
  const int number = LiveMoveNumber.load(std::memory_order_relaxed);
  const int left = AnalysisRootMoves - number > 0 ? AnalysisRootMoves - number : 0;
  char move[8] = "";
  if (const Move current = LiveMove.load(std::memory_order_relaxed); current != 0) {
    move[0] = ' ';
    FormatCoordinateMove(move + 1, current);
  }
  Reply("stat01: %d %llu %u %d %d%s\n", centiseconds < 0 ? 0 : centiseconds,
        static_cast<unsigned long long>(LiveNodes.load(std::memory_order_relaxed)),
        LiveDepth.load(std::memory_order_relaxed), left, AnalysisRootMoves, move);
  return true;
}

// "bk": the book's moves for the game position.
bool RunBookMoves(CommandStream* in, const char* /*word*/) {
  char rest[WordBufferSize];
  ReadRestOfLine(in, rest);
  PrintBookAnswer();
  return true;
}

// "hint": the move the engine expects: in analysis the best move found so far, while pondering
// the predicted move it ponders on, otherwise the table's move for the game position. Nothing
// when there is none.
bool RunHint(CommandStream* in, const char* /*word*/) {
  char rest[WordBufferSize];
  ReadRestOfLine(in, rest);
  Move hint = 0;
  const int32_t mode = EngineMode.load();
  if (Analyzing && mode == Thinking) {
    hint = ReportedMove.load();
  } else if (mode == Pondering) {
    hint = PonderMove;
  } else if (mode != Thinking && GamePositionValid) {
    const TtSlot* slot = ProbeTranspositionTable();
    if (slot != nullptr && IsLegalGameMove(SlotMove(*slot))) hint = SlotMove(*slot);
  }
  if (hint == 0) return true;
  char text[8];
  FormatCoordinateMove(text, hint);
  Reply("Hint: %s\n", text);
  return true;
}

// "option NAME=VALUE": the options the extended handshake offers (MultiPV); others are ignored.
bool RunOption(CommandStream* in, const char* /*word*/) {
  char line[WordBufferSize];
  ReadRestOfLine(in, line);
  const char* name = line + std::strspn(line, " \t");
  if (std::strncmp(name, "MultiPV=", 8) == 0) {
    const long lines = std::strtol(name + 8, nullptr, 10);
    SearchLines = static_cast<int>(std::clamp<long>(lines, 1, MaxMultiPv));
  }
  return true;
}

// "memory N": the interface allows the engine N MB in all; the transposition table gets what the
// pawn cache leaves, at least 1 MB. It changes at the next "new", which xboard sends right after:
// a resize empties the table, which would drop the book moves of a game already set up, and the
// table may not change while a search on the opponent's time reads it.
bool RunMemory(CommandStream* in, const char* /*word*/) {
  int megabytes = 0;
  if (!ReadIntegerIfPresent(in, &megabytes)) return true;
  constexpr int64_t PawnCacheMegabytes = sizeof PawnHashTable >> 20;
  PendingTableMegabytes =
      static_cast<uint32_t>(std::clamp<int64_t>(int64_t{megabytes} - PawnCacheMegabytes, 1, MaxTtMegabytes));
  return true;
}

// "cores N": the interface allows the engine N processors; its searches use N threads (each
// search takes the count at its start, so a search under way keeps its threads).
bool RunCores(CommandStream* in, const char* /*word*/) {
  int cores = 0;
  if (!ReadIntegerIfPresent(in, &cores)) return true;
  SetSearchThreads(cores);
  DiagnosticLog.Line("-M: search threads ", SearchThreads());
  return true;
}

// The interface's answer to a feature line names the feature: the line is read and ignored.
bool RunFeatureAnswer(CommandStream* in, const char* /*word*/) {
  char rest[WordBufferSize];
  ReadRestOfLine(in, rest);
  return true;
}

enum class Match {
  Prefix,     // the word begins with the command: "quitting" runs "quit"
  WholeWord,  // the word is the command
  GameMove,   // the word is a coordinate move of the game
};

struct Command {
  const char* name;
  Match match;
  // Runs the command whose word was read; its arguments come from in. False leaves the loop.
  bool (*run)(CommandStream* in, const char* word);
  bool extendedOnly = false;  // a command of the extended mode, an ordinary word otherwise
  // What the word does to a search for the engine's own move when it arrives meanwhile:
  // GameChanged abandons the search, MoveNow ends it with its best move; None keeps the word
  // for after the move.
  InputEvent whileThinking = InputEvent::None;
};

constexpr InputEvent Abandons = InputEvent::GameChanged;

// Compared in this order; the first match runs. Matching is case-sensitive.
constexpr Command Commands[] = {
    {"time", Match::Prefix, RunTime},
    {"otim", Match::WholeWord, RunOtim},
    {nullptr, Match::GameMove, RunGameMove},
    {"go", Match::Prefix, RunGo},
    {"new", Match::Prefix, RunNew, false, Abandons},
    {"result", Match::Prefix, RunResult, false, Abandons},
    {"level", Match::Prefix, RunLevel},
    {"force", Match::Prefix, RunForce, false, Abandons},
    {"setboard", Match::Prefix, RunSetboard, false, Abandons},
    {"easy", Match::WholeWord, RunEasy},
    {"hard", Match::WholeWord, RunHard},
    {"quit", Match::Prefix, RunQuit, false, Abandons},
    {"white", Match::Prefix, RunWhite, false, Abandons},
    {"black", Match::Prefix, RunBlack, false, Abandons},
    {"pgn2game", Match::WholeWord, RunConversion<PgnToGameFromZero>},
    {"pgnlist2game", Match::WholeWord, RunConversion<PgnListToGame>},
    {"game2pgn", Match::WholeWord, RunConversion<GameToPgn>},
    {"game2pos", Match::WholeWord, RunConversion<GameToPositions>},
    {"benchmark", Match::WholeWord, RunBenchmark},
    {"test", Match::WholeWord, RunTest},
    {"undo", Match::WholeWord, RunUndo, false, Abandons},
    {"remove", Match::WholeWord, RunRemove, false, Abandons},
    {"ping", Match::WholeWord, RunPing, true},
    {"post", Match::WholeWord, RunPost, true},
    {"nopost", Match::WholeWord, RunNoPost, true},
    {"?", Match::WholeWord, RunMoveNow, true, InputEvent::MoveNow},
    {"st", Match::WholeWord, RunFixedTime, true},
    {"sd", Match::WholeWord, RunFixedDepth, true},
    {"analyze", Match::WholeWord, RunAnalyze, true},
    {"exit", Match::WholeWord, RunExit, true},
    {"memory", Match::WholeWord, RunMemory, true},
    {".", Match::WholeWord, RunAnalysisState, true},
    {"bk", Match::WholeWord, RunBookMoves, true},
    {"hint", Match::WholeWord, RunHint, true},
    {"exclude", Match::WholeWord, RunExcludeOrInclude, true},
    {"include", Match::WholeWord, RunExcludeOrInclude, true},
    {"option", Match::WholeWord, RunOption, true},
    {"cores", Match::WholeWord, RunCores, true},
    {"accepted", Match::WholeWord, RunFeatureAnswer, true},
    {"rejected", Match::WholeWord, RunFeatureAnswer, true},
};

bool Matches(const Command& command, const char* word) {
  if (command.extendedOnly && !ExtendedProtocol) return false;
  switch (command.match) {
    case Match::Prefix: return std::strncmp(word, command.name, std::strlen(command.name)) == 0;
    case Match::WholeWord: return std::strcmp(word, command.name) == 0;
    case Match::GameMove: return IsGameMove(word);
  }
  return false;
}

// Words of the protocol that this mode does not act on: each is read over with the rest of
// its line, without a reply.
constexpr const char* IgnoredProtocolWords[] = {
    "xboard",  "protover", "accepted", "rejected", "random", "computer", "name",     "rating", "ics",
    "draw",    "hint",     "bk",       "post",     "nopost", "variant",  "pause",    "resume", "playother",
    "ping",    "st",       "sd",       "nps",      "memory", "cores",    "egtpath",  "option", "exclude",
    "include", "setscore", "analyze",  "exit",     ".",      "edit",     "usermove", "?",      "lift",
    "put",     "hover",    "book",     "#",        "c"};

// Whether a word that is no coordinate move of the game still reads as a move: castling, a
// piece letter before a square ("Nf3"), or a square ("e2", "E2E4", "exd5").
bool LooksLikeMove(const char* word) {
  if (std::strncmp(word, "O-O", 3) == 0 || std::strncmp(word, "0-0", 3) == 0) return true;
  const char* at = word;
  if (std::strchr("KQRBN", *at) != nullptr && *at != 0) ++at;
  const char file = static_cast<char>(*at | 0x20);
  return file >= 'a' && file <= 'h' && ((at[1] >= '1' && at[1] <= '8') || at[1] == 'x');
}

// Runs the first command that matches the word. A word that matches none takes the rest of its
// line with it (its arguments never run as commands); a move the board cannot take is answered
// as an illegal move, any other word that is not the protocol's as an unknown command.
bool Dispatch(const char* word, CommandStream* in) {
  for (const Command& command : Commands) {
    if (Matches(command, word)) return command.run(in, word);
  }
  char rest[WordBufferSize];
  ReadRestOfLine(in, rest);
  for (const char* ignored : IgnoredProtocolWords) {
    if (std::strcmp(word, ignored) == 0) return true;
  }
  if (LooksLikeMove(word)) {
    Reply("Illegal move: %s\n", word);
  } else {
    Reply("Error (unknown command): %s\n", word);
  }
  return true;
}

struct Feature {
  const char* name;
  const char* value;
};
constexpr Feature Features[] = {{"done", "0"}, {"setboard", "1"}};
// Sent after those in the default mode: the protocol takes analysis as there unless declined.
constexpr Feature DefaultFeatures[] = {{"analyze", "0"}};
// Sent after those in the extended mode.
constexpr Feature ExtendedFeatures[] = {
    {"ping", "1"},    {"myname", "\"Quillo\""}, {"sigint", "0"},
    {"sigterm", "0"}, {"colors", "0"},          {"analyze", "1"},
    {"memory", "1"},  {"exclude", "1"},         {"option", "\"MultiPV -spin 1 1 64\""},
    {"smp", "1"}};

}  // namespace

InputEvent CheckWordWhileThinking(const char* word) {
  for (const Command& command : Commands) {
    if (!Matches(command, word)) continue;
    // "?" is taken out of the input here, so it is logged here.
    if (command.whileThinking == InputEvent::MoveNow) DiagnosticLog.Line("::cmd:: ", word);
    return command.whileThinking;
  }
  return InputEvent::None;
}

namespace {

// Answers the interface's first word with the feature lines of the mode.
void AnswerHandshake(const char* first) {
  if (std::strncmp(first, "xboard", 6) != 0) Reply("Engine works only with xboard protocol ver. 2\n");
  Reply("\n");
  for (const Feature& feature : Features) Reply("feature %s=%s\n", feature.name, feature.value);
  if (ExtendedProtocol) {
    for (const Feature& feature : ExtendedFeatures) Reply("feature %s=%s\n", feature.name, feature.value);
  } else {
    for (const Feature& feature : DefaultFeatures) Reply("feature %s=%s\n", feature.name, feature.value);
  }
}

// Starts the engine thread, builds the tables and sets up the initial position.
void PrepareEngine() {
  if (ExtendedProtocol) {
    IterationReport = PrintThinkingLine;
    EngineSearch = SearchWithThinking;
    ProgressReport = PublishSearchProgress;
  }
  EngineMode = WaitingForMove;
  Pos.currentFrame = &PlyFrames[0];
  LaunchEngineThread();
  InitTables();
  ClearTranspositionTable();
  // The interface sends "new" or "setboard" before anything else; until then the engine holds
  // the initial position rather than an empty board no search could work on.
  SetUpGame(StartPositionFen, false);
}

}  // namespace

void CommandLoop() {
  PonderEnabled = 1;
  BookExitPending = 0;
  ClockReceived = false;
  EngineMode = WaitingForMove;
  // Every reply must reach the interface as soon as it is printed.
  std::setbuf(stdout, nullptr);
  std::setbuf(stdin, nullptr);
  std::fflush(nullptr);
  OpenCommandInput();
  char word[WordBufferSize];
  const bool anyInput = ReadWord(CommandInput, word);
  // A UCI interface sends "uci" first, or a word only UCI has (some set options first).
  if (UciForced || (anyInput && IsUciWord(word))) {
    PrepareEngine();
    if (anyInput) UciLoop(word);
    ShutdownEngine();
    return;
  }
  AnswerHandshake(word);
  PrepareEngine();
  Reply("feature done=1\n");
  // The end of input counts as "quit": nothing more can arrive.
  while (ReadWord(CommandInput, word)) {
    DiagnosticLog.Line("::cmd:: ", word);
    if (Analyzing) {
      if (ExtendedProtocol && KeepsAnalysis(word)) {
        if (!Dispatch(word, CommandInput)) break;
        continue;
      }
      Stop();
    }
    if (!Dispatch(word, CommandInput)) break;
    ResumeAnalysis();
  }
  ShutdownEngine();
}
