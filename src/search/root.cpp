// Root search: one move list for all iterations of a search, ordered by the previous
// iteration's scores; the best move ends up in the first entry, which is SearchResult.
#include "search/search_internal.h"

namespace {

// Stores the root's result and remembers the slot when the table took it.
void StoreRootResult(Move move, int score, int depth, unsigned bound) {
  if (const TtSlot* slot = StoreSearchResult(move, score, static_cast<unsigned>(depth), bound)) {
    OwnRootSlot = *slot;
    OwnRootSlotWritten = true;
  }
}

// Keeps only the entries of [start, end) whose move is one of NextSearch.rootMoves, in their
// order; returns the new end.
ScoredMove* KeepRootMoves(ScoredMove* start, ScoredMove* end) {
  ScoredMove* out = start;
  for (ScoredMove* e = start; e < end; ++e) {
    for (int i = 0; i < NextSearch.rootMoveCount; ++i) {
      if (NextSearch.rootMoves[i] == e->move) {
        *out++ = *e;
        break;
      }
    }
  }
  return out;
}

}  // namespace

int SearchRoot(int alpha, int beta) {
  const int depth = static_cast<int>(IterationDepth);
  // A later line of a multi-line search searches the list from its own entry on: the entries
  // before it are the lines already found, and neither the root slot (the result of the whole
  // list) nor a result of this part of the list may stand for the root.
  const int start = RootLineStart;
  ScoredMove* const first = RootMoveList + start;
  PlyFrame* const frame = &PlyFrames[0];
  PlyFrame* const child = &PlyFrames[1];
  const int side = Pos.sideToMove;

  if (const TtSlot* slot = ProbeTranspositionTable(); slot != nullptr && IsBookSlot(*slot)) {
    // A book move orders the root list; it carries no score.
    frame->ttDepth = 0;
    frame->hashMove = SlotMove(*slot);
  } else if (slot != nullptr && (NextSearch.fromDepthOne || SearchThreadCount > 1 || start > 0)) {
    // Every iteration searches the moves: the slot only orders them. So too in a parallel
    // search, where a slot of another thread's deeper iteration would end this one's at once
    // with that thread's score and without its move, and for a later line of several.
    frame->ttDepth = static_cast<uint8_t>(SlotDepth(*slot));
    frame->hashMove = SlotMove(*slot);
  } else if (slot != nullptr) {
    frame->ttDepth = static_cast<uint8_t>(SlotDepth(*slot));
    bool takeMove = true;
    if (static_cast<int>(SlotDepth(*slot)) >= depth) {
      const int s = SlotScore(*slot);
      frame->ttScore = static_cast<int16_t>(s);
      const bool narrow = AspirationFailFlag.load(std::memory_order_relaxed) == 0;
      const bool ends = BoundEndsNode(SlotBound(*slot), s, alpha, beta, narrow);
      // A stored mate is searched again rather than trusted at the root.
      if (ends) {
        if (s < MateThreshold) return s;
        takeMove = false;
      }
    }
    if (takeMove) frame->hashMove = SlotMove(*slot);
  } else {
    frame->hashMove = 0;
    frame->ttDepth = 0;
  }

  if (frame->moveListEnd == nullptr) {
    frame->moveListEnd =
        frame->checkers != 0 ? GenerateEvasions[side](RootMoveList, frame) : GenerateMoves[side](RootMoveList);
    if (NextSearch.rootMoveCount > 0) frame->moveListEnd = KeepRootMoves(RootMoveList, frame->moveListEnd);
    SaveForMake(frame);
  }
  ScoredMove* const end = frame->moveListEnd;
  MarkHashAndKillers(first, end, frame);

  int best = NoScore;
  ScoredMove* bestEntry = nullptr;
  unsigned bound = BoundUpper;
  MovePicker picker(frame, first, side);
  // Legal moves begun so far, after the lines before this one.
  int legalMoves = start;

  for (ScoredMove* cursor = first; cursor < end; ++cursor) {
    picker.Pick(cursor, end);
    const Move move = cursor->move;
    MakeMove(move, frame);
    PrefetchTranspositionTable();
    Pos.currentFrame = child;
    int v;
    if (KingAttacked(move, side)) {
      v = NoScore;
    } else {
      RootCurrentMove = move;
      RootCurrentMoveNumber = ++legalMoves;
      if (CheckDraw(2) != 0) {
        v = 0;
      } else {
        child->moveListEnd = nullptr;
        v = SearchChild(depth - 1, 1, alpha, beta, bound == BoundUpper);
      }
    }
    Pos.currentFrame = frame;
    UnmakeMove(move, frame);

    if (StopRequested()) return best;
    cursor->score = static_cast<int16_t>(v);
    if (v > best) {
      best = v;
      bestEntry = cursor;
      if (v > alpha) {
        if (v >= beta) {
          UpdateKillers(frame, move);
          HistoryTable[side][move & 0xFFF] += static_cast<uint32_t>(depth * depth);
          if (start == 0) {
            StoreRootResult(move, v, depth, BoundLower);
            RootFailHigh = ScoredMove{static_cast<int16_t>(v), move};
          }
          SwapEntries(cursor, first);
          return v;
        }
        alpha = v;
        bound = BoundExact;
      }
    }
  }

  // A later line always has a legal move left: there are no more lines than legal moves.
  if (best == NoScore && start > 0) return best;
  if (best == NoScore) {
    const bool inCheck = frame->checkers != 0;
    const Move code = inCheck ? MoveMate : MoveStalemate;
    const int score = inCheck ? -MateScore : 0;
    // Every move of the list was illegal: the list is emptied, since its first entry now holds
    // the result code, which a search of the list again must not make.
    frame->moveListEnd = RootMoveList;
    RootMoveList[0] = ScoredMove{static_cast<int16_t>(score), code};
    StoreRootResult(code, score, depth, BoundExact);
    return score;
  }
  if (start == 0) StoreRootResult(bestEntry->move, best, depth, bound);
  SwapEntries(bestEntry, first);
  return best;
}

int SearchIteration(int alpha, int beta) {
  int v = SearchRoot(alpha, beta);
  if (v > alpha && v < beta) return v;
  // Outside the window: again with the side it failed on opened, then with every score.
  int lo, hi;
  if (v <= alpha) {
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
  return v;
}
