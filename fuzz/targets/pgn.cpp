// The PGN reader and "pgn2game" on an arbitrary stream. ReadPgnGame is run game by game over
// the input as text, from the initial position: after each game (or error) the Position, the
// history and currentFrame are as before and hold their invariants, and a game it returns has
// at least one move, its result in the header and moves that are legal one after another from
// the initial position. Then PgnToGame converts the input file into a GameFile: nothing but
// the two files exists afterwards, the initial position and currentFrame are as before, and
// every stored game replays legally; such a GameFile written back as PGN with "game2pgn" and
// read again with "pgn2game" gives the same bytes, and the conversion with the plain scan in
// place of the stored-game index stores the same bytes.
#include <cstdio>
#include <istream>
#include <streambuf>

#include "fuzz_common.h"
#include "tools/gamedb.h"

namespace {

GameRecord Record;
// The bytes of the GameFiles compared (their storage kept from input to input).
std::string Stored, Other;

// Reads input bytes as a stream in place, without a copy.
class InputBuffer : public std::streambuf {
 public:
  InputBuffer(const uint8_t* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

// Checks every game of a GameFile's bytes, read with ReadGameRecord: a valid result and moves
// legal from the initial position. Returns the number of games.
int CheckGameFile(const std::string& bytes) {
  if (bytes.empty()) return 0;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  FUZZ_CHECK(file != nullptr);
  int games = 0;
  try {
    while (ReadGameRecord(Record, file)) {
      FUZZ_CHECK(GamePlies(Record) >= 1);
      FUZZ_CHECK(fuzz::ReplaysLegally(Record.gameMoves, GamePlies(Record), ToolFrames, ToolFrameCount));
      ++games;
    }
  } catch (const GameDbError&) {
    fuzz::Fail("a stored game cannot be read back", __FILE__, __LINE__);
  }
  std::fclose(file);
  return games;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Saved before;
  PlyFrame* const frame = Pos.currentFrame;

  // The reader on its own, from an in-memory stream.
  {
    InputBuffer buffer(data, size);
    std::istream in(&buffer);
    for (int game = 0; game < 200 && in.good(); ++game) {
      uint16_t code = 0;
      bool failed = false;
      try {
        code = ReadPgnGame(Record, in);
      } catch (const GameDbError&) {
        failed = true;
      }
      FUZZ_CHECK(PositionIsConsistent());
      FUZZ_CHECK(before.Same());
      FUZZ_CHECK(Pos.currentFrame == frame);
      if (failed) break;
      if (code != 0) {
        FUZZ_CHECK(code == ResultWhiteWins || code == ResultBlackWins || code == ResultDraw);
        FUZZ_CHECK((Record.gameHeader & ResultBits) == code && GamePlies(Record) >= 1);
        FUZZ_CHECK(fuzz::ReplaysLegally(Record.gameMoves, GamePlies(Record), ToolFrames, ToolFrameCount));
      }
      in >> std::ws;
    }
  }

  // The conversion command on a file.
  fuzz::WriteFile("in.pgn", data, size);
  int counter = 0;
  PgnToGame("in.pgn", "out.game", counter);
  FUZZ_CHECK(PositionIsConsistent());
  FUZZ_CHECK(before.Same());
  FUZZ_CHECK(Pos.currentFrame == frame);
  fuzz::CheckOnlyFiles({"in.pgn", "out.game"});
  const int games = CheckGameFile(fuzz::ReadFile("out.game", Stored));
  FUZZ_CHECK(games == counter);

  // The plain scan in place of the stored-game index: the same games, byte for byte, also when
  // the file is converted a second time onto what the first run stored.
  UseGameIndex = false;
  int plain = 0;
  PgnToGame("in.pgn", "plain.game", plain);
  FUZZ_CHECK(plain == counter && fuzz::ReadFile("plain.game", Other) == Stored);
  PgnToGame("in.pgn", "plain.game", plain);
  UseGameIndex = true;
  PgnToGame("in.pgn", "out.game", counter);
  FUZZ_CHECK(plain == counter && fuzz::ReadFile("plain.game", Other) == fuzz::ReadFile("out.game", Stored));
  FUZZ_CHECK(before.Same());
  FUZZ_CHECK(Pos.currentFrame == frame);
  std::remove("plain.game");

  // Stored holds out.game's bytes from here on.
  if (games > 0) {
    GameToPgn("out.game", "back.pgn");
    int again = 0;
    PgnToGame("back.pgn", "again.game", again);
    FUZZ_CHECK(before.Same());
    FUZZ_CHECK(Pos.currentFrame == frame);
    fuzz::CheckOnlyFiles({"in.pgn", "out.game", "back.pgn", "again.game"});
    FUZZ_CHECK(again == games);
    FUZZ_CHECK(fuzz::ReadFile("again.game", Other) == Stored);
  }
  fuzz::RemoveFiles();
  return 0;
}
