// The legal moves of a position: the search's calling protocol (check test, evasions or all
// moves, then make, king test and unmake for each) collected into a plain list, for the callers
// that need whole legal lists outside the search's hot path.
#include "movegen/movegen_internal.h"

using namespace movegen_detail;

int GenerateLegalMoves(Move* out, ScoredMove* scratch, PlyFrame* frame) {
  FindCheckers(frame);
  const int side = Pos.sideToMove;
  ScoredMove* const end = frame->checkers != 0 ? GenerateEvasions[side](scratch, frame) : GenerateMoves[side](scratch);
  SaveForMake(frame);
  int count = 0;
  for (const ScoredMove* e = scratch; e < end; ++e) {
    MakeMove(e->move, frame);
    if (!KingAttacked(e->move, side)) out[count++] = e->move;
    UnmakeMove(e->move, frame);
  }
  return count;
}

bool MoveIsLegal(Move move, PlyFrame* frame) {
  Move legal[MaxListMoves];
  ScoredMove scratch[MaxListMoves];
  const int count = GenerateLegalMoves(legal, scratch, frame);
  for (int i = 0; i < count; ++i) {
    if (legal[i] == move) return true;
  }
  return false;
}

bool HasLegalMove(PlyFrame* frame) {
  Move legal[MaxListMoves];
  ScoredMove scratch[MaxListMoves];
  return GenerateLegalMoves(legal, scratch, frame) > 0;
}

namespace {

// The own pieces that stand alone between side's king and an enemy slider on a line through
// the king: moving one off that line would uncover the king.
template <int Us>
Bitboard PinnedPieces(Square king) {
  constexpr int Them = 1 - Us;
  const Bitboard own = Pos.pieceBoards[11 + Us];
  const Bitboard queens = Pos.pieceBoards[QueenOf(Them)];
  const Bitboard straight = Pos.pieceBoards[RookOf(Them)] | queens;
  const Bitboard diagonal = Pos.pieceBoards[BishopOf(Them)] | queens;
  Bitboard pinned = 0;
  if (RookRays[king] & straight) {
    for (Bitboard b = RookAttacks(king) & own; b; b &= b - 1) {
      const Square s = BitScan(b);
      // Beyond s, on the line it shares with the king, the first piece is an enemy slider.
      if (RookAttacks(s) & RookRays[king] & RookRays[s] & straight) pinned |= Bit(s);
    }
  }
  if (BishopRays[king] & diagonal) {
    for (Bitboard b = BishopAttacks(king) & own; b; b &= b - 1) {
      const Square s = BitScan(b);
      if (BishopAttacks(s) & BishopRays[king] & BishopRays[s] & diagonal) pinned |= Bit(s);
    }
  }
  return pinned;
}

template <int Us>
int CountLegalMovesFor(const ScoredMove* list, const ScoredMove* end, PlyFrame* frame) {
  int count = 0;
  const Square king = Pos.kingSquare[Us];
  if (frame->checkers != 0) {
    for (const ScoredMove* e = list; e < end; ++e) {
      MakeMove(e->move, frame);
      if (!KingAttacked(e->move, Us)) ++count;
      UnmakeMove(e->move, frame);
    }
    return count;
  }
  const Bitboard pinned = PinnedPieces<Us>(king);
  for (const ScoredMove* e = list; e < end; ++e) {
    const Move move = e->move;
    const int kind = MoveKindOf(move);
    const Square from = MoveFrom(move), to = MoveTo(move);
    if (kind == EnPassant || kind >= CastleBlackShort) {
      // Rare, and en passant can uncover the king along the rank of both pawns: made and tested.
      MakeMove(move, frame);
      if (!KingAttacked(move, Us)) ++count;
      UnmakeMove(move, frame);
    } else if (from == king) {
      // Not in check, so no slider's line runs through the king: the destination alone counts.
      if (!AttackedBy<1 - Us>(to)) ++count;
    } else if (!(pinned & Bit(from))) {
      ++count;
    } else {
      // A pinned piece may move along the line through its king.
      const Bitboard line =
          (RookRays[king] & Bit(from)) ? RookRays[king] & RookRays[from] : BishopRays[king] & BishopRays[from];
      if (line & Bit(to)) ++count;
    }
  }
  return count;
}

}  // namespace

int CountLegalMoves(const ScoredMove* list, const ScoredMove* end, PlyFrame* frame) {
  return Pos.sideToMove == White ? CountLegalMovesFor<White>(list, end, frame)
                                 : CountLegalMovesFor<Black>(list, end, frame);
}
