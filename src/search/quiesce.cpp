// Quiescence search: captures and queen promotions until the position is quiet, standing pat
// on the static evaluation; every evasion when in check.
#include "eval/eval.h"
#include "position/tables.h"
#include "search/search_internal.h"

int Quiesce(int qdepth, int ply, int alpha, int beta) {
  CountNode(ply);
  PlyFrame* const frame = &PlyFrames[ply];
  const int side = Pos.sideToMove;

  ScoredMove* const start = PlyFrames[ply - 1].moveListEnd;
  frame->moveListEnd = start;
  Move bestMove = 0;
  unsigned bound = BoundUpper;
  FindCheckers(frame);
  const bool inCheck = frame->checkers != 0;
  // The node's table bucket is usually a miss to main memory that the parent's prefetch after
  // make has only just started: the check test and the static evaluation run first, so that
  // their work overlaps the load. A slot that ends the node wastes the evaluation, which costs
  // far less than waiting for the bucket; its pawn-cache write is then dropped, so that the
  // cache (and every later evaluation) is as if the node had never evaluated.
  PawnCacheWrite pawnWrite;
  const int staticEval = inCheck ? NoScore : EvaluateDeferringPawnCache(pawnWrite);
  // When standing pat cannot end the node, the captures will be searched unless the slot ends
  // it: they are generated now, and their children's buckets start loading, while this node's
  // own bucket is still on its way.
  ScoredMove* captures = nullptr;
  if (!inCheck && staticEval < beta) {
    captures = GenerateCaptures[side](start);
    for (const ScoredMove* e = start; e < captures; ++e) PrefetchChildTtBucket(e->move);
  }

  frame->hashMove = 0;
  frame->ttDepth = 0;
  if (const TtSlot* slot = ProbeTranspositionTable(); slot != nullptr && IsBookSlot(*slot)) {
    frame->hashMove = SlotMove(*slot);
  } else if (slot != nullptr) {
    const int s = ScoreFromTable(SlotScore(*slot), ply);
    frame->ttDepth = static_cast<uint8_t>(SlotDepth(*slot));
    frame->ttScore = static_cast<int16_t>(s);
    if (BoundEndsNode(SlotBound(*slot), s, alpha, beta, true)) return s;
    frame->hashMove = SlotMove(*slot);
  }

  int best;
  ScoredMove* end;
  if (inCheck) {
    best = NoScore;
    end = GenerateEvasions[side](start, frame);
  } else {
    StorePawnCacheWrite(pawnWrite);
    const int e = staticEval;
    if (e > alpha) {
      if (e >= beta) return e;
      alpha = e;
    }
    best = e;
    end = captures != nullptr ? captures : GenerateCaptures[side](start);
  }
  frame->moveListEnd = end;
  SaveForMake(frame);

  for (ScoredMove* e = start; e < end; ++e) {
    if (e->move == frame->hashMove) {
      e->score = OrderHashMove;
    } else if (e->move == frame->killerMoves[0]) {
      e->score = static_cast<int16_t>(e->score + QuiesceKiller1Bonus);
    } else if (e->move == frame->killerMoves[1]) {
      e->score = static_cast<int16_t>(e->score + QuiesceKiller2Bonus);
    }
  }

  for (ScoredMove* cursor = start; cursor < end; ++cursor) {
    ScoredMove* pick = cursor;
    for (ScoredMove* e = cursor + 1; e < end; ++e) {
      if (e->score > pick->score) pick = e;
    }
    SwapEntries(cursor, pick);
    const Move move = cursor->move;

    MakeMove(move, frame);
    PrefetchTranspositionTable();
    Pos.currentFrame = frame + 1;
    int v;
    if (KingAttacked(move, side)) {
      v = NoScore;
    } else if (qdepth == -8 || ply == PlyFrameCount - 1) {
      v = -Evaluate();
    } else if (Pos.materialTotal < 4 && (whitePawns() | blackPawns()) == 0) {
      v = 0;
    } else {
      v = -Quiesce(qdepth - 1, ply + 1, -beta, -alpha);
    }
    Pos.currentFrame = frame;
    UnmakeMove(move, frame);
    cursor->score = static_cast<int16_t>(v);

    if (v > best) {
      if (v > alpha) {
        if (v >= beta) {
          if (move != frame->killerMoves[0]) {
            frame->killerMoves[1] = frame->killerMoves[0];
            frame->killerMoves[0] = move;
          }
          StoreSearchResult(move, ScoreToTable(v, ply), 0, BoundLower);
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
    StoreSearchResult(MoveMate, -MateScore, 0, BoundExact);
    return ply - MateScore;
  }
  if (inCheck) {
    StoreSearchResult(bestMove, ScoreToTable(best, ply), 1, bound);
  } else if (bestMove != 0) {
    StoreSearchResult(bestMove, ScoreToTable(best, ply), 0, bound);
  }
  return best;
}
