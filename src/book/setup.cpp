#include "book/setup.h"

#include <cstdio>

#include "book/book.h"
#include "log/output.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

// Reads the EPD operation's move on the current position into the Position; false, after the
// warning, when there is an operation whose move is not a legal move here.
bool ReadEpdMove(const EpdOperation& epd) {
  if (epd.opcode == 0) return true;
  const Move move = ParseSanMove(epd.moveText);
  if (epd.opcode == 'a') {
    Pos.epdAvoidMove = move;
  } else {
    Pos.epdBestMove = move;
  }
  if (move != 0) return true;
  Reply("Warning cannot recognize move: %s\r\n", epd.moveText);
  return false;
}

}  // namespace

bool SetupPosition(const char* text, bool loadBook, bool keepTable) {
  EpdOperation epd;
  if (!SetupBoard(text, &epd)) return false;
  if (keepTable) {
    ClearHistoryTable();
    ClearKillerMoves();
  } else {
    ResetSearchTables();
  }
  if (loadBook) LoadBookForSetup();
  return ReadEpdMove(epd);
}
