#include "frontend/uci.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "frontend/engine.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/timecontrol.h"
#include "log/log.h"
#include "log/output.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "search/search.h"

bool UciForced = false;

namespace {

// Longest command line read at once: a "position" line of a game of 1,000 moves and more.
constexpr int LineSize = 1 << 16;
char Line[LineSize];

// Options.
bool OwnBook = true;
bool PonderOption = false;

// The game the last "position" set up: its start text, its moves, and whether the board holds
// it (false after a rejected FEN or move list, and before the first "position").
char StartText[256];
Move PlayedMoves[LongestGamePlies];
int PlayedCount = 0;
bool HavePosition = false;

// The running search, if any.
bool Searching = false;
bool PonderSearch = false;    // "go ponder" until "ponderhit" or "stop"
bool InfiniteSearch = false;  // "go infinite" until "stop"
bool Timed = false;           // the search ends at Deadline
int32_t Deadline = 0;
bool Extended = false;  // the fail-low extension has been granted
uint64_t NodeBase = 0;
uint32_t BudgetMs = 0;

std::string_view Next(char*& cursor) {
  while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n') ++cursor;
  const char* start = cursor;
  while (*cursor != 0 && *cursor != ' ' && *cursor != '\t' && *cursor != '\r' && *cursor != '\n') ++cursor;
  return std::string_view(start, static_cast<size_t>(cursor - start));
}

void Info(const char* text) { Reply("info string %s\n", text); }

// The engine thread's search in UCI mode: IterativeDeepening, counting nodes from its start.
Move UciSearch() {
  NodeBase = NodeCount;
  return IterativeDeepening();
}

// One "info" line per finished iteration: mates in moves, negative when mated.
void UciIterationLine(unsigned depth, int score, const PrincipalVariation& line) {
  char scoreText[32];
  if (score > MateThreshold) {
    std::snprintf(scoreText, sizeof scoreText, "mate %d", (MateScore - score + 1) / 2);
  } else if (score < -MateThreshold) {
    std::snprintf(scoreText, sizeof scoreText, "mate -%d", (MateScore + score) / 2);
  } else {
    std::snprintf(scoreText, sizeof scoreText, "cp %d", score);
  }
  const int32_t start = SearchStartClock.load();
  int32_t elapsed = start > 0 ? ClockMs() - start : 0;
  if (elapsed < 0) elapsed = 0;
  const uint64_t nodes = NodeCount - NodeBase;
  const uint64_t nps = nodes * 1000 / static_cast<uint64_t>(elapsed > 0 ? elapsed : 1);
  char moves[MaxLineMoves * 6 + 1];
  char* out = moves;
  for (int i = 0; i < line.count; ++i) {
    *out++ = ' ';
    out = FormatCoordinateMove(out, line.moves[i]);
  }
  *out = '\0';
  Reply("info depth %u score %s nodes %llu nps %llu time %d pv%s\n", depth, scoreText,
        static_cast<unsigned long long>(nodes), static_cast<unsigned long long>(nps), elapsed, moves);
}

// The reply the table predicts after move (a legal one only), or 0.
Move PredictedReply(Move move) {
  PlyFrame frame{};
  SaveForMake(&frame);
  MakeMove(move, &frame);
  const TtSlot* slot = ProbeTranspositionTable();
  const Move predicted = slot != nullptr && IsLegalGameMove(SlotMove(*slot)) ? SlotMove(*slot) : 0;
  UnmakeMove(move, &frame);
  return predicted;
}

// Stops the running search and prints its best move (a legal move of the position, or 0000 when
// there is none) with the predicted reply.
void FinishSearch() {
  StopEngine();
  Searching = false;
  FixedMoveTimeMs = 0;
  Move best = SearchResult.move;
  if (!IsLegalGameMove(best)) best = FirstLegalMove();
  if (best == 0) {
    Reply("bestmove 0000\n");
    DiagnosticLog.Line("-M: bestmove 0000");
    return;
  }
  char text[8], reply[8];
  FormatCoordinateMove(text, best);
  const Move predicted = PredictedReply(best);
  DiagnosticLog.Line("move ", text, "\t", "score: ", SearchResult.score);
  if (predicted != 0) {
    FormatCoordinateMove(reply, predicted);
    Reply("bestmove %s ponder %s\n", text, reply);
  } else {
    Reply("bestmove %s\n", text);
  }
}

// Whether the running search is to end now: its time is up (a failing-low search gets the
// extension once), or it ended by itself and nobody waits for "stop" or "ponderhit".
bool SearchIsDone() {
  const bool waitsForWord = PonderSearch || InfiniteSearch;
  if (EngineStoppedEvent.WaitFor(0)) return !waitsForWord;
  if (waitsForWord || !Timed || ClockMs() - Deadline < 0) return false;
  uint32_t extra = 0;
  if (!Extended && FailLowExtension(AspirationFailFlag.load() < 0, ClockMs() - MoveStartClock, &extra) && extra > 0) {
    Extended = true;
    DiagnosticLog.Line("-M: FL - Extra time");
    Deadline = ClockMs() + static_cast<int32_t>(extra);
    return false;
  }
  return true;
}

// Makes the coordinate moves after the first from as game moves; false at the first that is no
// legal move on the board.
bool PlayMoves(char*& cursor, int from) {
  int index = 0;
  for (std::string_view word = Next(cursor); !word.empty(); word = Next(cursor), ++index) {
    char text[16];
    if (word.size() >= sizeof text) return false;
    std::memcpy(text, word.data(), word.size());
    text[word.size()] = '\0';
    // The moves already on the board (checked as text by the caller) are passed over.
    if (index < from) continue;
    const Move move = ParseCoordinateMove(text);
    if (PlayedCount >= LongestGamePlies || !IsLegalGameMove(move) || !MakeGameMove(move)) {
      char message[64];
      std::snprintf(message, sizeof message, "illegal move %s: no position", text);
      Info(message);
      return false;
    }
    PlayedMoves[PlayedCount++] = move;
  }
  return true;
}

// "position startpos|fen <FEN> [moves ...]". A game that goes on from the one on the board only
// has its new moves made, as game moves; any other is set up afresh.
void RunPosition(char* cursor) {
  char start[256];
  const std::string_view kind = Next(cursor);
  if (kind == "startpos") {
    std::snprintf(start, sizeof start, "%s", StartPositionFen);
  } else if (kind == "fen") {
    char* fenEnd = std::strstr(cursor, " moves");
    const size_t length = fenEnd != nullptr ? static_cast<size_t>(fenEnd - cursor) : std::strlen(cursor);
    std::snprintf(start, sizeof start, "%.*s", static_cast<int>(length < 255 ? length : 255), cursor);
    cursor += length;
  } else {
    Info("position needs startpos or fen: no position");
    HavePosition = false;
    return;
  }
  while (*cursor == ' ') ++cursor;
  if (std::strncmp(cursor, "moves", 5) == 0) cursor += 5;

  // Counts the moves of the list to see whether it continues the game on the board.
  int listed = 0;
  for (char* scan = cursor; !Next(scan).empty();) ++listed;
  char* moves = cursor;
  bool continues = HavePosition && std::strcmp(start, StartText) == 0 && listed >= PlayedCount;
  if (continues) {
    char* check = moves;
    for (int i = 0; i < PlayedCount && continues; ++i) {
      const std::string_view word = Next(check);
      char text[8];
      FormatCoordinateMove(text, PlayedMoves[i]);
      continues = word == text;
    }
  }
  if (!continues) {
    HavePosition = false;
    PlayedCount = 0;
    if (!SetUpGame(start, OwnBook)) {
      Info("illegal position: no position");
      StartText[0] = '\0';
      return;
    }
    std::snprintf(StartText, sizeof StartText, "%s", start);
  }
  HavePosition = PlayMoves(moves, continues ? PlayedCount : 0);
}

// The book move of the board, when the book is on and holds one.
Move BookMove() {
  if (!OwnBook) return 0;
  const TtSlot* slot = ProbeTranspositionTable();
  if (slot == nullptr || SlotGeneration(*slot) != 0 || SlotMove(*slot) == 0) return 0;
  return IsLegalGameMove(SlotMove(*slot)) ? SlotMove(*slot) : 0;
}

void RunGo(char* cursor) {
  long wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0, depth = 0;
  bool hasWtime = false, hasBtime = false, hasMovetime = false, ponder = false, infinite = false;
  for (std::string_view word = Next(cursor); !word.empty(); word = Next(cursor)) {
    long* value = nullptr;
    if (word == "wtime") value = &wtime, hasWtime = true;
    if (word == "btime") value = &btime, hasBtime = true;
    if (word == "winc") value = &winc;
    if (word == "binc") value = &binc;
    if (word == "movestogo") value = &movestogo;
    if (word == "movetime") value = &movetime, hasMovetime = true;
    if (word == "depth") value = &depth;
    if (word == "ponder") ponder = true;
    if (word == "infinite") infinite = true;
    if (value != nullptr) *value = std::strtol(std::string(Next(cursor)).c_str(), nullptr, 10);
  }
  if (!HavePosition) {
    Reply("bestmove 0000\n");
    return;
  }
  if (!ponder) {
    if (const Move book = BookMove()) {
      char text[8];
      FormatCoordinateMove(text, book);
      char message[32];
      std::snprintf(message, sizeof message, "book move %s", text);
      Info(message);
      DiagnosticLog.Line("-M: move(book): ", text);
      Reply("bestmove %s\n", text);
      return;
    }
  }
  // The clock arithmetic of "level" and "time": the side to move's clock and increment, the
  // moves to go as the moves per control (40 when not given). Without a clock (a bare "go"),
  // the five-minute share of the xboard mode.
  const bool white = Pos.sideToMove == White;
  const bool hasClock = white ? hasWtime : hasBtime;
  const long own = white ? wtime : btime;
  const long increment = white ? winc : binc;
  FixedMoveTimeMs = 0;
  Timed = !infinite && !(depth > 0 && !hasWtime && !hasBtime && !hasMovetime);
  if (hasMovetime) {
    FixedMoveTimeMs = static_cast<uint32_t>(movetime > 0 ? (movetime < 100000000 ? movetime : 100000000) : 1);
    MoveTimeCapMs = NoMoveTimeCap;
  } else if (Timed) {
    MovesPerTimeControl = movestogo > 0 && movestogo < 100000 ? static_cast<uint32_t>(movestogo) : 40u;
    IncrementMs = static_cast<int32_t>(increment > 0 && increment < 100000000 ? increment : 0);
    if (hasClock) {
      const long centiseconds = own / 10;
      SetClockBudget(static_cast<int32_t>(centiseconds < 2000000000 ? centiseconds : 2000000000), 0);
    } else {
      ClockReceived = false;
      BudgetWithoutClock();
    }
  }
  PonderSearch = ponder;
  InfiniteSearch = infinite;
  Extended = false;
  EngineMode = ponder ? Pondering : Thinking;
  MoveStartClock = ClockMs();
  StartEngine(depth > 0 && depth < 128 ? static_cast<int32_t>(depth) : 128);
  Searching = true;
  BudgetMs = FixedMoveTimeMs > 0 ? FixedMoveTimeMs : MoveBudgetMs;
  Deadline = ClockMs() + static_cast<int32_t>(ThinkingWaitMs(false, 0, ClockMs()));
}

void RunPonderHit() {
  if (!Searching || !PonderSearch) return;
  PonderSearch = false;
  EngineMode = Thinking;
  // The time already spent pondering counts towards the move, as a prediction that came true
  // does in the xboard mode.
  MoveStartClock = ClockMs();
  Deadline = ClockMs() + static_cast<int32_t>(ThinkingWaitMs(true, SearchStartClock.load(), ClockMs()));
}

// "setoption name <name> [value <value>]".
void RunSetOption(char* cursor) {
  if (Next(cursor) != "name") {
    Info("setoption without a name ignored");
    return;
  }
  while (*cursor == ' ') ++cursor;
  char* valueAt = std::strstr(cursor, " value ");
  std::string name(cursor, valueAt != nullptr ? static_cast<size_t>(valueAt - cursor) : std::strlen(cursor));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n')) name.pop_back();
  std::string value;
  if (valueAt != nullptr) {
    char* rest = valueAt + 7;
    value = std::string(Next(rest));
  }
  const bool isTrue = value == "true", isFalse = value == "false";
  if (name == "Ponder" || name == "OwnBook") {
    if (!isTrue && !isFalse) {
      Info(("bad value for " + name + ": " + value + " (ignored)").c_str());
      return;
    }
    (name == "Ponder" ? PonderOption : OwnBook) = isTrue;
    return;
  }
  if (name == "Clear Hash") {
    ClearTranspositionTable();
    return;
  }
  Info(("unknown option " + name + " (ignored)").c_str());
}

// Runs one command line; false to end the loop.
bool RunLine(char* line) {
  char* cursor = line;
  const std::string_view command = Next(cursor);
  if (command.empty()) return true;
  if (command == "quit") return false;
  if (command == "isready") {
    Reply("readyok\n");
    return true;
  }
  if (command == "stop") {
    if (Searching) FinishSearch();
    return true;
  }
  if (command == "ponderhit") {
    RunPonderHit();
    return true;
  }
  if (command == "uci") {
    Reply("id name Quillo\nid author the Quillo developers\n");
    Reply("option name Ponder type check default false\n");
    Reply("option name OwnBook type check default true\n");
    Reply("option name Clear Hash type button\n");
    Reply("uciok\n");
    return true;
  }
  // Every other command needs the engine idle: a search still running (the interface should
  // have stopped it) ends with its move first.
  if (command == "setoption" || command == "ucinewgame" || command == "position" || command == "go") {
    if (Searching) FinishSearch();
  }
  if (command == "setoption") RunSetOption(cursor);
  if (command == "ucinewgame") {
    // As "new": the next position is set up afresh, which clears the table.
    HavePosition = false;
    PlayedCount = 0;
    StartText[0] = '\0';
  }
  if (command == "position") RunPosition(cursor);
  if (command == "go") RunGo(cursor);
  return true;
}

// Reads the next line into Line, without its line end; false at the end of input.
bool ReadLine() {
  if (std::fgets(Line, LineSize, CommandInput) == nullptr) return false;
  Line[std::strcspn(Line, "\r\n")] = '\0';
  return true;
}

}  // namespace

void UciLoop(const char* firstWord) {
  IterationReport = UciIterationLine;
  EngineSearch = UciSearch;
  HavePosition = false;
  // The rest of the first line, after the word already read.
  char rest[WordBufferSize];
  ReadRestOfLine(CommandInput, rest);
  std::snprintf(Line, LineSize, "%s%s", firstWord, rest);
  Line[std::strcspn(Line, "\r\n")] = '\0';
  for (;;) {
    DiagnosticLog.Line("::cmd:: ", Line);
    if (!RunLine(Line)) break;
    // While a search runs, the loop reads a line only once one has come whole, and meanwhile
    // ends the search when its time is up.
    while (Searching && !InputLineReady()) {
      if (SearchIsDone()) {
        FinishSearch();
        break;
      }
      if (EngineStoppedEvent.WaitFor(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } else {
        EngineStoppedEvent.WaitFor(2);
      }
    }
    if (!ReadLine()) break;
  }
  if (Searching) StopEngine();
  Searching = false;
}
