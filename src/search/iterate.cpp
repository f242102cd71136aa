// Iterative deepening: draw check, seeding from the table, aspiration windows around the
// previous score, one log line per iteration, and the final move read back from the table.
#include "log/log.h"
#include "search/search_internal.h"

void (*IterationReport)(unsigned depth, int score, const PrincipalVariation& line) = nullptr;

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
  OwnRootSlotWritten = false;

  char fen[96];
  WriteFen(fen);
  DiagnosticLog.Line("-FEN:\t", fen);
  FindCheckers(&PlyFrames[0]);
  StartHelpers();

  while (IterationDepth <= MaxSearchDepth) {
    int v = SearchRoot(alpha0, beta0);
    if (v <= alpha0 || v >= beta0) {
      int lo, hi;
      if (v <= alpha0) {
        AspirationFailFlag = -1;
        lo = -MateScore;
        hi = v + 1;
      } else {
        AspirationFailFlag = +1;
        lo = v - 1;
        hi = MateScore - 1;
      }
      v = SearchRoot(lo, hi);
      if (v <= lo || v >= hi) v = SearchRoot(-MateScore, MateScore - 1);
      AspirationFailFlag = 0;
    }
    if (StopRequested()) break;
    ownBest = SearchResult;
    finishedOne = true;
    RootFailHigh = ScoredMove{};
    if (SearchResult.move == MoveStalemate) break;

    if (EngineMode.load() == Pondering) DiagnosticLog.Line("-PONDER:");
    // The line starts with the move this iteration chose, whatever the table holds for the root.
    CollectPrincipalVariation(IterationLine, static_cast<int>(IterationDepth), SearchResult.move);
    FormatPrincipalVariation(PrincipalVariationText, IterationLine);
    DiagnosticLog.Line("-E: ", IterationDepth, ":\t", v, "\t", PrincipalVariationText);
    if (IterationReport != nullptr) IterationReport(IterationDepth, v, IterationLine);
    CompletedDepth = IterationDepth;

    const int d = static_cast<int>(IterationDepth);
    if (v <= d - MateScore || v >= MateScore - d) {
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
