#include "frontend/uci.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "book/book.h"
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

// Longest command line kept: a "position" line of a game of 12,000 plies. A longer line is
// cut there and the rest of it read over.
constexpr int LineSize = 1 << 17;
char Line[LineSize];

// Options.
bool OwnBook = true;
bool PonderOption = false;
bool AnalyseMode = false;  // UCI_AnalyseMode: the interface analyses, so the book stays quiet
int32_t MoveOverheadMs = 10;
constexpr int32_t MaxMoveOverheadMs = 5000;

// The game the last "position" set up: its start text, its moves, and whether the board holds
// it (false after a rejected FEN, and before the first "position").
char StartText[256];
Move PlayedMoves[LongestGamePlies];
int PlayedCount = 0;
bool HavePosition = false;
// The book has been loaded into the table since the table was last emptied.
bool BookInTable = false;

// The running search, if any.
bool Searching = false;
bool PonderSearch = false;    // "go ponder" until "ponderhit" or "stop"
bool InfiniteSearch = false;  // "go infinite" until "stop"
bool Timed = false;           // the search ends at Deadline
bool FixedTime = false;       // "movetime": Deadline is a hard limit
int32_t Deadline = 0;
bool Extended = false;     // the fail-low extension has been granted
bool NoLegalMove = false;  // the root has no legal move: nothing runs, the answer is 0000
bool RootDrawn = false;    // the root is drawn by rule: its score is 0 whatever the moves
bool RootForced = false;   // the root has one move to choose from
uint64_t NodeBase = 0;
int32_t GoClock = 0;         // ClockMs() at the "go"
int32_t NextProgressMs = 0;  // when the engine thread prints its next progress lines

// The words of a command line: runs of blanks (spaces, tabs, line ends) separate them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Next(char*& cursor) {
  while (IsBlank(*cursor)) ++cursor;
  const char* start = cursor;
  while (*cursor != 0 && !IsBlank(*cursor)) ++cursor;
  return std::string_view(start, static_cast<size_t>(cursor - start));
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

void Info(const std::string& text) {
  Reply("info string %s\n", text.c_str());
  DiagnosticLog.Line("-M: info string ", text);
}

// Milliseconds since the "go", never negative.
int32_t SinceGo() {
  const int32_t elapsed = ClockMs() - GoClock;
  return elapsed > 0 ? elapsed : 0;
}

// "<nodes> nps <nps> hashfull <permille> tbhits 0 time <ms>" of the search so far.
void CountsText(char* out, size_t size) {
  const int32_t elapsed = SinceGo();
  const uint64_t nodes = SearchedNodes() - NodeBase;
  const uint64_t nps = nodes * 1000 / static_cast<uint64_t>(elapsed > 0 ? elapsed : 1);
  std::snprintf(out, size, "nodes %llu nps %llu hashfull %d tbhits 0 time %d", static_cast<unsigned long long>(nodes),
                static_cast<unsigned long long>(nps), TranspositionTableHashfull(), elapsed);
}

// "cp X" or "mate N" (in moves, negative when mated; never 0 for a root with moves).
void ScoreText(char* out, size_t size, int score) {
  if (RootDrawn) score = 0;
  if (score > MateThreshold) {
    const int moves = (MateScore - score + 1) / 2;
    std::snprintf(out, size, "mate %d", moves > 0 ? moves : 1);
  } else if (score < -MateThreshold) {
    const int moves = (MateScore + score) / 2;
    std::snprintf(out, size, "mate -%d", moves > 0 ? moves : 1);
  } else {
    std::snprintf(out, size, "cp %d", score);
  }
}

// One "info" line for a line of the search (its number from 1, best first): its depth, score,
// counts and moves.
void PrintLine(unsigned depth, int score, const PrincipalVariation& line, int lineNumber = 1) {
  char scoreText[32], counts[160];
  ScoreText(scoreText, sizeof scoreText, score);
  CountsText(counts, sizeof counts);
  char moves[MaxLineMoves * 6 + 1];
  char* out = moves;
  for (int i = 0; i < line.count; ++i) {
    *out++ = ' ';
    out = FormatCoordinateMove(out, line.moves[i]);
  }
  *out = '\0';
  const int seldepth = SelectiveDepth > static_cast<int>(depth) ? SelectiveDepth : static_cast<int>(depth);
  Reply("info depth %u seldepth %d multipv %d score %s %s pv%s\n", depth, seldepth, lineNumber, scoreText, counts,
        moves);
}

// The engine thread's search in UCI mode.
Move UciSearch() { return IterativeDeepening(); }

// The depth, score and first move of the last iteration line printed, and whether progress
// lines came after it.
unsigned LastLineDepth = 0;
int LastLineScore = 0;
Move LastLineMove = 0;
bool ProgressSinceLine = false;

// Every line of every finished iteration, on the engine thread.
void UciIterationLine(unsigned depth, int score, const PrincipalVariation& line, int lineNumber) {
  PrintLine(depth, score, line, lineNumber);
  if (lineNumber != 1) return;
  LastLineDepth = depth;
  LastLineScore = score;
  LastLineMove = line.count > 0 ? line.moves[0] : 0;
  ProgressSinceLine = false;
}

// About once a second during a search, on the engine thread: the move being searched and the
// counts so far.
void UciProgress() {
  const int32_t now = ClockMs();
  if (now - NextProgressMs < 0) return;
  NextProgressMs = now + 1000;
  char text[8], counts[160];
  if (RootCurrentMove != 0) {
    FormatCoordinateMove(text, RootCurrentMove);
    Reply("info depth %u currmove %s currmovenumber %d\n", IterationDepth, text, RootCurrentMoveNumber);
  }
  CountsText(counts, sizeof counts);
  Reply("info %s\n", counts);
  ProgressSinceLine = true;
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

// Whether move may be answered: legal, and one of the root moves the search was given.
bool Answerable(Move move) {
  if (!IsLegalGameMove(move)) return false;
  if (NextSearch.rootMoveCount == 0) return true;
  for (int i = 0; i < NextSearch.rootMoveCount; ++i) {
    if (NextSearch.rootMoves[i] == move) return true;
  }
  return false;
}

// Stops the running search and prints its last line and its best move (a legal move of the
// position, or 0000 when there is none) with the predicted reply.
void FinishSearch() {
  StopEngine();
  Searching = false;
  FixedMoveTimeMs = 0;
  if (NoLegalMove) {
    Reply("bestmove 0000\n");
    DiagnosticLog.Line("-M: bestmove 0000");
    return;
  }
  Move best = SearchResult.move;
  int score = SearchResult.score;
  if (!Answerable(best)) {
    best = NextSearch.rootMoveCount > 0 ? NextSearch.rootMoves[0] : FirstLegalMove();
    score = 0;
  }
  PrincipalVariation line;
  CollectPrincipalVariation(line, CompletedDepth > 1 ? static_cast<int>(CompletedDepth) : 1, best);
  // The last line for the move, with the final counts; a search that ended by reaching its
  // depth limit has said it all in its last iteration's line.
  const bool saidAll = !ProgressSinceLine && CompletedDepth == MaxSearchDepth && LastLineDepth == CompletedDepth &&
                       LastLineMove == best && LastLineScore == score;
  if (!saidAll) {
    PrintLine(CompletedDepth > 0 ? CompletedDepth : 1, score, line);
  }
  char text[8], reply[8];
  FormatCoordinateMove(text, best);
  const Move predicted = line.count > 1 ? line.moves[1] : PredictedReply(best);
  DiagnosticLog.Line("move ", text, "\t", "score: ", score);
  if (predicted != 0) {
    FormatCoordinateMove(reply, predicted);
    Reply("bestmove %s ponder %s\n", text, reply);
  } else {
    Reply("bestmove %s\n", text);
  }
}

// Whether the running search is to end now: its time is up (a failing-low search on a clock
// gets the extension once, within the clock's cap; a fixed move time never does), or it ended
// by itself and nobody waits for "stop" or "ponderhit".
bool SearchIsDone() {
  const bool waitsForWord = PonderSearch || InfiniteSearch;
  if (EngineStoppedEvent.WaitFor(0)) return !waitsForWord;
  if (waitsForWord || !Timed || ClockMs() - Deadline < 0) return false;
  uint32_t extra = 0;
  if (!FixedTime && !Extended && !RootForced &&
      FailLowExtension(AspirationFailFlag.load() < 0, ClockMs() - MoveStartClock, &extra) &&
      extra > static_cast<uint32_t>(MoveOverheadMs)) {
    Extended = true;
    DiagnosticLog.Line("-M: FL - Extra time");
    Deadline = ClockMs() + static_cast<int32_t>(extra) - MoveOverheadMs;
    return false;
  }
  return true;
}

// Copies word into text (room for size bytes); false when it does not fit.
bool CopyWord(std::string_view word, char* text, size_t size) {
  if (word.size() >= size) return false;
  std::memcpy(text, word.data(), word.size());
  text[word.size()] = '\0';
  return true;
}

// Makes the coordinate moves after the first from as game moves. An illegal move ends the
// list: the position stays the one before it, and an info string says so.
void PlayMoves(char*& cursor, int from) {
  int index = 0;
  for (std::string_view word = Next(cursor); !word.empty(); word = Next(cursor), ++index) {
    // The moves already on the board (checked as text by the caller) are passed over.
    if (index < from) continue;
    char text[16];
    const bool fits = CopyWord(word, text, sizeof text);
    const Move move = fits ? ParseCoordinateMove(text) : 0;
    if (!fits || PlayedCount >= LongestGamePlies || !IsLegalGameMove(move) || !MakeGameMove(move)) {
      Info("illegal move " + std::string(word.substr(0, 16)) + " in the move list: the position is the one before it");
      return;
    }
    PlayedMoves[PlayedCount++] = move;
  }
}

// "position startpos|fen <FEN> [moves ...]". A game that goes on from the one on the board only
// has its new moves made, as game moves; any other is set up afresh. The table is kept either
// way: it is emptied by "ucinewgame" and "Clear Hash" only.
void RunPosition(char* cursor) {
  char start[256];
  const std::string_view kind = Next(cursor);
  if (kind == "startpos") {
    std::snprintf(start, sizeof start, "%s", StartPositionFen);
    char* peek = cursor;
    if (Next(peek) == "moves") cursor = peek;
  } else if (kind == "fen") {
    // At most the six fields of a FEN, up to "moves"; the fields joined by single blanks.
    size_t length = 0;
    start[0] = '\0';
    for (int field = 0; field < 6; ++field) {
      char* peek = cursor;
      const std::string_view word = Next(peek);
      if (word.empty()) break;
      cursor = peek;
      if (word == "moves") break;
      if (length + word.size() + 2 > sizeof start) continue;
      if (length > 0) start[length++] = ' ';
      std::memcpy(start + length, word.data(), word.size());
      length += word.size();
      start[length] = '\0';
    }
    char* peek = cursor;
    if (Next(peek) == "moves") cursor = peek;
  } else {
    Info("position needs startpos or fen: no position");
    HavePosition = false;
    return;
  }

  // Whether the move list continues the game on the board.
  char* moves = cursor;
  bool continues = HavePosition && std::strcmp(start, StartText) == 0;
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
    // The book's lines are stored from the initial position, whatever position comes now: an
    // interface that sends a FEN for every move still meets the book's positions.
    if (OwnBook && !BookInTable) {
      SetUpGame(StartPositionFen, true, true);
      BookInTable = true;
    }
    if (!SetUpGame(start, false, true)) {
      Info("illegal position: no position");
      StartText[0] = '\0';
      return;
    }
    std::snprintf(StartText, sizeof StartText, "%s", start);
  }
  HavePosition = true;
  PlayMoves(moves, continues ? PlayedCount : 0);
}

// The book move of the board, when the book is on and holds one (among the root moves given).
// The move of the book slot the table holds for the board as its key stands, or 0; not yet
// checked for legality.
Move BookSlotMove() {
  const TtSlot* slot = ProbeTranspositionTable();
  return slot != nullptr && SlotGeneration(*slot) == 0 ? SlotMove(*slot) : 0;
}

// The book move of the board, when the book is on and holds one. A position reached by a
// pawn's double step carries the square passed over in its key, and the book's positions were
// reached so; the same position set up from a FEN does not (an interface that sends a FEN for
// every move). So the squares behind the pawns that may have just made a double step are tried
// as well, each with its term added to the key for the probe only.
Move BookMove() {
  if (!OwnBook || AnalyseMode) return 0;
  if (const Move move = BookSlotMove(); move != 0) return IsLegalGameMove(move) ? move : 0;
  if (Pos.historyTop != &GameHistory[0]) return 0;
  const bool whiteMoved = Pos.sideToMove == Black;
  const int pawn = whiteMoved ? WhitePawn : BlackPawn;
  // a8 = 0: a white double step ends on squares 32-39 and passes 40-47; a black one ends on
  // 24-31 and passes 16-23.
  const int landed = whiteMoved ? 32 : 24, passed = whiteMoved ? 40 : 16, started = whiteMoved ? 48 : 8;
  for (int file = 0; file < 8; ++file) {
    if (Pos.board[landed + file] != pawn || Pos.board[passed + file] != 0 || Pos.board[started + file] != 0) continue;
    if (Pos.epSquare != 0 && Pos.epSquare != passed + file) continue;
    // The board's key is changed for the probe alone; the move is tested on the board as it is.
    const HashKey key = Pos.hashKey;
    Pos.hashKey ^= ZobristKeys[0][passed + file];
    const Move move = BookSlotMove();
    Pos.hashKey = key;
    if (move != 0) return IsLegalGameMove(move) ? move : 0;
  }
  return 0;
}

// Plays the book move: an info line a GUI can show, then the move.
void PlayBookMove(Move book) {
  char text[8];
  FormatCoordinateMove(text, book);
  Reply("info depth 0 seldepth 0 multipv 1 score cp 0 nodes 0 nps 0 hashfull %d tbhits 0 time 0 pv %s\n",
        TranspositionTableHashfull(), text);
  Info(std::string("book move ") + text);
  DiagnosticLog.Line("-M: move(book): ", text);
  Reply("bestmove %s\n", text);
}

// A number word, clamped into [0, limit]; 0 when it is none.
long NumberWord(std::string_view word, long limit) {
  char text[24];
  if (!CopyWord(word, text, sizeof text)) return limit;
  const long long value = std::strtoll(text, nullptr, 10);
  return value < 0 ? 0 : value > limit ? limit : static_cast<long>(value);
}

struct GoWords {
  long wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0, depth = 0, nodes = 0, mate = 0;
  bool hasWtime = false, hasBtime = false, hasMovetime = false, hasDepth = false, hasNodes = false, hasMate = false;
  bool ponder = false, infinite = false, hasSearchMoves = false;
};

// Reads the words of "go"; the moves after "searchmoves" go into NextSearch.rootMoves (the
// legal ones, once each).
GoWords ReadGoWords(char* cursor) {
  GoWords go;
  constexpr long Huge = 1000000000L;
  for (std::string_view word = Next(cursor); !word.empty();) {
    long* value = nullptr;
    bool* flag = nullptr;
    if (word == "wtime") value = &go.wtime, flag = &go.hasWtime;
    if (word == "btime") value = &go.btime, flag = &go.hasBtime;
    if (word == "winc") value = &go.winc;
    if (word == "binc") value = &go.binc;
    if (word == "movestogo") value = &go.movestogo;
    if (word == "movetime") value = &go.movetime, flag = &go.hasMovetime;
    if (word == "depth") value = &go.depth, flag = &go.hasDepth;
    if (word == "nodes") value = &go.nodes, flag = &go.hasNodes;
    if (word == "mate") value = &go.mate, flag = &go.hasMate;
    if (word == "ponder") go.ponder = true;
    if (word == "infinite") go.infinite = true;
    if (value != nullptr) {
      char* peek = cursor;
      const std::string_view number = Next(peek);
      if (!number.empty() && ((number[0] >= '0' && number[0] <= '9') || number[0] == '-')) {
        cursor = peek;
        *value = NumberWord(number, Huge);
        if (flag != nullptr) *flag = true;
      }
    }
    if (word == "searchmoves") {
      go.hasSearchMoves = true;
      for (word = Next(cursor); !word.empty(); word = Next(cursor)) {
        char text[16];
        const Move move = CopyWord(word, text, sizeof text) ? ParseCoordinateMove(text) : 0;
        if (move == 0) break;
        if (!IsLegalGameMove(move)) continue;
        bool listed = false;
        for (int i = 0; i < NextSearch.rootMoveCount; ++i) listed = listed || NextSearch.rootMoves[i] == move;
        if (!listed && NextSearch.rootMoveCount < static_cast<int>(std::size(NextSearch.rootMoves))) {
          NextSearch.rootMoves[NextSearch.rootMoveCount++] = move;
        }
      }
      continue;
    }
    word = Next(cursor);
  }
  return go;
}

void RunGo(char* cursor) {
  ResetSearchSettings();
  const GoWords go = ReadGoWords(cursor);
  if (!HavePosition) {
    NextSearch.rootMoveCount = 0;
    Info("go without a position");
    Reply("bestmove 0000\n");
    return;
  }
  if (go.hasSearchMoves && NextSearch.rootMoveCount == 0)
    Info("searchmoves names no legal move: every move is searched");

  PonderSearch = go.ponder;
  InfiniteSearch = go.infinite;
  GoClock = ClockMs();
  NodeBase = SearchedNodes();
  NextProgressMs = GoClock + 1000;
  SelectiveDepth = 0;
  CompletedDepth = 0;
  LastLineDepth = 0;
  LastLineMove = 0;

  // A root without a legal move: mated or stalemated. Nothing is searched; the answer is 0000,
  // at once or when the interface ends the search it asked to wait.
  const int legalMoves = CountLegalMoves();
  if (legalMoves == 0) {
    PlyFrame frame{};
    FindCheckers(&frame);
    Reply("info depth 0 seldepth 0 multipv 1 score %s nodes 0 nps 0 hashfull %d tbhits 0 time 0\n",
          frame.checkers != 0 ? "mate 0" : "cp 0", TranspositionTableHashfull());
    NoLegalMove = true;
    if (go.ponder || go.infinite) {
      Searching = true;
      return;
    }
    Reply("bestmove 0000\n");
    NoLegalMove = false;
    return;
  }
  NoLegalMove = false;
  RootDrawn = CheckDraw(2) != 0;
  RootForced = legalMoves == 1 || NextSearch.rootMoveCount == 1;

  // The book answers a game move only: never an analysis, a ponder search, a mate search or a
  // search of chosen moves.
  if (!go.ponder && !go.infinite && !go.hasSearchMoves && !go.hasMate) {
    if (const Move book = BookMove()) {
      PlayBookMove(book);
      return;
    }
  }

  // The clock arithmetic of "level" and "time": the side to move's clock and increment, the
  // moves to go as the moves per control (40 when not given). "movetime" is a hard limit. A
  // search limited only by depth, nodes or a mate ends by itself; a bare "go" gets the
  // five-minute share of the xboard mode.
  const bool white = Pos.sideToMove == White;
  const bool hasClock = white ? go.hasWtime : go.hasBtime;
  const long own = white ? go.wtime : go.btime;
  const long increment = white ? go.winc : go.binc;
  FixedMoveTimeMs = 0;
  FixedTime = go.hasMovetime;
  const bool limitedOtherwise = go.hasDepth || go.hasNodes || go.hasMate;
  Timed = !go.infinite && (hasClock || go.hasMovetime || !limitedOtherwise);
  if (Timed) {
    MovesPerTimeControl = go.movestogo > 0 && go.movestogo < 100000 ? static_cast<uint32_t>(go.movestogo) : 40u;
    IncrementMs = static_cast<int32_t>(increment > 0 && increment < 100000000 ? increment : 0);
    if (hasClock) {
      // Also with "movetime": no move takes more than half the clock.
      const long centiseconds = own / 10;
      SetClockBudget(static_cast<int32_t>(centiseconds < 2000000000 ? centiseconds : 2000000000), 0);
    } else if (go.hasMovetime) {
      MoveTimeCapMs = NoMoveTimeCap;
    } else {
      ClockReceived = false;
      BudgetWithoutClock();
    }
    if (go.hasMovetime) FixedMoveTimeMs = static_cast<uint32_t>(go.movetime > 0 ? go.movetime : 1);
  }

  int32_t depth = 127;
  if (go.hasDepth) depth = go.depth < 1 ? 1 : go.depth > 127 ? 127 : static_cast<int32_t>(go.depth);
  // A mate in N moves is proven within 2N - 1 plies of the mating side's moves and replies;
  // with nothing else to end it, the search stops two plies past that.
  if (go.hasMate && !go.hasDepth && !go.infinite && !Timed && !go.hasNodes) {
    const long plies = 2 * (go.mate > 0 ? go.mate : 1) + 1;
    depth = plies < 127 ? static_cast<int32_t>(plies) : 127;
  }
  NextSearch.fromDepthOne = true;
  if (go.hasNodes) NextSearch.nodeStop = SearchedNodes() + static_cast<uint64_t>(go.nodes > 0 ? go.nodes : 1);

  Extended = false;
  EngineMode = go.ponder ? Pondering : Thinking;
  MoveStartClock = ClockMs();
  StartEngine(depth);
  Searching = true;
  // With one move to choose from, a timed search answers at once (its first iterations still
  // find the reply to ponder on).
  const int32_t wait = RootForced ? 0 : static_cast<int32_t>(ThinkingWaitMs(false, 0, ClockMs())) - MoveOverheadMs;
  Deadline = MoveStartClock + (wait > 0 ? wait : 0);
}

void RunPonderHit() {
  if (!Searching || !PonderSearch) return;
  PonderSearch = false;
  EngineMode = Thinking;
  // The time already spent pondering counts towards the move, as a prediction that came true
  // does in the xboard mode.
  MoveStartClock = ClockMs();
  const int32_t wait = RootForced ? 0 : static_cast<int32_t>(ThinkingWaitMs(true, GoClock, ClockMs())) - MoveOverheadMs;
  Deadline = ClockMs() + (wait > 0 ? wait : 0);
}

// A check option's value: true/false in any case.
bool ReadCheck(const std::string& name, const std::string& value, bool& option) {
  if (SameNoCase(value, "true") || SameNoCase(value, "false")) {
    option = SameNoCase(value, "true");
    return true;
  }
  Info("bad value for " + name + ": " + value + " (ignored)");
  return false;
}

// A spin option's value within [low, high].
bool ReadSpin(const std::string& name, const std::string& value, long low, long high, long& option) {
  char* end = nullptr;
  const long long number = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || end == nullptr || *end != '\0' || number < low || number > high) {
    Info("bad value for " + name + ": " + value + " (ignored)");
    return false;
  }
  option = static_cast<long>(number);
  return true;
}

// "setoption name <name> [value <value>]": the name and the value may hold blanks; names are
// matched in any case.
void RunSetOption(char* cursor) {
  if (!SameNoCase(Next(cursor), "name")) {
    Info("setoption without a name ignored");
    return;
  }
  std::string name, value;
  bool inValue = false;
  for (std::string_view word = Next(cursor); !word.empty(); word = Next(cursor)) {
    if (!inValue && SameNoCase(word, "value")) {
      inValue = true;
      continue;
    }
    std::string& target = inValue ? value : name;
    if (!target.empty()) target += ' ';
    target += word;
  }
  if (SameNoCase(name, "Ponder")) {
    ReadCheck("Ponder", value, PonderOption);
  } else if (SameNoCase(name, "OwnBook")) {
    ReadCheck("OwnBook", value, OwnBook);
  } else if (SameNoCase(name, "UCI_AnalyseMode")) {
    ReadCheck("UCI_AnalyseMode", value, AnalyseMode);
  } else if (SameNoCase(name, "Move Overhead")) {
    long overhead = 0;
    if (ReadSpin("Move Overhead", value, 0, MaxMoveOverheadMs, overhead))
      MoveOverheadMs = static_cast<int32_t>(overhead);
  } else if (SameNoCase(name, "Hash")) {
    long megabytes = 0;
    if (!ReadSpin("Hash", value, 1, MaxTtMegabytes, megabytes)) return;
    if (!ResizeTranspositionTable(static_cast<uint32_t>(megabytes))) {
      Info("Hash " + value + " MB cannot be allocated here: the table keeps its " +
           std::to_string(TranspositionTableMegabytes()) + " MB");
      return;
    }
    // The new table is empty: the board stays, and the next position is set up afresh, with
    // the book.
    StartText[0] = '\0';
    BookInTable = false;
  } else if (SameNoCase(name, "MultiPV")) {
    long lines = 1;
    if (ReadSpin("MultiPV", value, 1, MaxMultiPv, lines)) SearchLines = static_cast<int>(lines);
  } else if (SameNoCase(name, "Threads")) {
    long threads = 0;
    if (ReadSpin("Threads", value, 1, MaxSearchThreads, threads)) SetSearchThreads(static_cast<int>(threads));
  } else if (SameNoCase(name, "Clear Hash")) {
    ClearTranspositionTable();
    BookInTable = false;
  } else {
    Info("unknown option " + name + " (ignored)");
  }
}

void PrintOptions() {
  Reply("id name Quillo\nid author the Quillo developers\n");
  Reply("option name Hash type spin default %u min 1 max %u\n", DefaultTtMegabytes, MaxTtMegabytes);
  Reply("option name Threads type spin default 1 min 1 max %d\n", MaxSearchThreads);
  Reply("option name Ponder type check default false\n");
  Reply("option name OwnBook type check default true\n");
  Reply("option name UCI_AnalyseMode type check default false\n");
  Reply("option name Move Overhead type spin default 10 min 0 max %d\n", MaxMoveOverheadMs);
  Reply("option name MultiPV type spin default 1 min 1 max %d\n", MaxMultiPv);
  Reply("option name Clear Hash type button\n");
  Reply("uciok\n");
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
    PrintOptions();
    return true;
  }
  // Every other command needs the engine idle: a search still running (the interface should
  // have stopped it) ends with its move first.
  const bool known = command == "setoption" || command == "ucinewgame" || command == "position" || command == "go";
  if (!known) return true;
  if (Searching) FinishSearch();
  if (command == "setoption") RunSetOption(cursor);
  if (command == "ucinewgame") {
    // A new game: the next position is set up afresh on an empty table.
    StartText[0] = '\0';
    ResetSearchTables();
    BookInTable = false;
  }
  if (command == "position") RunPosition(cursor);
  if (command == "go") RunGo(cursor);
  return true;
}

// Reads the next line into Line, without its line end; false at the end of input. The rest of
// a line longer than Line is read over.
bool ReadLine() {
  if (!CommandInput->GetLine(Line, LineSize)) return false;
  const size_t length = std::strlen(Line);
  if (length > 0 && Line[length - 1] != '\n') {
    bool cut = false;
    for (int c = CommandInput->Get(); c != EOF && c != '\n'; c = CommandInput->Get()) cut = true;
    if (cut) DiagnosticLog.Line("-M: command line longer than ", LineSize - 1, " bytes: the rest was read over");
  }
  Line[std::strcspn(Line, "\r\n")] = '\0';
  return true;
}

}  // namespace

bool IsUciWord(const char* word) {
  for (const char* uci : {"uci", "isready", "setoption", "ucinewgame", "position", "debug", "register"}) {
    if (std::strcmp(word, uci) == 0) return true;
  }
  return false;
}

void UciLoop(const char* firstWord) {
  IterationReport = UciIterationLine;
  EngineSearch = UciSearch;
  ProgressReport = UciProgress;
  BookErrorNotice = "info string book error: Quillo.book is missing or unreadable here, so no book moves\n";
  HavePosition = false;
  // The first line: the word already read and the rest of its line.
  const int first = std::snprintf(Line, LineSize, "%s", firstWord);
  bool input = true;
  if (first > 0 && first < LineSize - 1) {
    input = CommandInput->GetLine(Line + first, LineSize - first);
    Line[std::strcspn(Line, "\r\n")] = '\0';
  }
  bool quit = false;
  for (bool more = true; more;) {
    DiagnosticLog.Line("::cmd:: ", Line);
    if (!RunLine(Line)) {
      quit = true;
      break;
    }
    // While a search runs, the loop reads a line only once one has come whole, and meanwhile
    // ends the search when its time is up; a search that has ended answers before the next
    // line runs.
    while (Searching) {
      if (SearchIsDone()) {
        FinishSearch();
        break;
      }
      if (InputLineReady()) break;
      if (EngineStoppedEvent.WaitFor(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } else {
        EngineStoppedEvent.WaitFor(1);
      }
    }
    more = input && ReadLine();
  }
  // At the end of the input a search for a game move still ends in its own time and answers,
  // as a script that pipes its commands in expects; one that waits for "stop" answers at once.
  // "quit" answers nothing.
  if (Searching && !quit) {
    while (!PonderSearch && !InfiniteSearch && !SearchIsDone()) EngineStoppedEvent.WaitFor(2);
    FinishSearch();
  }
  if (Searching) StopEngine();
  Searching = false;
  ProgressReport = nullptr;
}
