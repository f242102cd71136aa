// The principal variation: the line of stored moves the table holds from the current position
// (or from the move a search chose there), each made only when it is a legal move; as moves for
// the front end and as text for the log.
#include <cstring>

#include "notation/notation.h"
#include "search/search_internal.h"

void CollectPrincipalVariation(PrincipalVariation& line, int n, Move first) {
  line.count = 0;
  line.end = LineEnd::Length;
  PlyFrame* const start = Pos.currentFrame;
  PlyFrame* frame = start;
  for (; line.count < n; ++line.count) {
    Move m = line.count == 0 ? first : 0;
    if (m == 0) {
      const TtSlot* slot = ProbeTranspositionTable();
      if (slot == nullptr) {
        line.end = LineEnd::NoEntry;
        break;
      }
      m = SlotMove(*slot);
    }
    if (MoveKindOf(m) == NonMove) {
      line.end = m == MoveMate ? LineEnd::Mate : m == MoveStalemate ? LineEnd::Stalemate : LineEnd::Cut;
      break;
    }
    if (!MoveIsLegal(m, frame)) {
      line.end = LineEnd::Cut;
      break;
    }
    line.moves[line.count] = m;
    SaveForMake(frame);
    MakeMove(m, frame);
    Pos.currentFrame = ++frame;
  }
  for (int i = line.count - 1; i >= 0; --i) {
    Pos.currentFrame = --frame;
    UnmakeMove(line.moves[i], frame);
  }
  Pos.currentFrame = start;
}

void FormatPrincipalVariation(char* buffer, int n, Move first) {
  static PrincipalVariation line;
  CollectPrincipalVariation(line, n, first);
  FormatPrincipalVariation(buffer, line);
}

void FormatPrincipalVariation(char* buffer, const PrincipalVariation& line) {
  char* out = buffer;
  for (int i = 0; i < line.count; ++i) {
    out = FormatCoordinateMove(out, line.moves[i]);
    *out++ = ' ';
  }
  *out = 0;
  switch (line.end) {
    case LineEnd::NoEntry: std::strcpy(out, "NOE "); break;
    case LineEnd::Mate: std::strcpy(out, "# "); break;
    case LineEnd::Stalemate: std::strcpy(out, "1/2 - 1/2 (stalemate)"); break;
    default: break;
  }
}
