// The UCI client's own board: FEN text read, moves made and legality found by the mailbox
// generator (mailbox.h), so that what the client checks in the engine's answers never rests on
// the engine's own setup, move generator or notation.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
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
  int Side() const { return box.SideToMove(); }

  // Plays m (a legal move), counters included.
  void Make(const PlainMove& m) {
    const int code = box.PieceAt(m.from);
    const bool pawn = code == WhitePawn || code == BlackPawn;
    const bool capture = box.PieceAt(m.to) != Empty || (pawn && (m.from & 7) != (m.to & 7));
    halfmove = pawn || capture ? 0 : halfmove + 1;
    if (box.SideToMove() == Black) ++fullmove;
    box.Make(m);
  }
};

// Reads FEN text onto board: the position as Mailbox::FromFen reads it, then the two counters
// when present. False for text no engine should accept: what FromFen refuses, or more than two
// words after the position, or a counter that is not a number.
inline bool ReadFen(const std::string& text, UciBoard* board) {
  std::vector<std::string> counters;
  const std::optional<Mailbox> box = Mailbox::FromFen(text, &counters);
  if (!box || counters.size() > 2) return false;
  int values[2] = {0, 1};
  for (size_t i = 0; i < counters.size(); ++i) {
    if (counters[i].find_first_not_of("0123456789") != std::string::npos || counters[i].size() > 5) return false;
    values[i] = std::atoi(counters[i].c_str());
  }
  board->box = *box;
  board->halfmove = values[0];
  board->fullmove = values[1];
  return true;
}

}  // namespace fuzz
