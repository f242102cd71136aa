#include "frontend/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/setup.h"
#include "frontend/commandloop.h"
#include "frontend/engine.h"
#include "frontend/input.h"
#include "frontend/thinking.h"
#include "frontend/timecontrol.h"
#include "log/log.h"
#include "log/output.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "position/tables.h"
#include "search/search.h"

Move PonderMove = 0;
bool GamePositionValid = true;
uint32_t GamePositionVersion = 0;

namespace {

// The text of the game's last setup and the ply at which it stood (above 0 only after more
// changes of the side to move than SideSwitches holds made the current position the new start).
char SetupText[256] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
bool SetupLoadsBook = false;
int SetupPly = 0;

// The changes of the side to move since the setup: the game ply at which each came (after that
// many moves) and the side given the move, in their order.
struct SideSwitch {
  int ply;
  int side;
};
constexpr int MaxSideSwitches = 64;
SideSwitch SideSwitches[MaxSideSwitches];
int SideSwitchCount = 0;

// Whether the position a ponder search runs on has one legal move, counted before it started.
bool PonderRootForced = false;

// Scratch for the legal-move lists of the main thread; the search's own lists are not touched.
ScoredMove LegalScratch[MaxListMoves];
Move LegalMoves[MaxListMoves];
PlyFrame LegalFrame;
// The moves a take-back replays.
Move ReplayMoves[GameHistorySize];

int GamePly() { return static_cast<int>(Pos.historyTop - GameHistory); }

// Records the current position as the game's setup, so that take-backs stop there.
void RebaseGameSetup() {
  char fen[96];
  WriteFen(fen);
  std::snprintf(SetupText, sizeof SetupText, "%s", fen);
  SetupLoadsBook = false;
  SetupPly = GamePly();
  SideSwitchCount = 0;
}

// Replays the side changes recorded at ply, in their order.
void ReplaySideSwitches(int ply) {
  for (int i = 0; i < SideSwitchCount; ++i) {
    if (SideSwitches[i].ply == ply) SetSideToMove(SideSwitches[i].side);
  }
}

// The legal moves of the current position, into LegalMoves; returns their number. A king move
// next to the other king is left out here, whatever the generators do with it.
// Whether move, made here with LegalFrame, leaves the two kings side by side.
bool KingsTouchAfter(Move move) {
  MakeMove(move, &LegalFrame);
  const Square white = Pos.kingSquare[White], black = Pos.kingSquare[Black];
  const bool kingsTouch = white != NoKing && black != NoKing && (KingAttacks[white] & SquareMask[black]) != 0;
  UnmakeMove(move, &LegalFrame);
  return kingsTouch;
}

int CollectLegalMoves() {
  const int count = GenerateLegalMoves(LegalMoves, LegalScratch, &LegalFrame);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!KingsTouchAfter(LegalMoves[i])) LegalMoves[kept++] = LegalMoves[i];
  }
  return kept;
}

void PrintMove(Move move, char* text) {
  FormatCoordinateMove(text, move);
  Reply("move %s\n", text);
}

// The result line for a search result code, or nullptr for a real move.
const char* ResultLineOfCode(Move code) {
  switch (code) {
    case MoveMate: return Pos.sideToMove == White ? "0-1 {Quillo mated 0}\n" : "1-0 {Quillo mated 0}\n";
    case MoveStalemate: return "1/2-1/2 {Draw by stalemate (1)}\n";
    case MoveRepetition: return "1/2-1/2 {Draw by 3 fold repetition (2)}\n";
    case MoveFiftyRule: return "1/2-1/2 {Draw by 50 moves rule (3)}\n";
    case MoveInsufficientMaterial: return "1/2-1/2 {Draw by insufficient material to mate (4)}\n";
    default: return nullptr;
  }
}

// Whether the side to move has no legal move and is in check.
bool SideToMoveIsMated() {
  if (FirstLegalMove() != 0) return false;
  FindCheckers(&LegalFrame);
  return LegalFrame.checkers != 0;
}

// The result line after the engine's own move with the search's score, or nullptr.
// A mate claim ends the game under the interface, so both mate lines are made only when the
// opponent really is mated: the table keeps mate scores as they were found, and a mate found
// nearer the root of an earlier search (a ponder search, or one before a change of the side to
// move) can come back as a mate in one where the mate is further off.
const char* ResultLineAfterMove(int score) {
  const bool whiteToMove = Pos.sideToMove == White;
  const bool mated = score > MateThreshold && SideToMoveIsMated();
  if (score == MateScore - 1 && mated) return whiteToMove ? "0-1 {Quillo mates 1}\n" : "1-0 {Quillo mates 1}\n";
  if (score <= MateThreshold) {
    switch (CheckDraw(2)) {
      case MoveRepetition: return "1/2-1/2 {Draw by 3 fold repetition (22)}\n";
      case MoveFiftyRule: return "1/2-1/2 {Draw by 50 moves rule (33)}\n";
      case MoveInsufficientMaterial: return "1/2-1/2 {Draw by insufficient material to mate (44)}\n";
      default: return nullptr;
    }
  }
  const TtSlot* slot = ProbeTranspositionTable();
  if (mated && slot != nullptr && SlotMove(*slot) == MoveMate) {
    return whiteToMove ? "0-1 {Quillo mates 1#}\n" : "1-0 {Quillo mates 1#}\n";
  }
  return nullptr;
}

// The move Think plays: the search's move when it is a legal move here; otherwise (no move left
// by a search stopped early, or one that does not fit the position) the first legal move, or
// the result code of a position without one.
Move ChooseMove(Move searched) {
  if (ResultLineOfCode(searched) != nullptr) return searched;
  if (searched != 0 && searched != MoveNull && IsLegalGameMove(searched)) return searched;
  DiagnosticLog.Line("-M: no playable search move, first legal move taken");
  const Move first = FirstLegalMove();
  if (first != 0) return first;
  FindCheckers(&LegalFrame);
  return LegalFrame.checkers != 0 ? MoveMate : MoveStalemate;
}

// Waits for the engine to end by itself for at most waitMs, watching the input meanwhile: returns
// as soon as a word asks for the move now or changes the game. Input that arrives in the same
// moment as the engine's own end is still looked at.
InputEvent WaitForTheEngine(uint32_t waitMs) {
  const int64_t deadline = static_cast<int64_t>(ClockMs()) + waitMs;
  for (;;) {
    const InputEvent event = WatchInput(CheckWordWhileThinking);
    if (event != InputEvent::None) return event;
    const int64_t left = deadline - ClockMs();
    if (left <= 0) return InputEvent::None;
    if (EngineStoppedEvent.WaitFor(static_cast<uint32_t>(left < 5 ? left : 5))) {
      return WatchInput(CheckWordWhileThinking);
    }
  }
}

// Copies the board's squares, en-passant square and castling rights to the RootSnapshot.
void RefreshRootSnapshot() {
  RootSnapshot.epSquare = Pos.epSquare;
  RootSnapshot.castlingRights = Pos.castlingRights;
  std::memcpy(RootSnapshot.board, Pos.board, sizeof RootSnapshot.board);
}

// Starts the search for the engine's move (or lets a running ponder search go on as it) and
// waits for it within the move's time; the engine is stopped when this returns. Returns what
// the input showed meanwhile.
InputEvent SearchForTheMove(bool continuing) {
  MoveStartClock = ClockMs();
  // With one legal move there is nothing to think over: it is played at once (the search still
  // finishes its first iterations, which find the reply to ponder on).
  const bool forced = continuing ? PonderRootForced : CountLegalMoves() == 1;
  // The words still queued come after the one that started this search: the watch looks at
  // them again, so that one that abandons the game is seen.
  WatchQueuedWordsAgain();
  if (!continuing) {
    ResetSearchSettings();
    EngineMode = Thinking;
    StartEngine(SearchDepthLimit);
  }
  EngineMode = Thinking;
  DiagnosticLog.Line("M-WAIT ", ClockMs());
  const uint32_t wait = forced ? 0 : ThinkingWaitMs(continuing, SearchStartClock.load(), ClockMs());
  if (forced) DiagnosticLog.Line("-M: one legal move: played at once");
  const InputEvent event = WaitForTheEngine(wait);
  // Asked to move now, on a fixed time or with one move: no extra time for a failing-low search.
  if (event != InputEvent::None || FixedMoveTimeMs > 0 || forced) {
    StopEngine();
    return event;
  }
  return StopEngineConditional(WaitForTheEngine);
}

// Plays and announces the search's move (or, for a game already over, nothing); returns the
// result line to print after it, or nullptr.
const char* PlayTheMove() {
  // A game that has reached the longest possible length has passed the fifty-move rule.
  const Move move = GamePly() >= LongestGamePlies ? MoveFiftyRule : ChooseMove(SearchResult.move);
  const int score = move == SearchResult.move ? SearchResult.score : 0;
  if (const char* result = ResultLineOfCode(move)) return result;
  char text[8];
  MakeGameMove(move);
  PrintMove(move, text);
  DiagnosticLog.Line("move ", text, "\t", "score: ", score);
  return ResultLineAfterMove(score);
}

// After the engine's move, when pondering is on: makes the reply the table predicts (a legal
// one only) on the board and searches on it.
void StartPondering() {
  if (!PonderEnabled) {
    DiagnosticLog.Line("- NO ponder move");
    return;
  }
  // Only a legal reply is predicted: a result code or a slot of another position is not.
  const TtSlot* slot = ProbeTranspositionTable();
  const Move predicted = slot != nullptr ? SlotMove(*slot) : 0;
  if (predicted == 0 || GamePly() >= LongestGamePlies || !IsLegalGameMove(predicted)) {
    DiagnosticLog.Line("- NO ponder move");
    return;
  }
  PrepareBookAnswer();
  SaveForMake(&PonderFrame);
  EngineMode = Pondering;
  PonderMove = predicted;
  PonderSearchMove = predicted;
  Pos.currentFrame = &PonderFrame;
  MakeMove(predicted, &PonderFrame);
  Pos.currentFrame = &PlyFrames[0];
  PonderRootForced = CountLegalMoves() == 1;
  ResetSearchSettings();
  StartEngine(SearchDepthLimit);
  char text[8];
  FormatCoordinateMove(text, predicted);
  DiagnosticLog.Line("-ponder move: ", text);
}

}  // namespace

bool MakeGameMove(uint32_t move) {
  const Move m = static_cast<Move>(move & 0xFFFF);
  if (m == 0) return false;
  if (GamePly() >= LongestGamePlies) return false;
  ++GamePositionVersion;
  PlyFrame* const frame = Pos.currentFrame;
  SaveForMake(frame);
  MakeMove(m, frame);
  switch (MoveKindOf(m)) {
    case CastleBlackShort:
      Pos.kingSquare[Black] = G8;
      Pos.castlingRights &= static_cast<uint16_t>(~(RightBlackShort | RightBlackLong));
      break;
    case CastleWhiteShort:
      Pos.kingSquare[White] = G1;
      Pos.castlingRights &= static_cast<uint16_t>(~(RightWhiteShort | RightWhiteLong));
      break;
    case CastleBlackLong:
      Pos.kingSquare[Black] = C8;
      Pos.castlingRights &= static_cast<uint16_t>(~(RightBlackShort | RightBlackLong));
      break;
    case CastleWhiteLong:
      Pos.kingSquare[White] = C1;
      Pos.castlingRights &= static_cast<uint16_t>(~(RightWhiteShort | RightWhiteLong));
      break;
    default: break;
  }
  RefreshRootSnapshot();
  ClearHistoryTable();
  DiagnosticLog.Line(LogHex{static_cast<uint32_t>(Pos.hashKey >> 32)}, " ", LogHex{static_cast<uint32_t>(Pos.hashKey)});
  return true;
}

namespace {
// The "bk" answer for the game position as PrepareBookAnswer last wrote it.
char BookAnswer[MaxBookChoices * 24 + 64] = " no book moves\n\n";
}  // namespace

void PrepareBookAnswer() {
  BookChoice choices[MaxBookChoices];
  const int count = BookChoicesHere(choices, MaxBookChoices);
  if (count == 0) {
    std::snprintf(BookAnswer, sizeof BookAnswer, " no book moves\n\n");
    return;
  }
  int total = 0;
  for (int i = 0; i < count; ++i) total += choices[i].records;
  size_t length = 0;
  for (int i = 0; i < count; ++i) {
    char text[8];
    FormatCoordinateMove(text, choices[i].move);
    // A move of a few records still shows a share.
    const int percent = std::max(1, (choices[i].records * 100 + total / 2) / total);
    length += static_cast<size_t>(std::snprintf(BookAnswer + length, sizeof BookAnswer - length, " %s %d%% (%d)\n",
                                                text, percent, choices[i].records));
  }
  std::snprintf(BookAnswer + length, sizeof BookAnswer - length, "\n");
}

void PrintBookAnswer() {
  const int32_t mode = EngineMode.load();
  if (mode != Thinking && mode != Pondering) PrepareBookAnswer();
  Reply("%s", BookAnswer);
}

bool IsLegalGameMove(Move move) {
  if (move == 0 || MoveKindOf(move) == NonMove) return false;
  return MoveIsLegal(move, &LegalFrame) && !KingsTouchAfter(move);
}

int CountLegalMoves() { return CollectLegalMoves(); }

Move FirstLegalMove() { return CollectLegalMoves() > 0 ? LegalMoves[0] : 0; }

int GameLegalMoves(Move* out) {
  const int count = CollectLegalMoves();
  std::copy(LegalMoves, LegalMoves + count, out);
  return count;
}

bool TryBookMove() {
  const TtSlot* slot = ProbeTranspositionTable();
  // A book move is a generation-0 slot with a move; one that is no legal move here (a slot of
  // another position with the same key) is not played.
  if (slot != nullptr && SlotGeneration(*slot) == 0 && SlotMove(*slot) != 0 && IsLegalGameMove(SlotMove(*slot))) {
    const Move move = SlotMove(*slot);
    char text[8];
    MakeGameMove(move);
    PrintMove(move, text);
    DiagnosticLog.Line("-M: move(book): ", text);
    BookExitPending = 1;
    EngineMode = WaitingForMove;
    return true;
  }
  ApplyBookExitBudget();
  return false;
}

void Think() {
  const bool continuing = EngineMode.load() == Pondering;
  const InputEvent event = SearchForTheMove(continuing);
  // A prediction that came true was made on the board without refreshing the snapshot (the
  // search was running); the engine is stopped now, so the snapshot catches up, also when no
  // move of the engine's follows to refresh it (a result line).
  RefreshRootSnapshot();
  if (event == InputEvent::GameChanged) {
    // The interface has left the game this move was for: nothing of the search is played, and
    // the words read meanwhile run as if the engine had been idle when they came.
    DiagnosticLog.Line("-M: search abandoned: the game changed while the engine thought");
    return;
  }
  const char* result = PlayTheMove();
  EngineMode = WaitingForMove;
  if (result != nullptr) {
    Reply("%s", result);
    DiagnosticLog.Line("- NO ponder move");
    return;
  }
  StartPondering();
}

void AbandonPonder() {
  Pos.currentFrame = &PonderFrame;
  UnmakeMove(PonderMove, &PonderFrame);
  PonderMove = 0;
  Pos.currentFrame = &PlyFrames[0];
}

bool SetUpGame(const char* text, bool loadBook, bool keepTable) {
  if (!SetupPosition(text, loadBook, keepTable)) return false;
  ++GamePositionVersion;
  std::snprintf(SetupText, sizeof SetupText, "%s", text);
  SetupLoadsBook = loadBook;
  SetupPly = 0;
  SideSwitchCount = 0;
  GamePositionValid = true;
  return true;
}

void RecordSideSwitch(int side) {
  ++GamePositionVersion;
  if (SideSwitchCount == MaxSideSwitches) {
    RebaseGameSetup();
    return;
  }
  SideSwitches[SideSwitchCount++] = SideSwitch{GamePly() - SetupPly, side};
}

namespace {

// Sets the game's setup up again (the table kept when keepTable is set, the book stored again
// either way when the setup loads it) and replays its first kept moves with their side changes.
// False, with no game position, when the setup fails.
bool ReplayFromSetup(int kept, bool keepTable) {
  for (int i = 0; i < kept; ++i) ReplayMoves[i] = GameHistory[SetupPly + i].move;
  // The side changes made after the moves kept go with the rest.
  int switches = 0;
  while (switches < SideSwitchCount && SideSwitches[switches].ply <= kept) ++switches;
  const SideSwitch* const recorded = SideSwitches;
  SideSwitch keptSwitches[MaxSideSwitches];
  std::copy(recorded, recorded + switches, keptSwitches);
  if (!SetupPosition(SetupText, SetupLoadsBook, keepTable)) {
    GamePositionValid = false;
    return false;
  }
  SetupPly = 0;
  std::copy(keptSwitches, keptSwitches + switches, SideSwitches);
  SideSwitchCount = switches;
  for (int i = 0; i < kept; ++i) {
    ReplaySideSwitches(i);
    MakeGameMove(ReplayMoves[i]);
  }
  ReplaySideSwitches(kept);
  return true;
}

}  // namespace

int TakeBackGameMoves(int count) {
  if (!GamePositionValid) return 0;
  const int played = GamePly() - SetupPly;
  const int taken = count < played ? count : played;
  if (taken <= 0) return 0;
  ++GamePositionVersion;
  return ReplayFromSetup(played - taken, false) ? taken : 0;
}

void RestoreBookMoves() {
  if (!SetupLoadsBook || !GamePositionValid) return;
  const uint32_t version = GamePositionVersion;
  ReplayFromSetup(GamePly() - SetupPly, true);
  // The same game position: nothing the position's users keep (exclusions) is dropped.
  GamePositionVersion = version;
}
