// The book builder: PGN lines into a GameFile with the engine's conversion, then one book record
// per stored game, checked by loading the finished book.
#include "tools/bookbuild.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/setup.h"
#include "notation/notation.h"
#include "tools/gamedb.h"

namespace {

// The game read from the GameFile (4 KB: kept off the stack).
GameRecord Game;

// Number of games in the PGN text: its lines that begin with a Result tag.
int CountPgnGames(const char* pgnName) {
  // -1 when the file cannot be opened; 0 when no line starts with the tag.
  std::ifstream pgn(pgnName, std::ios::binary);
  if (!pgn) return -1;
  int games = 0;
  for (std::string line; std::getline(pgn, line);) {
    // rfind from position 0 only tests whether the line begins with the text.
    if (line.rfind("[Result ", 0) == 0) ++games;
  }
  return games;
}

// Returns -1 so that every caller can return its result directly.
int Fail(const char* what, const char* name) {
  std::fprintf(stderr, "quillo-book: %s: %s\n", what, name);
  return -1;
}

// Reads the records of a book file; false when it is not one.
bool ReadBook(const char* bookName, std::vector<std::vector<Move>>& lines) {
  // The file is a decimal count at the start of its first line, then records, each a length byte
  // and that many two-byte moves.
  FILE* file = std::fopen(bookName, "rb");
  if (file == nullptr) return false;
  long count = 0;
  bool ok = std::fscanf(file, "%ld", &count) == 1 && count >= 1;
  // Skips the rest of the header line, such as " opening lines".
  for (int c = 0; ok && c != '\n';) {
    c = std::fgetc(file);
    if (c == EOF) ok = false;
  }
  while (ok) {
    const int length = std::fgetc(file);
    // End of file is accepted only between records; one that ends inside a record fails.
    if (length == EOF) break;
    std::vector<Move> line(static_cast<size_t>(length));
    for (Move& m : line) {
      const int low = std::fgetc(file), high = std::fgetc(file);
      if (low == EOF || high == EOF) ok = false;
      // Low byte first: 0x34 then 0x12 make the move 0x1234.
      m = static_cast<Move>(low | (high << 8));
    }
    if (ok) lines.push_back(std::move(line));
  }
  std::fclose(file);
  // The count of the header must equal the records read.
  return ok && static_cast<long>(lines.size()) == count;
}

}  // namespace

int BuildOpeningBook(const char* pgnName, const char* gameName, const char* bookName) {
  const int expected = CountPgnGames(pgnName);
  if (expected < 1) return Fail("no games to read", pgnName);
  // PgnToGame appends to the GameFile and skips games it already holds, so a leftover file would
  // make the count of stored games fall short.
  std::remove(gameName);
  int converted = 0;
  PgnToGame(pgnName, gameName, converted);
  // PgnToGame's messages on standard output appear before the message on standard error.
  std::fflush(stdout);
  // Skipped games and conversion errors both show up here as fewer stored games than counted.
  if (converted != expected) {
    std::fprintf(stderr, "quillo-book: %s holds %d games, %d were stored (see the messages above)\n", pgnName, expected,
                 converted);
    return -1;
  }

  FILE* games = std::fopen(gameName, "rb");
  if (games == nullptr) return Fail("cannot read the game file", gameName);
  std::vector<std::vector<Move>> lines;
  try {
    while (ReadGameRecord(Game, games)) {
      const int plies = GamePlies(Game);
      if (plies > MaxBookLineMoves) {
        std::fclose(games);
        return Fail("a line is longer than a book record holds", pgnName);
      }
      lines.emplace_back(Game.gameMoves, Game.gameMoves + plies);
    }
  } catch (const GameDbError& error) {
    std::fclose(games);
    return Fail(error.what(), gameName);
  }
  std::fclose(games);
  if (static_cast<int>(lines.size()) != expected) return Fail("the game file does not hold every game", gameName);

  FILE* book = std::fopen(bookName, "wb");
  if (book == nullptr) return Fail("cannot write", bookName);
  // The count that ReadBook and the loader read back from the header line.
  std::fprintf(book, "%d opening lines\n", expected);
  for (const std::vector<Move>& line : lines) {
    std::fputc(static_cast<int>(line.size()), book);
    for (Move m : line) {
      // Little-endian: low byte first, as ReadBook reassembles it.
      std::fputc(m & 0xFF, book);
      std::fputc(m >> 8, book);
    }
  }
  // fclose() also reports errors of writes still in the buffer.
  if (std::fclose(book) != 0) return Fail("cannot write", bookName);

  // The engine must accept the book as written.
  SetupPosition(StartPositionFen, false);
  const bool loaded = LoadOpeningBook(bookName);
  SetupPosition(StartPositionFen, false);
  if (!loaded) return Fail("the finished book does not load", bookName);
  return expected;
}

// Moves are separated by single spaces; an empty record gives an empty line.
int WriteBookLines(const char* bookName, FILE* out) {
  std::vector<std::vector<Move>> lines;
  if (!ReadBook(bookName, lines)) return -1;
  for (const std::vector<Move>& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      char text[8];
      FormatCoordinateMove(text, line[i]);
      std::fprintf(out, i == 0 ? "%s" : " %s", text);
    }
    std::fputc('\n', out);
  }
  return static_cast<int>(lines.size());
}
