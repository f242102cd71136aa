// Make and unmake: every redundant field of the Position is kept up to date by XOR and table
// look-ups; unmake restores the words the caller saved instead of reversing each XOR.
#include <cstddef>
#include <cstring>

#include "position/tables.h"

namespace {

// The 32-bit pawn key uses the low half of each 64-bit Zobrist term, the same truncation that
// setup and the consistency check apply.
inline uint32_t Low(HashKey key) { return static_cast<uint32_t>(key); }

// Flips s in all three rotated occupancy layouts. Castling calls it once for each of its four
// squares, and every one of them changes state.
inline void ToggleRotated(Square s) {
  Pos.occupiedFiles ^= SquareMaskFiles[s];
  Pos.occupiedA1H8 ^= SquareMaskA1H8[s];
  Pos.occupiedA8H1 ^= SquareMaskA8H1[s];
}

// A piece leaves from for to, which is empty when toEmpty (else it stays occupied). One
// read-modify-write per rotated board: two updates in a row of the same words (one setting to,
// one clearing from) made the second read wait for the first's stores to retire.
inline void MoveRotated(Square from, Square to, bool toEmpty) {
  // Example: a quiet move (toEmpty) sets to's bit and clears from's. A capture masks to's term to
  // zero, so only from is cleared.
  const Bitboard keepTo = toEmpty ? ~Bitboard{0} : 0;
  Pos.occupiedFiles ^= SquareMaskFiles[from] ^ (SquareMaskFiles[to] & keepTo);
  Pos.occupiedA1H8 ^= SquareMaskA1H8[from] ^ (SquareMaskA1H8[to] & keepTo);
  Pos.occupiedA8H1 ^= SquareMaskA8H1[from] ^ (SquareMaskA8H1[to] & keepTo);
}

// Removes a held castling right and its key term.
inline void RemoveRight(uint16_t right) {
  // The term is XORed in only when the right was held, so each right's term enters the key at most
  // once, which the consistency check's residue test relies on.
  if (Pos.castlingRights & right) {
    Pos.castlingRights &= ~right;
    Pos.hashKey ^= CastlingTerm(right);
  }
}

// A king move, castling included, takes both rights of its side.
inline void RemoveKingRights(int side) {
  if (side == White) {
    RemoveRight(RightWhiteShort);
    RemoveRight(RightWhiteLong);
  } else {
    RemoveRight(RightBlackShort);
    RemoveRight(RightBlackLong);
  }
}

// A rook captured on its home corner takes that corner's right with it.
inline void RemoveCornerRight(Square to) {
  // While a corner's right is held, its rook stands on that corner, so any capture there takes
  // that rook. With no rights left, nothing needs checking.
  if (Pos.castlingRights == 0) return;
  switch (to) {
    case A8: RemoveRight(RightBlackLong); break;
    case H8: RemoveRight(RightBlackShort); break;
    case A1: RemoveRight(RightWhiteLong); break;
    case H1: RemoveRight(RightWhiteShort); break;
    default: break;
  }
}

// Takes the piece on to off the board for a capture by side; returns its code.
inline uint8_t RemoveCaptured(Square to, int opp) {
  // Material and counts are left to the caller. Its one caller is capture-promotion, where the
  // captured man stands on the last rank and is never a pawn, so no pawn-key term leaves.
  const uint8_t c = Pos.board[to];
  Pos.pieceBoards[c] &= ~SquareMask[to];
  ColourBoard(opp) &= ~SquareMask[to];
  Pos.hashKey ^= ZobristKeys[c][to];
  return c;
}

// The piece step is inlined into both of its cases, except in the fuzz build, whose coverage
// tracing leaves it out by name (fuzz/coverage_ignore.txt), which works only for a function of
// its own.
#ifdef QUILLO_FUZZ_BUILD
#define QUILLO_PIECE_STEP_INLINE [[gnu::noinline]]
#else
#define QUILLO_PIECE_STEP_INLINE [[gnu::always_inline]] inline
#endif

// Moves a non-promoting piece from -> to (quiet moves, to empty, and captures).
QUILLO_PIECE_STEP_INLINE void PieceStep(Square from, Square to, int side, PlyFrame* frame, HistoryEntry* entry,
                                        bool toEmpty) {
  const Bitboard mask = SquareMask[from] | SquareMask[to];
  MoveRotated(from, to, toEmpty);
  const uint8_t p = Pos.board[from];
  switch (p) {
    case WhitePawn:
      // A pawn move is irreversible, so this overrides the count that MakeMove's quiet branch set
      // before the call.
      entry->fiftyCount = 0;
      // The board is saved before the XOR so that UnmakeMove can restore it by copying it back.
      frame->savedMoverBoard = whitePawns();
      whitePawns() ^= mask;
      // Squares count from a8 = 0, so a white step forward subtracts 8. For example, e2 (52) to e4
      // (36) is a double step and sets e3 (44) as the en-passant square.
      if (from == to + 16) {
        Pos.epSquare = static_cast<uint8_t>(to + 8);
        // MakeMove has already removed the previous square's term, so the keys carry at most this
        // one.
        Pos.hashKey ^= ZobristKeys[0][Pos.epSquare];
        Pos.pawnKey ^= Low(ZobristKeys[0][Pos.epSquare]);
      }
      Pos.hashKey ^= ZobristKeys[WhitePawn][from] ^ ZobristKeys[WhitePawn][to];
      Pos.pawnKey ^= Low(ZobristKeys[WhitePawn][from]) ^ Low(ZobristKeys[WhitePawn][to]);
      break;
    case BlackPawn:
      entry->fiftyCount = 0;
      frame->savedMoverBoard = blackPawns();
      blackPawns() ^= mask;
      if (from == to - 16) {
        Pos.epSquare = static_cast<uint8_t>(to - 8);
        Pos.hashKey ^= ZobristKeys[0][Pos.epSquare];
        Pos.pawnKey ^= Low(ZobristKeys[0][Pos.epSquare]);
      }
      Pos.hashKey ^= ZobristKeys[BlackPawn][from] ^ ZobristKeys[BlackPawn][to];
      Pos.pawnKey ^= Low(ZobristKeys[BlackPawn][from]) ^ Low(ZobristKeys[BlackPawn][to]);
      break;
    // Kings have no piece board, only kingSquare, so savedMoverBoard is not written here.
    // UnmakeMove recognises a king move because to matches kingSquare.
    case WhiteKing:
    case BlackKing:
      Pos.kingSquare[side] = static_cast<uint8_t>(to);
      Pos.hashKey ^= ZobristKeys[p][from] ^ ZobristKeys[p][to];
      RemoveKingRights(side);
      break;
    default:
      frame->savedMoverBoard = Pos.pieceBoards[p];
      Pos.pieceBoards[p] ^= mask;
      Pos.hashKey ^= ZobristKeys[p][from] ^ ZobristKeys[p][to];
      // Rights are examined only while some remain. A rook leaving its home corner takes that
      // corner's right.
      if (Pos.castlingRights != 0) {
        if (p == WhiteRook) {
          if (from == A1) RemoveRight(RightWhiteLong);
          if (from == H1) RemoveRight(RightWhiteShort);
        } else if (p == BlackRook) {
          if (from == A8) RemoveRight(RightBlackLong);
          if (from == H8) RemoveRight(RightBlackShort);
        }
      }
      break;
  }
  Pos.board[to] = p;
  Pos.board[from] = Empty;
  // The mover's colour board loses from and gains to. In a capture, the captured man was already
  // cleared from the other colour's board.
  ColourBoard(side) ^= mask;
  // From the squares rather than from the colour boards just stored: no wait on those stores.
  Pos.occupied ^= toEmpty ? mask : SquareMask[from];
}

// The piece a promotion of this kind gives to side (queen, knight, rook, bishop).
inline uint8_t PromotedPiece(int kind, int side) {
  static constexpr uint8_t BlackCode[4] = {BlackQueen, BlackKnight, BlackRook, BlackBishop};
  // Each white code is one below its black code and White is side 1, so subtracting side gives the
  // white piece. The low two bits of kind pick the entry, so the promotion kinds must follow this
  // order.
  return static_cast<uint8_t>(BlackCode[kind & 3] - side);
}

inline void PromotionStep(Square from, Square to, uint8_t n, int side, PlyFrame* frame, HistoryEntry* entry,
                          bool toEmpty) {
  const uint8_t pawn = static_cast<uint8_t>(2 - side);
  MoveRotated(from, to, toEmpty);
  frame->savedMoverBoard = Pos.pieceBoards[pawn];
  Pos.board[from] = Empty;
  Pos.board[to] = n;
  // Only the pawn's term leaves the pawn key. The promoted piece is not a pawn, so no term enters.
  Pos.pawnKey ^= Low(ZobristKeys[pawn][from]);
  Pos.hashKey ^= ZobristKeys[n][to] ^ ZobristKeys[pawn][from];
  --Pos.pawnCount[side];
  Pos.pieceBoards[n] |= SquareMask[to];
  Pos.pieceBoards[pawn] &= ~SquareMask[from];
  // In a capture-promotion, the captured man has already left the other colour's board, so only
  // the mover's board changes here.
  ColourBoard(side) ^= SquareMask[from] | SquareMask[to];
  // Occupancy is recomputed from the colour boards rather than toggled, which gives the right
  // result whether or not to was occupied.
  Pos.occupied = whitePieces() | blackPieces();
  entry->fiftyCount = 0;
}

struct CastlingLayout {
  Square kingFrom, kingTo, rookFrom, rookTo;
  uint16_t rights;
  int side;
};
// By kind - 12: black short, white short, black long, white long.
constexpr CastlingLayout Castlings[4] = {{E8, G8, H8, F8, RightBlackShort | RightBlackLong, Black},
                                         {E1, G1, H1, F1, RightWhiteShort | RightWhiteLong, White},
                                         {E8, C8, A8, D8, RightBlackShort | RightBlackLong, Black},
                                         {E1, C1, A1, D1, RightWhiteShort | RightWhiteLong, White}};

}  // namespace

void MakeMove(Move move, PlyFrame* frame) {
  HistoryEntry* const previous = Pos.historyTop;
  // The move is recorded in the current top entry. The new entry above gets the fifty count and,
  // at the end, the key.
  previous->move = move;
  HistoryEntry* const entry = previous + 1;
  Pos.historyTop = entry;
  // The old en-passant square lapses after any move. Its term leaves both keys first, so a double
  // step made below adds the only one.
  if (Pos.epSquare != 0) {
    Pos.hashKey ^= ZobristKeys[0][Pos.epSquare];
    Pos.pawnKey ^= Low(ZobristKeys[0][Pos.epSquare]);
    Pos.epSquare = 0;
  }
  const int side = Pos.sideToMove, opp = side ^ 1;
  const Square from = MoveFrom(move), to = MoveTo(move);
  const int kind = MoveKindOf(move);

  // The quiet move, the commonest kind, on a branch of its own: a conditional branch is
  // predicted better than the switch's indirect jump.
  if (kind == Quiet) {
    entry->fiftyCount = static_cast<uint16_t>(previous->fiftyCount + 1);
    PieceStep(from, to, side, frame, entry, true);
  } else {
    switch (kind) {
      case Capture: {
        // The captured code is read before PieceStep overwrites the square with the mover.
        const uint8_t c = Pos.board[to];
        frame->capturedPiece = c;
        // The change is kept in the frame so that UnmakeMove can undo it by subtraction. A
        // captured pawn is tracked in pawnCount and the pawn key, any other piece in
        // pieceMaterial.
        frame->materialChange = static_cast<int8_t>(-PieceValue[c]);
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal + frame->materialChange);
        Pos.pieceBoards[c] &= ~SquareMask[to];
        if (c <= BlackPawn) {
          --Pos.pawnCount[opp];
          Pos.pawnKey ^= Low(ZobristKeys[c][to]);
        } else {
          Pos.pieceMaterial[opp] = static_cast<uint8_t>(Pos.pieceMaterial[opp] + frame->materialChange);
        }
        ColourBoard(opp) &= ~SquareMask[to];
        Pos.hashKey ^= ZobristKeys[c][to];
        RemoveCornerRight(to);
        entry->fiftyCount = 0;
        PieceStep(from, to, side, frame, entry, false);
        break;
      }

      case EnPassant: {
        // The captured pawn stands behind to. For example, White on e5 (28) taking on d6 (19)
        // removes the pawn on d5 (27).
        const Square cap = side == White ? to + 8 : to - 8;
        const uint8_t mover = Pos.board[from], captured = Pos.board[cap];
        frame->savedMoverBoard = Pos.pieceBoards[mover];
        frame->capturedPiece = captured;
        Pos.board[to] = mover;
        Pos.board[from] = Empty;
        Pos.board[cap] = Empty;
        // A pawn counts one in materialTotal, as the promotion cases' PieceValue[n] - 1 also
        // assumes.
        --Pos.materialTotal;
        --Pos.pawnCount[opp];
        Pos.hashKey ^= ZobristKeys[captured][cap] ^ ZobristKeys[mover][from] ^ ZobristKeys[mover][to];
        Pos.pawnKey ^= Low(ZobristKeys[captured][cap]) ^ Low(ZobristKeys[mover][from]) ^ Low(ZobristKeys[mover][to]);
        const Bitboard mask = SquareMask[from] | SquareMask[to];
        Pos.pieceBoards[captured] &= ~SquareMask[cap];
        ColourBoard(opp) &= ~SquareMask[cap];
        Pos.pieceBoards[mover] ^= mask;
        ColourBoard(side) ^= mask;
        // Three squares change, so occupancy is rebuilt from the colour boards. The rotated
        // layouts clear from and take the rest of their change from tables indexed by to.
        Pos.occupied = whitePieces() | blackPieces();
        Pos.occupiedFiles ^= SquareMaskFiles[from] ^ EnPassantTogglesFiles[to];
        Pos.occupiedA1H8 ^= SquareMaskA1H8[from] ^ EnPassantTogglesA1H8[to];
        Pos.occupiedA8H1 ^= SquareMaskA8H1[from] ^ EnPassantTogglesA8H1[to];
        entry->fiftyCount = 0;
        break;
      }

      case PromoteQueen:
      case PromoteKnight:
      case PromoteRook:
      case PromoteBishop: {
        const uint8_t n = PromotedPiece(kind, side);
        // A pawn worth 1 becomes n. For a piece worth 9, materialTotal gains 8, and pieceMaterial,
        // which holds no pawns, gains 9.
        frame->materialChange = static_cast<int8_t>(PieceValue[n] - 1);
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal + frame->materialChange);
        Pos.pieceMaterial[side] = static_cast<uint8_t>(Pos.pieceMaterial[side] + frame->materialChange + 1);
        PromotionStep(from, to, n, side, frame, entry, true);
        break;
      }

      case CapturePromoteQueen:
      case CapturePromoteKnight:
      case CapturePromoteRook:
      case CapturePromoteBishop: {
        const uint8_t n = PromotedPiece(kind, side);
        const uint8_t c = Pos.board[to];
        int change = PieceValue[n] - 1;
        frame->capturedPiece = c;
        RemoveCornerRight(to);
        Pos.pieceMaterial[side] = static_cast<uint8_t>(Pos.pieceMaterial[side] + change + 1);
        Pos.pieceMaterial[opp] = static_cast<uint8_t>(Pos.pieceMaterial[opp] - PieceValue[c]);
        // change nets the promotion gain against the captured value. For example, a piece worth 9
        // taking one worth 3 gives 9 - 1 - 3 = 5.
        change -= PieceValue[c];
        frame->materialChange = static_cast<int8_t>(change);
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal + change);
        RemoveCaptured(to, opp);
        PromotionStep(from, to, n, side, frame, entry, false);
        break;
      }

      case CastleBlackShort:
      case CastleWhiteShort:
      case CastleBlackLong:
      case CastleWhiteLong: {
        const CastlingLayout& c = Castlings[kind - CastleBlackShort];
        RemoveKingRights(c.side);
        const uint8_t king = side == White ? WhiteKing : BlackKing;
        const uint8_t rook = side == White ? WhiteRook : BlackRook;
        Pos.kingSquare[side] = static_cast<uint8_t>(c.kingTo);
        Pos.hashKey ^= ZobristKeys[king][c.kingFrom] ^ ZobristKeys[king][c.kingTo] ^ ZobristKeys[rook][c.rookFrom] ^
                       ZobristKeys[rook][c.rookTo];
        Pos.board[c.kingFrom] = Empty;
        Pos.board[c.rookFrom] = Empty;
        Pos.board[c.rookTo] = rook;
        Pos.board[c.kingTo] = king;
        // Only the rook has a piece board. The king's new square is held in kingSquare.
        Pos.pieceBoards[rook] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
        // The four squares are distinct: both from squares empty and both to squares fill, so one
        // XOR updates both the colour board and occupancy.
        const Bitboard all =
            SquareMask[c.kingFrom] | SquareMask[c.kingTo] | SquareMask[c.rookFrom] | SquareMask[c.rookTo];
        ColourBoard(side) ^= all;
        Pos.occupied ^= all;
        ToggleRotated(c.kingFrom);
        ToggleRotated(c.kingTo);
        ToggleRotated(c.rookFrom);
        ToggleRotated(c.rookTo);
        entry->fiftyCount = 0;
        break;
      }

      // Result codes, such as those CheckDraw returns, are not moves, and making one is an
      // internal error.
      default: throw InternalError("MakeMove called with a result code");
    }
  }

  Pos.sideToMove = opp;
  // This key is what CountRepetitions later compares against.
  entry->key = Pos.hashKey;
  QUILLO_ASSERT_CONSISTENT();
}

void UnmakeMove(Move move, PlyFrame* frame) {
  // The side is flipped first so that side is again the player who made move.
  Pos.sideToMove ^= 1;
  const int side = Pos.sideToMove, opp = side ^ 1;
  // The three rotated boards in one copy: the next make reads occupiedFiles and occupiedA1H8
  // as one 16-byte word, which waits long for two separate 8-byte stores but not for one copy.
  static_assert(offsetof(Position, occupiedA8H1) == offsetof(Position, occupiedFiles) + 2 * sizeof(Bitboard) &&
                offsetof(PlyFrame, savedOccupiedA8H1) == offsetof(PlyFrame, savedOccupiedFiles) + 2 * sizeof(Bitboard));
  std::memcpy(&Pos.occupiedFiles, &frame->savedOccupiedFiles, 3 * sizeof(Bitboard));
  // MakeMove never writes these saved words, so the caller must store them in the frame before
  // making the move. The opponent's colour board is not saved and is mended case by case.
  Pos.occupied = frame->savedOccupied;
  ColourBoard(side) = frame->savedOwnPieces;
  Pos.epSquare = frame->savedEpSquare;
  Pos.hashKey = frame->savedHashKey;
  Pos.pawnKey = frame->savedPawnKey;

  const Square from = MoveFrom(move), to = MoveTo(move);
  const int kind = MoveKindOf(move);
  if (kind == Quiet) {  // as in MakeMove, the commonest kind first
    Pos.castlingRights = frame->savedCastlingRights;
    // A king move left savedMoverBoard unwritten, so it is recognised by the king standing on to.
    if (to == Pos.kingSquare[side]) {
      Pos.kingSquare[side] = static_cast<uint8_t>(from);
    } else {
      // board[to] still holds the mover here, so its piece board is restored before the squares
      // are swapped back.
      Pos.pieceBoards[Pos.board[to]] = frame->savedMoverBoard;
    }
    Pos.board[from] = Pos.board[to];
    Pos.board[to] = Empty;
  } else {
    switch (kind) {
      case Capture: {
        const uint8_t c = frame->capturedPiece;
        Pos.castlingRights = frame->savedCastlingRights;
        // materialChange held minus the captured value, so subtracting it adds that value back.
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal - frame->materialChange);
        if (c > BlackPawn) {
          Pos.pieceMaterial[opp] = static_cast<uint8_t>(Pos.pieceMaterial[opp] - frame->materialChange);
        } else {
          ++Pos.pawnCount[opp];
        }
        Pos.pieceBoards[c] |= SquareMask[to];
        ColourBoard(opp) |= SquareMask[to];
        if (to == Pos.kingSquare[side]) {
          Pos.kingSquare[side] = static_cast<uint8_t>(from);
        } else {
          Pos.pieceBoards[Pos.board[to]] = frame->savedMoverBoard;
        }
        Pos.board[from] = Pos.board[to];
        Pos.board[to] = c;
        break;
      }

      case EnPassant: {
        const Square cap = side == White ? to + 8 : to - 8;
        // board[from] is restored first because the mover's piece board is found through it below.
        Pos.board[from] = Pos.board[to];
        Pos.board[to] = Empty;
        ++Pos.materialTotal;
        ++Pos.pawnCount[opp];
        Pos.board[cap] = frame->capturedPiece;
        ColourBoard(opp) |= SquareMask[cap];
        Pos.pieceBoards[frame->capturedPiece] |= SquareMask[cap];
        Pos.pieceBoards[Pos.board[from]] = frame->savedMoverBoard;
        break;
      }

      case PromoteQueen:
      case PromoteKnight:
      case PromoteRook:
      case PromoteBishop: {
        const uint8_t pawn = static_cast<uint8_t>(2 - side);
        // Subtracts the promoted piece's full value, materialChange plus one. A plain promotion
        // never changes castling rights, so they are left as they are.
        Pos.pieceMaterial[side] = static_cast<uint8_t>(Pos.pieceMaterial[side] - (frame->materialChange + 1));
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal - frame->materialChange);
        Pos.board[from] = pawn;
        Pos.pieceBoards[pawn] = frame->savedMoverBoard;
        // This must run while board[to] still holds the promoted piece, before the next line
        // empties it.
        Pos.pieceBoards[Pos.board[to]] &= ~SquareMask[to];
        Pos.board[to] = Empty;
        ++Pos.pawnCount[side];
        break;
      }

      case CapturePromoteQueen:
      case CapturePromoteKnight:
      case CapturePromoteRook:
      case CapturePromoteBishop: {
        const uint8_t pawn = static_cast<uint8_t>(2 - side);
        const uint8_t c = frame->capturedPiece;
        Pos.castlingRights = frame->savedCastlingRights;
        Pos.materialTotal = static_cast<uint8_t>(Pos.materialTotal - frame->materialChange);
        ++Pos.pawnCount[side];
        Pos.board[from] = pawn;
        Pos.pieceBoards[pawn] = frame->savedMoverBoard;
        Pos.pieceBoards[c] |= SquareMask[to];
        ColourBoard(opp) |= SquareMask[to];
        Pos.pieceBoards[Pos.board[to]] &= ~SquareMask[to];
        // This reads board[to] as the promoted piece, so it must come before the captured code is
        // written back.
        Pos.pieceMaterial[side] = static_cast<uint8_t>(Pos.pieceMaterial[side] - PieceValue[Pos.board[to]]);
        Pos.pieceMaterial[opp] = static_cast<uint8_t>(Pos.pieceMaterial[opp] + PieceValue[c]);
        Pos.board[to] = c;
        break;
      }

      case CastleBlackShort:
      case CastleWhiteShort:
      case CastleBlackLong:
      case CastleWhiteLong: {
        const CastlingLayout& c = Castlings[kind - CastleBlackShort];
        const uint8_t rook = side == White ? WhiteRook : BlackRook;
        Pos.castlingRights = frame->savedCastlingRights;
        Pos.kingSquare[side] = static_cast<uint8_t>(c.kingFrom);
        // The king code is read from its castled square before that square is emptied.
        Pos.board[c.kingFrom] = Pos.board[c.kingTo];
        Pos.board[c.rookFrom] = rook;
        Pos.board[c.kingTo] = Empty;
        Pos.board[c.rookTo] = Empty;
        Pos.pieceBoards[rook] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
        break;
      }

      default: throw InternalError("UnmakeMove called with a result code");
    }
  }
  // Only the pointer moves down. The entry above keeps its values until the next make overwrites
  // them.
  --Pos.historyTop;
  QUILLO_ASSERT_CONSISTENT();
}
