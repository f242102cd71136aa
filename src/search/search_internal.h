// Pieces shared by the root, node and quiescence searches.
#pragma once

#include "movegen/movegen.h"
#include "search/search.h"

// The move that failed high at the root in the current iteration (move 0 when none has): a
// search stopped before the iteration ends plays it.
#define RootFailHigh (ThreadWorker->rootFailHigh)
// The root list's entry where SearchRoot begins: 0, or k while a multi-line search looks for its
// (k+1)-th line among the moves after the k lines found.
#define RootLineStart (ThreadWorker->rootLineStart)
// The root slot this search last wrote, as written, while OwnRootSlotWritten is set: a root slot
// that still holds it is this search's own, any other was left by an earlier search.
#define OwnRootSlot (ThreadWorker->ownRootSlot)
#define OwnRootSlotWritten (ThreadWorker->ownRootSlotWritten)

// The threads of the search under way (1 outside a parallel search).
extern uint32_t SearchThreadCount;
// Wakes the helper threads of a parallel search on the main board's root, from the main search
// thread before its first iteration (nothing with one thread).
void StartHelpers();
// Stops the helpers and waits until each has parked; logs the threads and their nodes. From the
// main search thread when its iterations have ended, before it reads its result from the table.
void StopHelpers();
// Tells the helpers that ResetSearchTables emptied the main worker's tables: each empties its
// own at its next search.
void NoteSearchTablesReset();

// One iteration's root search in the window (alpha, beta), searched again when the score falls
// outside it: first with the failing side opened (AspirationFailFlag -1 after a fail low, +1
// after a fail high, meanwhile), then, failing again, with every score. Returns the score.
int SearchIteration(int alpha, int beta);

// The node limit and progress checks, run from CountNode.
void NodeCheckpoint();

// Counts a node at ply: the selective depth, and every 1,024th node the checkpoint.
inline void CountNode(int ply) {
  SearchWorker& worker = *ThreadWorker;
  if (ply > worker.selectiveDepth) worker.selectiveDepth = ply;
  // Only this thread writes the counter: a plain increment, not a locked one.
  const uint64_t nodes = worker.nodeCount.load(std::memory_order_relaxed) + 1;
  worker.nodeCount.store(nodes, std::memory_order_relaxed);
  if ((nodes & 1023) == 0) [[unlikely]]
    NodeCheckpoint();
}

// Whether the main thread has asked the search to stop (honoured from depth 3 on).
inline bool StopRequested() { return StopFlag.load(std::memory_order_relaxed) != 0 && IterationDepth > 2; }

// Mate scores count plies from the root, the table's count them from the node that stored
// them: a slot read at another ply, on another path or in a later search then gives the exact
// distance. Other scores pass unchanged.
inline int ScoreToTable(int score, int ply) {
  return score > MateThreshold ? score + ply : score < -MateThreshold ? score - ply : score;
}
inline int ScoreFromTable(int score, int ply) {
  return score > MateThreshold ? score - ply : score < -MateThreshold ? score + ply : score;
}

// Applies a table slot's bound (score s, stored at least as deep as the node) to the node's
// window: true when it ends the node (an exact score, a lower bound at or above beta, an upper
// bound at or below alpha); otherwise, when narrow is set, a lower bound above alpha raises
// alpha and an upper bound below beta lowers beta.
inline bool BoundEndsNode(unsigned bound, int s, int& alpha, int& beta, bool narrow) {
  switch (bound) {
    case BoundExact: return true;
    case BoundLower:
      if (s >= beta) return true;
      if (s > alpha && narrow) alpha = s;
      return false;
    default:
      if (s <= alpha) return true;
      if (s < beta && narrow) beta = s;
      return false;
  }
}

// Swaps two list entries (the move picker swaps their ordering keys itself).
inline void SwapEntries(ScoredMove* a, ScoredMove* b) {
  const ScoredMove t = *a;
  *a = *b;
  *b = t;
}

// Move picking of the root and the principal variation search: by score while the best
// remaining score is at least OrderHistoryThreshold, then by history key (counter + score +
// OrderHistoryOffset) for this and all later picks. Keys live in the frame, at the entry's
// index in the list.
class MovePicker {
 public:
  MovePicker(PlyFrame* frame, ScoredMove* start, int side) : frame_(frame), start_(start), side_(side) {}

  // Brings the next entry to the cursor.
  void Pick(ScoredMove* cursor, ScoredMove* end) {
    if (cursor == aheadCursor_) {
      Bring(cursor, aheadBest_);
      return;
    }
    if (!byHistory_) {
      SwapEntries(cursor, BestByScore(cursor, end));
      if (cursor->score >= OrderHistoryThreshold) return;
      byHistory_ = true;
      uint32_t* keys = frame_->orderKeys;
      for (ScoredMove* e = cursor; e < end; ++e) {
        keys[e - start_] = KeyOf(*e);
      }
    }
    Bring(cursor, BestByKey(cursor, end));
  }

  // The entry that the pick of cursor + 1 will bring, found now (while cursor's move is
  // searched) when it is already settled: by history key (the keys are fixed once taken), or
  // by a score at or above OrderHistoryThreshold. Nothing moves until that pick, so the list
  // is as without the look-ahead whenever the node ends first. A pick that switches to history
  // keys must read the counters as they will be then: it is settled only when historyFixed
  // says that the search of cursor's move cannot change them (a quiescence search never does);
  // it is then worked out without moving anything, and the pick itself does the switch. nullptr
  // when not settled.
  const ScoredMove* PickAhead(ScoredMove* cursor, ScoredMove* end, bool historyFixed) {
    ScoredMove* const next = cursor + 1;
    if (next >= end) return nullptr;
    ScoredMove* best;
    if (byHistory_) {
      best = BestByKey(next, end);
    } else {
      best = BestByScore(next, end);
      if (best->score < OrderHistoryThreshold) return historyFixed ? SwitchPick(next, best, end) : nullptr;
    }
    aheadCursor_ = next;
    aheadBest_ = best;
    return best;
  }

 private:
  // The first entry of the highest score from cursor on.
  static ScoredMove* BestByScore(ScoredMove* cursor, ScoredMove* end) {
    ScoredMove* best = cursor;
    for (ScoredMove* e = cursor + 1; e < end; ++e) {
      if (e->score > best->score) best = e;
    }
    return best;
  }
  // The first entry of the highest history key from cursor on.
  ScoredMove* BestByKey(ScoredMove* cursor, ScoredMove* end) const {
    const uint32_t* keys = frame_->orderKeys;
    ScoredMove* best = cursor;
    uint32_t bestKey = keys[cursor - start_];
    for (ScoredMove* e = cursor + 1; e < end; ++e) {
      if (keys[e - start_] > bestKey) {
        best = e;
        bestKey = keys[e - start_];
      }
    }
    return best;
  }
  // History key of an entry, as the switching pick takes it.
  uint32_t KeyOf(const ScoredMove& e) const {
    return HistoryTable[side_][e.move & 0xFFF] + static_cast<uint32_t>(e.score + OrderHistoryOffset);
  }
  // The entry that the pick switching to history keys at cursor brings: it first swaps
  // bestByScore to the cursor, then brings the first entry of the highest key. Reads the
  // counters as they are now and moves nothing.
  const ScoredMove* SwitchPick(ScoredMove* cursor, ScoredMove* bestByScore, ScoredMove* end) const {
    // Entry at position e once cursor and bestByScore have swapped.
    auto at = [&](ScoredMove* e) -> const ScoredMove* {
      return e == cursor ? bestByScore : e == bestByScore ? cursor : e;
    };
    const ScoredMove* best = at(cursor);
    uint32_t bestKey = KeyOf(*best);
    for (ScoredMove* e = cursor + 1; e < end; ++e) {
      const ScoredMove* entry = at(e);
      if (KeyOf(*entry) > bestKey) {
        best = entry;
        bestKey = KeyOf(*entry);
      }
    }
    return best;
  }
  // Swaps best to the cursor, with its history key when the keys are in use.
  void Bring(ScoredMove* cursor, ScoredMove* best) {
    if (best == cursor) return;
    SwapEntries(cursor, best);
    if (byHistory_) {
      uint32_t* keys = frame_->orderKeys;
      const uint32_t t = keys[cursor - start_];
      keys[cursor - start_] = keys[best - start_];
      keys[best - start_] = t;
    }
  }

  PlyFrame* frame_;
  ScoredMove* start_;
  int side_;
  bool byHistory_ = false;
  ScoredMove* aheadCursor_ = nullptr;  // the cursor whose pick PickAhead found, and its entry
  ScoredMove* aheadBest_ = nullptr;
};

// The ordering marks of the full-width searches: the hash move first, the killers just after
// the good captures.
inline void MarkHashAndKillers(ScoredMove* start, ScoredMove* end, const PlyFrame* frame) {
  for (ScoredMove* e = start; e < end; ++e) {
    if (e->move == frame->hashMove) {
      e->score = OrderHashMove;
    } else if (e->move == frame->killerMoves[0]) {
      e->score = OrderKiller1;
    } else if (e->move == frame->killerMoves[1]) {
      e->score = OrderKiller2;
    }
  }
}

// Records a quiet or castling move that caused a cut-off as killer 1.
inline void UpdateKillers(PlyFrame* frame, Move move) {
  const int kind = MoveKindOf(move);
  if ((kind == Quiet || kind >= CastleBlackShort) && move != frame->killerMoves[0]) {
    frame->killerMoves[1] = frame->killerMoves[0];
    frame->killerMoves[0] = move;
  }
}

// Searches the child position just made, principal-variation style: the full window for the
// first move that may raise alpha, otherwise a null window around alpha first and the full
// window again only when that lands strictly inside (alpha, beta). Returns the mover's score.
inline int SearchChild(int childDepth, int childPly, int alpha, int beta, bool firstMove) {
  if (firstMove) return -SearchNode(childDepth, childPly, -beta, -alpha, true);
  int v = -SearchNode(childDepth, childPly, -alpha - 1, -alpha, true);
  if (alpha < v && v < beta) v = -SearchNode(childDepth, childPly, -beta, -alpha, true);
  return v;
}
