// The principal variation search of every node below the root: table probe, null move,
// internal iterative deepening, check extension, ordered moves and the quiescence search at the
// horizon.
#include "position/tables.h"
#include "search/search_internal.h"

namespace {

// Probes the table for a node of this depth. Returns true with *result when the slot ends the
// node; otherwise may narrow the window and sets the frame's hash move and table depth.
bool ProbeNode(PlyFrame* frame, int depth, int ply, int& alpha, int& beta, int* result) {
  const TtSlot* slot = ProbeTranspositionTable();
  if (slot == nullptr) {
    frame->hashMove = 0;
    frame->ttDepth = 0;
    return false;
  }
  if (IsBookSlot(*slot)) {
    frame->ttDepth = 0;
    frame->hashMove = SlotMove(*slot);
    return false;
  }
  frame->ttDepth = static_cast<uint8_t>(SlotDepth(*slot));
  if (static_cast<int>(SlotDepth(*slot)) >= depth) {
    const int s = ScoreFromTable(SlotScore(*slot), ply);
    frame->ttScore = static_cast<int16_t>(s);
    // While an iteration is repeated after a failed window, bounds of its own depth may end
    // the node but not narrow it.
    const bool narrow =
        AspirationFailFlag.load(std::memory_order_relaxed) == 0 || depth != static_cast<int>(IterationDepth);
    if (BoundEndsNode(SlotBound(*slot), s, alpha, beta, narrow)) {
      *result = s;
      return true;
    }
  }
  frame->hashMove = SlotMove(*slot);
  return false;
}

// The move loop of SearchNode: generates the node's list (evasions in check), searches each
// move with the extension ext, and stores the result. Returns the node's score: the cut-off
// score, the best score, a mate or stalemate score, or the best so far when the search stops.
int SearchMoves(PlyFrame* frame, int depth, int ext, int ply, int alpha, int beta, bool inCheck) {
  PlyFrame* const child = frame + 1;
  const int side = Pos.sideToMove;
  ScoredMove* const start = PlyFrames[ply - 1].moveListEnd;
  if (frame->moveListEnd == nullptr) {
    frame->moveListEnd = inCheck ? GenerateEvasions[side](start, frame) : GenerateMoves[side](start);
    SaveForMake(frame);
  }
  ScoredMove* const end = frame->moveListEnd;
  MarkHashAndKillers(start, end, frame);

  int best = NoScore;
  Move bestMove = 0;
  unsigned bound = BoundUpper;
  MovePicker picker(frame, start, side);
  const int childDepth = depth + ext - 1;
  // The moves' searches are quiescence searches, which leave the history counters alone, so
  // the whole order is settled ahead.
  const bool quiescentChildren = depth + ext <= 1 || ply >= 127;

  for (ScoredMove* cursor = start; cursor < end; ++cursor) {
    picker.Pick(cursor, end);
    const Move move = cursor->move;
    // The next sibling's bucket loads while this move is searched.
    if (const ScoredMove* next = picker.PickAhead(cursor, end, quiescentChildren)) {
      PrefetchChildTtBucket(next->move);
    }
    MakeMove(move, frame);
    PrefetchTranspositionTable();
    Pos.currentFrame = child;
    int v;
    if (KingAttacked(move, side)) {
      v = NoScore;
    } else if (CheckDraw(1) != 0) {
      v = 0;
    } else {
      child->moveListEnd = nullptr;
      if (quiescentChildren) {
        v = -Quiesce(0, ply + 1, -beta, -alpha);
      } else {
        v = SearchChild(childDepth, ply + 1, alpha, beta, bound == BoundUpper);
      }
    }
    Pos.currentFrame = frame;
    UnmakeMove(move, frame);

    if (StopRequested()) return best;
    cursor->score = static_cast<int16_t>(v);
    if (v > best) {
      if (v > alpha) {
        if (v >= beta) {
          UpdateKillers(frame, move);
          HistoryTable[side][move & 0xFFF] += static_cast<uint32_t>(depth * depth);
          StoreSearchResult(move, ScoreToTable(v, ply), static_cast<unsigned>(depth), BoundLower);
          return v;
        }
        alpha = v;
        bound = BoundExact;
      }
      best = v;
      bestMove = move;
    }
  }

  if (best == NoScore) {
    if (inCheck) {
      StoreSearchResult(MoveMate, -MateScore, static_cast<unsigned>(depth), BoundExact);
      return ply - MateScore;
    }
    StoreSearchResult(MoveStalemate, 0, static_cast<unsigned>(depth), BoundExact);
    return 0;
  }
  StoreSearchResult(bestMove, ScoreToTable(best, ply), static_cast<unsigned>(depth), bound);
  return best;
}

}  // namespace

int SearchNode(int depth, int ply, int alpha, int beta, bool nullAllowed) {
  // A stopped search returns at once: every caller drops what a stopped child returns. Without
  // this, each node on the way back still ran its internal deepening and its first move, a
  // cost that doubles about every two plies and never ended for iterations past depth 100.
  if (StopRequested()) return 0;
  CountNode(ply);
  PlyFrame* const frame = &PlyFrames[ply];
  PlyFrame* const child = frame + 1;
  const int side = Pos.sideToMove;

  // The check test first: its work overlaps the load of the table bucket.
  FindCheckers(frame);
  const bool inCheck = frame->checkers != 0;
  const int pm = Pos.pieceMaterial[side];
  const bool tryNullMove = nullAllowed && !inCheck && pm != 0 && (pm >= 6 || depth <= 6);
  if (tryNullMove) {
    // The null move keeps the key (less the en-passant term) and hands the move over, so its
    // child indexes the other half of the table: a miss that now overlaps this node's probe.
    const HashKey nullKey = Pos.epSquare != 0 ? Pos.hashKey ^ ZobristKeys[0][Pos.epSquare] : Pos.hashKey;
    PrefetchTtBucket(nullKey, side ^ 1);
  }
  int result;
  if (ProbeNode(frame, depth, ply, alpha, beta, &result)) return result;

  if (tryNullMove) {
    const int r = (pm >= 6 && depth > 6 && pm >= 9) ? 3 : 2;
    if (frame->moveListEnd == nullptr) frame->moveListEnd = PlyFrames[ply - 1].moveListEnd;
    MakeNullMove(frame);
    child->moveListEnd = nullptr;
    Pos.currentFrame = child;
    int v;
    if (depth > r + 1) {
      v = -SearchNode(depth - r - 1, ply + 1, -beta, -beta + 1, false);
    } else {
      v = -Quiesce(0, ply + 1, -beta, -beta + 1);
    }
    Pos.currentFrame = frame;
    UnmakeNullMove(frame);
    frame->moveListEnd = nullptr;
    if (StopRequested()) return NoScore;
    if (v >= beta) return v;
  }

  if (static_cast<int>(frame->ttDepth) < depth - 2) {
    SearchNode(depth - 2, ply, alpha, beta, nullAllowed);
    if (const TtSlot* slot = ProbeTranspositionTable()) frame->hashMove = SlotMove(*slot);
  }

  // A check extends the node when the side was already in check higher up the path; the
  // counter covers the node's moves, so the search of the moves has one way out.
  int ext = 0;
  if (inCheck) {
    if (CheckCount[side] > 0) ext = 1;
    ++CheckCount[side];
  }
  const int score = SearchMoves(frame, depth, ext, ply, alpha, beta, inCheck);
  if (inCheck) --CheckCount[side];
  return score;
}
