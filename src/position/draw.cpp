// Null move, repetition and draw detection on the Position and its GameHistory.
#include <cstddef>

#include "position/position.h"

namespace {

// Counts earlier entries (every second one, back to the last irreversible move) whose key
// equals key, starting two below entry; stops once the count reaches limit.
unsigned CountRepetitions(const HistoryEntry* entry, HashKey key, unsigned limit) {
  unsigned count = 0;
  // The scan never passes entry 0, even when a fifty count exceeds the game's length.
  for (ptrdiff_t index = (entry - GameHistory) - 2, i = index >= 0 ? GameHistory[index].fiftyCount : -1;
       index >= 0 && i >= 0; index -= 2, i -= 2) {
    // Only every second entry can match, since only those have the same side to move. i starts at
    // the fifty count of the first entry checked and falls by two with index, so the scan stops
    // just past the entry whose count was 0 or 1. Breaking at limit tells the caller only that
    // there are at least limit matches.
    if (GameHistory[index].key == key && ++count >= limit) break;
  }
  return count;
}

}  // namespace

// Insufficient material is reported when materialTotal is below 4 and neither side has a pawn,
// before any fifty-move or repetition test.
Move CheckDraw(unsigned repetitionsNeeded) {
  if (Pos.materialTotal < 4 && (whitePawns() | blackPawns()) == 0) return MoveInsufficientMaterial;
  const unsigned fifty = Pos.historyTop->fiftyCount;
  // With fewer than four reversible plies nothing can repeat: two plies back each side has moved
  // one of its own men, so the nearest entry that could match is four plies back.
  if (fifty < 4) return 0;
  if (fifty >= 100) return MoveFiftyRule;
  if (CountRepetitions(Pos.historyTop, Pos.hashKey, repetitionsNeeded) >= repetitionsNeeded) return MoveRepetition;
  return 0;
}

int PeekRepetition(Move move) {
  const Square from = MoveFrom(move), to = MoveTo(move);
  const uint8_t p = Pos.board[from];
  // Only a quiet move of a piece other than a pawn can lead to a repetition, so every other move
  // gives 0.
  if (MoveKindOf(move) != Quiet || p <= BlackPawn) return 0;
  HashKey key = Pos.hashKey ^ ZobristKeys[p][from] ^ ZobristKeys[p][to];
  if (Pos.epSquare != 0) key ^= ZobristKeys[0][Pos.epSquare];
  auto removes = [&](uint16_t right) {
    if (Pos.castlingRights & right) key ^= CastlingTerm(right);
  };
  if (p == WhiteKing) {
    removes(RightWhiteShort);
    removes(RightWhiteLong);
  } else if (p == BlackKing) {
    removes(RightBlackShort);
    removes(RightBlackLong);
  } else if (p == WhiteRook) {
    if (from == A1) removes(RightWhiteLong);
    if (from == H1) removes(RightWhiteShort);
  } else if (p == BlackRook) {
    if (from == A8) removes(RightBlackLong);
    if (from == H8) removes(RightBlackShort);
  }
  // The predicted count and key go into the slot above the top, and historyTop is not advanced.
  // MakeMove rewrites both fields of that slot.
  HistoryEntry* const next = Pos.historyTop + 1;
  next->fiftyCount = static_cast<uint16_t>(Pos.historyTop->fiftyCount + 1);
  next->key = key;
  const unsigned g = next->fiftyCount;
  if (g < 4) return 0;
  // Returns 2 at the fifty-move limit, 1 from 76 reversible plies on, and otherwise the repetition
  // count capped at 2. For example, a top count of 99 gives g = 100 and returns 2.
  if (g >= 100) return 2;
  if (g >= 76) return 1;
  return static_cast<int>(CountRepetitions(next, key, 2));
}

void MakeNullMove(PlyFrame* frame) {
  HistoryEntry* const previous = Pos.historyTop;
  previous->move = MoveNull;
  HistoryEntry* const entry = previous + 1;
  Pos.historyTop = entry;
  // A null move is reversible, so the count keeps running and repetitions can still be found
  // across it.
  entry->fiftyCount = static_cast<uint16_t>(previous->fiftyCount + 1);
  frame->savedHashKey = Pos.hashKey;
  frame->savedPawnKey = Pos.pawnKey;
  frame->savedEpSquare = Pos.epSquare;
  frame->savedCastlingRights = Pos.castlingRights;
  if (Pos.epSquare != 0) {
    Pos.hashKey ^= ZobristKeys[0][Pos.epSquare];
    Pos.pawnKey ^= static_cast<uint32_t>(ZobristKeys[0][Pos.epSquare]);
    Pos.epSquare = 0;
  }
  entry->key = Pos.hashKey;
  Pos.sideToMove ^= 1;
}

void UnmakeNullMove(PlyFrame* frame) {
  Pos.sideToMove ^= 1;
  Pos.castlingRights = frame->savedCastlingRights;
  Pos.epSquare = frame->savedEpSquare;
  Pos.pawnKey = frame->savedPawnKey;
  Pos.hashKey = frame->savedHashKey;
  --Pos.historyTop;
}
