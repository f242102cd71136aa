// King shelter, king-file counts and the attack product.
#include "eval/kingsafety.h"

#include "position/tables.h"

namespace {

// Count of one king's files: own pawns are the king's side's pawns, enemy pawns the other's.
uint8_t FileCount(Square k, Bitboard own, Bitboard enemy, bool enemyQueen) {
  int c = 0;
  Bitboard file = FileExceptSquare[k];
  if (!(file & own)) c = 2;
  // An open king file (no pawns of either side) counts 4, and a file with only the enemy's pawn
  // missing counts 1. The neighbour steps read c after each addition, so they grow once c reaches
  // 4. Example: an open king file and one open neighbour add 3, then 2, making 9; a second open
  // neighbour and an enemy queen reach 15, the most.
  if (!(file & enemy)) c = c == 2 ? 4 : 1;
  auto neighbour = [&](Square beside) {
    Bitboard next = FileExceptSquare[beside];
    if (!(next & own)) c += c >= 4 ? 3 : 2;
    if (!(next & enemy)) c += c >= 4 ? 2 : 1;
  };
  // Files 0 and 7 are the edge files, so a king there has one neighbour file counted and a lower
  // count.
  if (FileOf(k) != 7) neighbour(k + 1);
  if (FileOf(k) != 0) neighbour(k - 1);
  if (enemyQueen) c += 1;
  return static_cast<uint8_t>(c);
}
}  // namespace

int16_t KingShelter() {
  int16_t m = 0;
  const int16_t whiteQueenBonus = whiteQueens() ? 6 : 0;
  const int16_t blackQueenBonus = blackQueens() ? 6 : 0;
  const Square wk = whiteKingSquare();
  const Square bk = blackKingSquare();

  // With a8 as square 0, wk >= F1 holds only on f1, g1 and h1, and a rook on g1 or h1 cancels the
  // shelter. Example: with a black queen the unit is 12, and pawns on f2, g2 and h2 give 36 + 6 =
  // 42.
  if (wk >= F1 && !(whiteRooks() & (Bit(G1) | Bit(H1)))) {
    const int16_t unit = 6 + blackQueenBonus;
    for (Square s : {F2, G2, H2})
      if (whitePawns() & Bit(s)) m += unit;
    if (whitePawns() & (Bit(G2) | Bit(H2))) m += unit / 2;
  } else if (wk >= A1 && wk <= C1 && !(whiteRooks() & (Bit(A1) | Bit(B1)))) {
    const int16_t unit = 3 + blackQueenBonus;
    for (Square s : {A2, B2, C2})
      if (whitePawns() & Bit(s)) m += unit;
    if (whitePawns() & (Bit(A2) | Bit(B2))) m += unit / 2;
  }

  if (bk >= F8 && bk <= H8 && !(blackRooks() & (Bit(G8) | Bit(H8)))) {
    const int16_t unit = 6 + whiteQueenBonus;
    for (Square s : {F7, G7, H7})
      if (blackPawns() & Bit(s)) m -= unit;
    if (blackPawns() & (Bit(G7) | Bit(H7))) m -= unit / 2;
  } else if (bk <= C8 && !(blackRooks() & (Bit(A8) | Bit(B8)))) {
    const int16_t unit = 3 + whiteQueenBonus;
    for (Square s : {A7, B7, C7})
      if (blackPawns() & Bit(s)) m -= unit;
    if (blackPawns() & (Bit(A7) | Bit(B7))) m -= unit / 2;
  }
  return m;
}

KingFileCounts CountKingFiles() {
  return {FileCount(whiteKingSquare(), whitePawns(), blackPawns(), blackQueens() != 0),
          FileCount(blackKingSquare(), blackPawns(), whitePawns(), whiteQueens() != 0)};
}

int16_t AttackProduct(KingFileCounts counts, int whiteTropism, int blackTropism) {
  int16_t m = 0;
  // The danger to White's king counts only when Black has more than 13 piece material; the tropism
  // is capped at 63 to stay within the attack table.
  if (Pos.pieceMaterial[Black] > 13) {
    m -= static_cast<int16_t>(KingDangerScale[counts.white] * KingAttackTable[blackTropism > 63 ? 63 : blackTropism]);
  }
  if (Pos.pieceMaterial[White] > 13) {
    m += static_cast<int16_t>(KingDangerScale[counts.black] * KingAttackTable[whiteTropism > 63 ? 63 : whiteTropism]);
  }
  return m;
}
