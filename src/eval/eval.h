// Static evaluation: material and piece-square tables by phase, piece terms, material
// imbalance, the pawn structure with its cache, and king safety.
#pragma once

#include <array>

#include "position/position.h"

// One piece-square table: 64 entries from White's point of view, a8 first.
using PieceSquareTable = int16_t[64];

// Piece kinds of the phase selection lists.
enum PhaseKind : int { KingKind = 0, PawnKind, KnightKind, BishopKind, RookKind, QueenKind };

// For each piece kind, the table in force at each materialTotal 0..127 (built at compile time).
extern const std::array<std::array<const int16_t*, 128>, 6> PhaseTableSelection;

// The phase index of the current Position: its materialTotal, capped at 127.
inline int PhaseIndex() { return Pos.materialTotal > 127 ? 127 : Pos.materialTotal; }

// Phase kind of a piece code (1..12).
inline constexpr int PhaseKindOfCode[13] = {0,          PawnKind,   PawnKind, KnightKind, KnightKind,
                                            BishopKind, BishopKind, RookKind, RookKind,   QueenKind,
                                            QueenKind,  KingKind,   KingKind};

// Piece-square bonus of a piece with this code on s from its owner's view, read as the
// evaluation reads it: entry s for white pieces and both kings, 63 - s for other black pieces.
inline int PieceSquareValue(int code, Square s) {
  const int16_t* table = PhaseTableSelection[PhaseKindOfCode[code]][PhaseIndex()];
  bool turned = (code & 1) == 0 && code < WhiteKing;
  return table[turned ? 63 - s : s];
}

// Static score of the Position from the side to move's view (a pawn is 100), within +-8000.
// Both kings must be on the board.
int16_t Evaluate();

// A pawn-structure score that an evaluation computed afresh and has not yet written into the
// cache. A cached score keeps the material band it was computed in, so every later evaluation
// depends on which evaluations wrote the cache before it.
struct PawnCacheWrite {
  uint32_t pawnKey = 0;
  uint32_t entry = 0;
  bool pending = false;
};
// Evaluate without changing the pawn-structure cache: a score it had to compute is left in
// write. Storing write afterwards leaves the cache exactly as Evaluate would have; dropping it
// leaves the cache as if this evaluation had never run.
int16_t EvaluateDeferringPawnCache(PawnCacheWrite& write);
// Writes a deferred pawn-structure score into the cache; nothing when none is pending.
void StorePawnCacheWrite(const PawnCacheWrite& write);

// The contribution of each evaluation term from White's view, and the king-safety counters.
struct EvalTerms {
  int16_t kingTables;
  int16_t shelter;
  int16_t pawnStructure;
  int16_t knights;
  int16_t bishops;
  int16_t rooks;
  int16_t queens;
  int16_t imbalance;
  int16_t attackProduct;
  uint8_t whiteKingFileCount;  // openness of the files around the white king, 0..15
  uint8_t blackKingFileCount;
  uint8_t whiteTropism;       // White's pieces near the black king
  uint8_t blackTropism;       // Black's pieces near the white king
  bool insufficientMaterial;  // no pawns and materialTotal below 4: the score is 0
};
// Evaluate with every term recorded into terms (through the same code); returns what Evaluate
// returns. The terms add up, modulo 2^16, to the score from White's view.
int16_t EvaluateTerms(EvalTerms& terms);

// Pawn-structure cache: 2^19 entries keyed by pawnKey, in lines of 16 entries (64 bytes). A
// line counts only while its lineEpoch equals the cache's epoch: a clear moves the epoch on,
// and every line of an earlier epoch then reads as sixteen empty entries. One per search thread.
inline constexpr int PawnHashSize = 1 << 19;
inline constexpr int PawnHashLineSize = 16;
struct PawnCache {
  alignas(64) uint32_t table[PawnHashSize];
  uint16_t lineEpoch[PawnHashSize / PawnHashLineSize];
  // The epoch of the cache's live lines. A zero-initialised cache (epoch 0, every line of
  // epoch 0) is live and empty, its entries all zero; a clear never returns to 0.
  uint16_t epoch;
};
// The main board's cache, which the engine's main search thread uses.
extern PawnCache MainPawnCache;
// The calling thread's cache: the main one unless the thread set another.
extern constinit thread_local PawnCache* ThreadPawnCache __attribute__((tls_model("local-exec")));
#define PawnHashTable (ThreadPawnCache->table)
#define PawnHashLineEpoch (ThreadPawnCache->lineEpoch)
#define PawnHashEpoch (ThreadPawnCache->epoch)
// Empties the pawn-structure cache in constant time (a new epoch); zeroes it whole only when
// the epoch counter wraps.
void ClearPawnHashTable();
// The cache entry of a pawn key, its line emptied first when it belongs to an earlier epoch.
uint32_t& PawnHashEntry(uint32_t pawnKey);
// Pawn-structure score from White's view, read from the cache or computed and stored.
int16_t PawnStructureScore();
// Pawn-structure score from White's view, read from the cache or computed; a computed score is
// left in write instead of being stored. The cache is not changed.
int16_t PawnStructureScore(PawnCacheWrite& write);
// Pawn-structure score from White's view computed afresh; the cache is not touched.
int16_t ComputePawnStructure();
