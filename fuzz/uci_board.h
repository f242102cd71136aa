// The UCI client's own board: FEN text read here, moves made here, and legality from the
// mailbox generator (mailbox.h), so that what the client checks in the engine's answers never
// rests on the engine's own setup, move generator or notation.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mailbox.h"

namespace fuzz {

// The mailbox position with the two counters that FEN text carries.
struct UciBoard {
  Mailbox box{std::array<uint8_t, 64>{}.data(), White, 0, 0};
  int halfmove = 0;
  int fullmove = 1;

  std::vector<PlainMove> Legal() const { return box.LegalMoves(); }
  bool InCheck() const { return box.InCheck(); }
  int Side() const { return box.Side(); }

  // Plays m (a legal move), counters included.
  void Make(const PlainMove& m) {
    const int code = box.PieceAt(m.from);
    const bool pawn = code == WhitePawn || code == BlackPawn;
    const bool capture = box.PieceAt(m.to) != Empty || (pawn && (m.from & 7) != (m.to & 7));
    halfmove = pawn || capture ? 0 : halfmove + 1;
    if (box.Side() == Black) ++fullmove;
    box.Make(m);
  }
};

// A square's name ("e4") from its number (a8 = 0), and back (-1 for anything else).
inline std::string SquareName(int s) { return {static_cast<char>('a' + (s & 7)), static_cast<char>('8' - (s >> 3))}; }
inline int SquareOf(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return (file - 'a') + 8 * ('8' - rank);
}

// A move as UCI writes it: e2e4, e7e8q, castling as the king's two-square step (e1g1).
inline std::string MoveText(const PlainMove& m) {
  std::string text = SquareName(m.from) + SquareName(m.to);
  if (m.promotion != 0) text += m.promotion;
  return text;
}

// The legal move that text names, if any.
inline bool FindMove(const std::vector<PlainMove>& legal, const std::string& text, PlainMove* found) {
  for (const PlainMove& m : legal) {
    if (MoveText(m) == text) {
      *found = m;
      return true;
    }
  }
  return false;
}

// Reads FEN text (placement, side, castling, en passant, and the two counters when present; words
// separated by any blanks) onto board. False for text no engine should accept: a bad field, a
// side without exactly one king, a pawn on the first or last rank, or the side not to move in
// check.
inline bool ReadFen(const std::string& text, UciBoard* board) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  for (std::string word; in >> word;) fields.push_back(word);
  if (fields.size() < 4 || fields.size() > 6) return false;
  uint8_t sq[64] = {};
  int side = White, ep = 0, rights = 0, halfmove = 0, fullmove = 1;
  int row = 0, file = 0;
  for (const char c : fields[0]) {
    if (c == '/') {
      if (file != 8 || ++row > 7) return false;
      file = 0;
      continue;
    }
    if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return false;
      continue;
    }
    const char* letter = std::strchr("PpNnBbRrQqKk", c);
    if (c == 0 || letter == nullptr || file >= 8) return false;
    sq[file + 8 * row] = static_cast<uint8_t>(1 + (letter - "PpNnBbRrQqKk"));
    ++file;
  }
  if (row != 7 || file != 8) return false;
  if (fields[1] != "w" && fields[1] != "b") return false;
  side = fields[1] == "w" ? White : Black;
  if (fields[2] != "-") {
    for (const char c : fields[2]) {
      const int right = c == 'K'   ? RightWhiteShort
                        : c == 'Q' ? RightWhiteLong
                        : c == 'k' ? RightBlackShort
                        : c == 'q' ? RightBlackLong
                                   : 0;
      if (right == 0 || (rights & right)) return false;
      rights |= right;
    }
  }
  if (fields[3] != "-") {
    if (fields[3].size() != 2) return false;
    ep = SquareOf(fields[3][0], fields[3][1]);
    if (ep < 0 || (ep >> 3) != (side == White ? 2 : 5)) return false;
  }
  for (size_t i = 4; i < fields.size(); ++i) {
    if (fields[i].find_first_not_of("0123456789") != std::string::npos || fields[i].size() > 5) return false;
    (i == 4 ? halfmove : fullmove) = std::atoi(fields[i].c_str());
  }
  int kings[2] = {0, 0};
  for (int q = 0; q < 64; ++q) {
    if (sq[q] == WhiteKing) ++kings[White];
    if (sq[q] == BlackKing) ++kings[Black];
    if ((sq[q] == WhitePawn || sq[q] == BlackPawn) && ((q >> 3) == 0 || (q >> 3) == 7)) return false;
  }
  if (kings[White] != 1 || kings[Black] != 1) return false;
  if (Mailbox(sq, side ^ 1, 0, rights).InCheck()) return false;
  board->box = Mailbox(sq, side, ep, rights);
  board->halfmove = halfmove;
  board->fullmove = fullmove;
  return true;
}

}  // namespace fuzz
