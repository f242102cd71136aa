// Helpers shared by the generators, the attack tests and the exchange score: the
// side-dependent pawn geometry and the list writer. Everything here is inline and
// allocation-free.
#pragma once

#include "movegen/movegen.h"
#include "position/tables.h"

namespace movegen_detail {

// Per-side constants of the pawn geometry. White pawns move towards rank 8 (lower square
// numbers, higher bits); Black pawns towards rank 1.
template <int Us>
struct PawnGeometry;

template <>
struct PawnGeometry<White> {
  static constexpr Bitboard PromotionRank = Rank8;
  static constexpr Bitboard DoubleStepRank = Rank3;  // a single step lands here first
  static constexpr Bitboard SeventhRank = Rank7;
  static constexpr int Push = -8;      // destination - origin of a single step
  static constexpr int CaptureA = -9;  // destination - origin of a capture towards the a-file
  static constexpr int CaptureH = -7;  // destination - origin of a capture towards the h-file
  static constexpr Bitboard Forward(Bitboard b) { return b << 8; }
  static constexpr Bitboard ForwardA(Bitboard b) { return (b & ~FileA) << 9; }
  static constexpr Bitboard ForwardH(Bitboard b) { return (b & ~FileH) << 7; }
};

template <>
struct PawnGeometry<Black> {
  static constexpr Bitboard PromotionRank = Rank1;
  static constexpr Bitboard DoubleStepRank = Rank6;
  static constexpr Bitboard SeventhRank = Rank2;
  static constexpr int Push = 8;
  static constexpr int CaptureA = 7;
  static constexpr int CaptureH = 9;
  static constexpr Bitboard Forward(Bitboard b) { return b >> 8; }
  static constexpr Bitboard ForwardA(Bitboard b) { return (b & ~FileA) >> 7; }
  static constexpr Bitboard ForwardH(Bitboard b) { return (b & ~FileH) >> 9; }
};

// Writes one entry and returns the next free one.
inline ScoredMove* Put(ScoredMove* list, Square from, Square to, int kind, int score) {
  list->score = static_cast<int16_t>(score);
  list->move = BuildMove(from, to, kind);
  return list + 1;
}

// Writes the four promotions (queen, knight, rook, bishop) of one pawn move; base is the kind of
// the queen promotion (PromoteQueen or CapturePromoteQueen) and bonus the victim's value.
inline ScoredMove* PutPromotions(ScoredMove* list, Square from, Square to, int base, int bonus) {
  list = Put(list, from, to, base, bonus + OrderQueenPromotion);
  list = Put(list, from, to, base + 1, bonus + OrderQuiet - 5);
  list = Put(list, from, to, base + 2, bonus + OrderQuiet - 25);
  return Put(list, from, to, base + 3, bonus + OrderQuiet - 50);
}

// All rooks and queens, and all bishops and queens, of both colours.
inline Bitboard RookSliders() { return whiteRooks() | blackRooks() | whiteQueens() | blackQueens(); }
inline Bitboard BishopSliders() { return whiteBishops() | blackBishops() | whiteQueens() | blackQueens(); }

// Ordering score of a capture by a piece other than a pawn: victim minus attacker when the
// victim is worth at least the attacker less 50, otherwise the exchange score.
inline int CaptureScore(int attacker, Square from, Square to, Bitboard rookSliders, Bitboard bishopSliders) {
  int victim = CaptureValue[Pos.board[to]];
  int value = CaptureValue[attacker];
  if (victim >= value - 50) return victim - value + OrderGoodCapture;
  return ExchangeScore(attacker, from, to, rookSliders, bishopSliders);
}

}  // namespace movegen_detail
