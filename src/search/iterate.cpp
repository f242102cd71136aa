// Iterative deepening: draw check, seeding from the table, aspiration windows around the
// previous score, one log line per iteration, and the final move read back from the table.
#include <algorithm>
#include <utility>

#include "log/log.h"
#include "search/search_internal.h"

void (*IterationReport)(unsigned depth, int score, const PrincipalVariation& line, int lineNumber) = nullptr;

namespace {

constexpr int AspirationWidth = 30;
char PrincipalVariationText[1024];
PrincipalVariation IterationLine;

// Whether the table's root move may be played: a real move must be a legal move of the root,
// and a result code must agree with the root having no legal move. A slot of another position
// that happens to match the key is thus never played.
bool PlayableAtRoot(Move move) {
  PlyFrame scratchFrame{};
  if (MoveIsLegal(move, &scratchFrame)) return true;
  return !HasLegalMove(&scratchFrame) && move == (scratchFrame.checkers != 0 ? MoveMate : MoveStalemate);
}

// The scores of the lines of the last finished iteration of a multi-line search, by line.
int LineScores[MaxMultiPv];

// Searches lines 2 to lineCount of the iteration whose first line has just been found (the
// root list's first entry): each line the best of the moves after the lines before it, in a
// window around its score of the iteration before (any score in the first iteration). Then
// orders the lines by score. Returns the number of lines found whole (fewer after a stop).
int SearchFurtherLines(int firstScore, int lineCount, bool previousScores) {
  LineScores[0] = firstScore;
  int found = 1;
  for (int k = 1; k < lineCount; ++k) {
    RootLineStart = k;
    int alpha = previousScores ? LineScores[k] - AspirationWidth : -MateScore;
    int beta = previousScores ? LineScores[k] + AspirationWidth : MateScore;
    int v = SearchRoot(alpha, beta);
    if (!StopRequested() && (v <= alpha || v >= beta)) {
      // The repeated search of a later line is marked as a fail high: it narrows no bounds of its
      // own depth, and a line other than the first is no reason to give the move more time.
      AspirationFailFlag = +1;
      v = SearchRoot(-MateScore, MateScore - 1);
      AspirationFailFlag = 0;
    }
    if (StopRequested()) break;
    LineScores[k] = v;
    found = k + 1;
  }
  RootLineStart = 0;
  if (found < lineCount) return found;
  // Lines by score, best first (a later line rarely beats an earlier one, only where the search
  // of the earlier one was cut short by the table).
  for (int k = 1; k < found; ++k) {
    for (int j = k; j > 0 && LineScores[j] > LineScores[j - 1]; --j) {
      std::swap(LineScores[j], LineScores[j - 1]);
      SwapEntries(&RootMoveList[j], &RootMoveList[j - 1]);
    }
  }
  for (int k = 0; k < found; ++k) RootMoveList[k].score = static_cast<int16_t>(LineScores[k]);
  return found;
}

}  // namespace

Move IterativeDeepening() {
  const bool fromDepthOne = NextSearch.fromDepthOne;
  const Move draw = fromDepthOne ? 0 : CheckDraw(2);
  SearchResult.move = draw;
  if (draw != 0) {
    SearchResult.score = 0;
    return draw;
  }

  CheckCount[0] = CheckCount[1] = 0;
  SearchResult.move = 0;
  PlyFrames[0].moveListEnd = nullptr;
  // A depth limit of 1 still searches its one iteration.
  IterationDepth = fromDepthOne || MaxSearchDepth < 2 ? 1 : 2;
  CompletedDepth = 0;
  SelectiveDepth = 0;
  int alpha0 = -MateScore, beta0 = MateScore;

  if (fromDepthOne) {
    // Nothing is taken from the root slot: the first iteration decides the move.
  } else if (const TtSlot* slot = ProbeTranspositionTable(); slot != nullptr && IsBookSlot(*slot)) {
    // A book move is only a move: it seeds no window and no score.
    SearchResult.move = SlotMove(*slot);
  } else if (slot != nullptr) {
    const int s = SlotScore(*slot);
    if (SlotDepth(*slot) >= 2) {
      switch (SlotBound(*slot)) {
        case BoundExact:
          alpha0 = s - AspirationWidth;
          beta0 = s + AspirationWidth;
          IterationDepth = SlotDepth(*slot);
          break;
        case BoundLower:
          if (s > -MateScore) alpha0 = s;
          break;
        default:
          if (s < MateScore) beta0 = s;
          break;
      }
    }
    SearchResult.score = static_cast<int16_t>(s);
    SearchResult.move = SlotMove(*slot);
    const bool repeats = PeekRepetition(SlotMove(*slot)) > 0;
    if (repeats) IterationDepth = 2;
    if (alpha0 > MateThreshold) {
      beta0 = MateScore;
      IterationDepth = 2;
    }
    // Restarting below a deeper root slot (left by an earlier search of the game): the slot
    // would refuse this search's root stores and its move would be played unsearched, the
    // repeating move or the stored mate this restart exists to check. The root's entry is
    // rebuilt by this search instead.
    if ((repeats || alpha0 > MateThreshold) && SlotDepth(*slot) > IterationDepth) ClearPositionSlot();
  }

  // The search's own result: the root list's first entry after the last finished iteration.
  ScoredMove ownBest{};
  bool finishedOne = false;
  RootFailHigh = ScoredMove{};
  // The number of lines, set once the first iteration has generated the root's moves; whether
  // the iteration before found all of them (their scores then centre the windows).
  int lineCount = -1;
  bool linesOfPrevious = false;
  OwnRootSlotWritten = false;

  char fen[96];
  WriteFen(fen);
  DiagnosticLog.Line("-FEN:\t", fen);
  FindCheckers(&PlyFrames[0]);
  StartHelpers();

  while (IterationDepth <= MaxSearchDepth) {
    int v = SearchIteration(alpha0, beta0);
    if (StopRequested()) break;
    ownBest = SearchResult;
    finishedOne = true;
    RootFailHigh = ScoredMove{};
    if (SearchResult.move == MoveStalemate) break;

    // Several lines: as many as asked for, but no more than the root has legal moves.
    if (lineCount < 0) {
      PlyFrame scratchFrame = PlyFrames[0];
      const int legal = CountLegalMoves(RootMoveList, PlyFrames[0].moveListEnd, &scratchFrame);
      lineCount = std::min(std::clamp(NextSearch.multiPv, 1, MaxMultiPv), legal);
    }
    if (lineCount > 1) {
      const Move firstMove = SearchResult.move;
      const int found = SearchFurtherLines(v, lineCount, linesOfPrevious);
      // A stop among the later lines leaves this iteration's first line as the search's result.
      if (found < lineCount) break;
      linesOfPrevious = true;
      // A later line that scored above the first is now first: the root slot holds the old first.
      if (SearchResult.move != firstMove) OwnRootSlotWritten = false;
      ownBest = SearchResult;
      v = SearchResult.score;
    }

    if (EngineMode.load() == Pondering) DiagnosticLog.Line("-PONDER:");
    // The line starts with the move this iteration chose, whatever the table holds for the root.
    CollectPrincipalVariation(IterationLine, static_cast<int>(IterationDepth), SearchResult.move);
    FormatPrincipalVariation(PrincipalVariationText, IterationLine);
    DiagnosticLog.Line("-E: ", IterationDepth, ":\t", v, "\t", PrincipalVariationText);
    if (IterationReport != nullptr) IterationReport(IterationDepth, v, IterationLine, 1);
    bool allMates = true;
    for (int k = 1; k < lineCount; ++k) {
      const int score = LineScores[k];
      CollectPrincipalVariation(IterationLine, static_cast<int>(IterationDepth), RootMoveList[k].move);
      FormatPrincipalVariation(PrincipalVariationText, IterationLine);
      DiagnosticLog.Line("-E: ", IterationDepth, " line ", k + 1, ":\t", score, "\t", PrincipalVariationText);
      if (IterationReport != nullptr) IterationReport(IterationDepth, score, IterationLine, k + 1);
      allMates = allMates && (score <= -MateThreshold || score >= MateThreshold);
    }
    CompletedDepth = IterationDepth;

    // A mate found ends the search; with several lines, only once every line has its mate.
    const int d = static_cast<int>(IterationDepth);
    if ((v <= d - MateScore || v >= MateScore - d) && allMates) {
      DiagnosticLog.Line("--- MATE: ", v);
      break;
    }
    ++IterationDepth;
    alpha0 = v - AspirationWidth;
    beta0 = v + AspirationWidth;
  }
  StopHelpers();

  // A stop inside an iteration leaves the root list half reordered: the move played is the
  // last finished iteration's best, or the move that failed high in the iteration cut short.
  if (finishedOne) SearchResult = RootFailHigh.move != 0 ? RootFailHigh : ownBest;

  // The table's root slot speaks for this search only when this search wrote it (or when the
  // search finished no iteration of its own). A deeper slot left by an earlier search refused
  // this search's stores; its move is usually a cut-off move of a null-window node there, never
  // searched here as the best move, so it is passed over.
  const TtSlot* slot = ProbeTranspositionTable();
  if (slot != nullptr && PlayableAtRoot(SlotMove(*slot))) {
    const bool ownSlot = OwnRootSlotWritten && slot->keyAndMove == OwnRootSlot.keyAndMove &&
                         slot->keyHigh == OwnRootSlot.keyHigh && slot->info == OwnRootSlot.info;
    if (ownSlot || !finishedOne) {
      if (SlotMove(*slot) != SearchResult.move) DiagnosticLog.Line("-E: DIFFERENT MOVE");
      if (!IsBookSlot(*slot)) SearchResult.score = static_cast<int16_t>(SlotScore(*slot));
      SearchResult.move = SlotMove(*slot);
      DiagnosticLog.Line("-***HT: ", SearchResult.score);
    } else {
      DiagnosticLog.Line("-E: root slot of an earlier search (depth ", SlotDepth(*slot),
                         ") passed over: this search's own move stands");
    }
  } else {
    DiagnosticLog.Line(
        "**************************************************** WARNING "
        "*****************************************************************");
  }
  return SearchResult.move;
}
