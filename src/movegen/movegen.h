// Scored pseudo-legal move generation (all moves, quiescence moves, check evasions), check and
// attack detection, the static exchange score and the single-move validity test.
#pragma once

#include "movegen/ordering.h"
#include "position/position.h"
#include "position/tables.h"

// Ordering values by piece code, used only by move ordering.
inline constexpr int16_t CaptureValue[13] = {0, 100, 100, 310, 310, 315, 315, 500, 500, 950, 950, 2000, 2000};

// The search's move lists: one list per ply of the current line, stacked one after another.
// PlyFrameCount lists of at most MaxListMoves entries each fit without a check.
// One arena per search thread.
inline constexpr int MoveListArenaSize = PlyFrameCount * MaxListMoves;
// The main board's arena, which the engine's main search thread uses.
extern ScoredMove MainMoveListArena[MoveListArenaSize];
// The calling thread's arena: the main one unless the thread set another.
extern constinit thread_local ScoredMove* ThreadMoveListArena __attribute__((tls_model("local-exec")));
#define MoveListArena (ThreadMoveListArena)
// The root list starts the arena.
#define RootMoveList (ThreadMoveListArena)

using MoveGenerator = ScoredMove* (*)(ScoredMove* list);
using EvasionGenerator = ScoredMove* (*)(ScoredMove* list, PlyFrame* frame);

// Generators indexed by sideToMove (0 Black, 1 White); each writes from list onwards and
// returns the pointer one past the last entry written.
// Every pseudo-legal move; the side to move must not be in check.
extern const MoveGenerator GenerateMoves[2];
// Captures, en passant, capturing promotions and safe queen step-promotions for quiescence.
extern const MoveGenerator GenerateCaptures[2];
// Moves that may answer the check described by frame (FindCheckers already ran on it).
extern const EvasionGenerator GenerateEvasions[2];

// Fills frame->checkers (and the king rays when a slider is aligned) for the side to move.
void FindCheckers(PlyFrame* frame);
// After a castling move: true when the king's origin or crossed square is attacked, or the
// enemy king stands next to the path.
bool CastlingPathAttacked(Move move);

// The attack test, inline because the search and perft run it after every make.
namespace movegen_detail {

// Piece codes of side s.
constexpr int PawnOf(int s) { return 2 - s; }
constexpr int KnightOf(int s) { return 4 - s; }
constexpr int BishopOf(int s) { return 6 - s; }
constexpr int RookOf(int s) { return 8 - s; }
constexpr int QueenOf(int s) { return 10 - s; }
constexpr int KingOf(int s) { return 12 - s; }

// True when square s is attacked by a knight, pawn, bishop, rook or queen of side Them, with the
// current occupancy. The enemy king is not counted.
template <int Them>
inline bool AttackedBy(Square s) {
  if (KnightAttacks[s] & Pos.pieceBoards[KnightOf(Them)]) return true;
  // A white pawn attacks s from the squares a black pawn on s would attack, and vice versa.
  const Bitboard pawnSources = Them == White ? BlackPawnAttacks[s] : WhitePawnAttacks[s];
  if (pawnSources & Pos.pieceBoards[PawnOf(Them)]) return true;
  const Bitboard queens = Pos.pieceBoards[QueenOf(Them)];
  const Bitboard straight = Pos.pieceBoards[RookOf(Them)] | queens;
  const Bitboard diagonal = Pos.pieceBoards[BishopOf(Them)] | queens;
  if (QueenRays[s] & (straight | diagonal)) {
    if ((RookRays[s] & straight) && (RookAttacks(s) & straight)) return true;
    if ((BishopRays[s] & diagonal) && (BishopAttacks(s) & diagonal)) return true;
  }
  return false;
}

}  // namespace movegen_detail

// After MakeMove: true when the king of side is attacked, or move castled through an attack.
inline bool KingAttacked(Move move, int side) {
  using namespace movegen_detail;
  const bool attacked =
      side == White ? AttackedBy<Black>(Pos.kingSquare[White]) : AttackedBy<White>(Pos.kingSquare[Black]);
  if (attacked) return true;
  return MoveKindOf(move) >= CastleBlackShort && CastlingPathAttacked(move);
}

// Ordering score of a capture (or a quiescence queen step-promotion) by playing out the
// exchange on to with least valuable attackers and x-rays.
int16_t ExchangeScore(int piece, Square from, Square to, Bitboard rookSliders, Bitboard bishopSliders);

// Whether move fits the current position for the side to move (piece, path, destination);
// castling is never accepted and king safety is not tested.
bool IsPseudoLegal(Move move);

// Writes the legal moves of the current position into out (room for MaxListMoves) in list
// order and returns their number. The pseudo-legal list goes to scratch (MaxListMoves
// entries); frame receives the check data and the save fields. The Position is unchanged.
int GenerateLegalMoves(Move* out, ScoredMove* scratch, PlyFrame* frame);
// Whether move is a legal move of the current position: in GenerateLegalMoves' list (generated,
// not leaving the mover's king attacked, not castling out of or through check). A king move next
// to the other king counts, as the generators make it. frame receives the check data and the
// save fields; the Position is unchanged. Its lists live on the stack, so either thread may ask.
bool MoveIsLegal(Move move, PlyFrame* frame);
// Whether the current position has a legal move (frame as for MoveIsLegal).
bool HasLegalMove(PlyFrame* frame);
// The number of legal moves in a list that the generators wrote for the current position
// (evasions when in check); frame holds FindCheckers' data and the save fields. Out of check,
// only castling and en passant are made to be tested: other moves are judged by the pins on
// the king and king moves by the attacks on their destination. The Position is unchanged.
int CountLegalMoves(const ScoredMove* list, const ScoredMove* end, PlyFrame* frame);

// Leaf count of one perft root move.
struct PerftRootCount {
  Move move;
  uint64_t nodes;
};
// How Perft counts the last ply: every leaf made, tested and taken back as the search does, or
// the legal moves of each last node counted in bulk with CountLegalMoves.
enum class PerftLeaves { Made, Counted };
// Number of leaf nodes of the legal move tree depth plies below the Position (1 for depth 0).
// Every node runs the search's own pipeline on PlyFrames[ply] with its list stacked in
// MoveListArena: FindCheckers, the evasion or full generator, SaveForMake, then MakeMove,
// KingAttacked and UnmakeMove for each move, leaves included unless leaves is Counted (then
// the nodes one ply above the leaves count their legal moves; a depth-1 root with rootCounts
// still makes its moves). When rootCounts is given, one entry per legal root move is written
// there, in list order, and their number to *rootCountSize (room for MaxListMoves entries).
// depth must stay below PlyFrameCount; the Position and historyTop are as before when it
// returns.
uint64_t Perft(int depth, PerftRootCount* rootCounts = nullptr, int* rootCountSize = nullptr,
               PerftLeaves leaves = PerftLeaves::Made);
