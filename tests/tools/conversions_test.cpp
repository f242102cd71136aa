// The GameFile and the four conversions on files: messages, stored bytes, round trips, the
// faults of damaged files, and the stored-game index.
#include <algorithm>
#include <cinttypes>

#include "book/setup.h"
#include "notation/notation.h"
#include "tools/games_support.h"

namespace {

// Three quiet moves built once and reused wherever expected GameFile bytes are assembled by hand
// rather than through a PGN conversion.
constexpr Move E2E4 = BuildMove(E2, E4, Quiet), E7E5 = BuildMove(E7, E5, Quiet), G1F3 = BuildMove(G1, F3, Quiet);

// Each test starts from the initial position set up with the tools' frame bookkeeping. It keeps a
// copy, so every test can check that a conversion, successful or failed, leaves the global
// position exactly as it found it.
class Conversions : public testing::Test {
 protected:
  void SetUp() override {
    SetUpInitialPosition();
    // Pos is copied here, after setup, so later comparisons see the position before any conversion
    // ran.
    initial_ = Pos;
  }
  void ExpectInitialPosition() const {
    EXPECT_TRUE(SamePosition(Pos, initial_));
    // Besides matching the saved copy, the position must still pass its own consistency check; a
    // partly unmade game could fail either check.
    EXPECT_TRUE(PositionIsConsistent());
  }
  // PgnToGame takes its game counter by reference, so when a test passes no counter the call adds
  // to a throwaway local instead. The returned string is everything the conversion printed.
  std::string PgnToGameOutput(const std::string& pgn, const std::string& game, int* counter = nullptr) {
    int local = 0;
    return CapturedOutput([&] { PgnToGame(pgn.c_str(), game.c_str(), counter ? *counter : local); });
  }
  // Every file a test writes lives in this directory, which is removed when the fixture is
  // destroyed.
  ScratchDir dir_;
  Position initial_;
};

// Three finished games from the initial position with different results. ThreeGamesBytes is their
// stored form in the same order.
const char* const ThreeGames =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 e6 0-1\n\n"
    "[Event \"c\"]\n[Result \"1/2-1/2\"]\n\n1. Nf3 1/2-1/2\n";

// Each game is a header word (result bits ORed with the ply count) followed by one word per move.
// For example, the first game is 1 + 3 words, that is 8 bytes, and the whole file is 8 + 10 + 4 =
// 22 bytes.
std::string ThreeGamesBytes() {
  return WordsToBytes(GameWords(ResultWhiteWins, {E2E4, E7E5, G1F3})) +
         WordsToBytes(GameWords(ResultBlackWins, {BuildMove(D2, D4, Quiet), BuildMove(D7, D5, Quiet),
                                                  BuildMove(C2, C4, Quiet), BuildMove(E7, E6, Quiet)})) +
         WordsToBytes(GameWords(ResultDraw, {G1F3}));
}

TEST_F(Conversions, PgnToGameStoresEachGameOnce) {
  WriteFileBytes(dir_ / "in.pgn", ThreeGames);
  // The counter does not start at zero, to show that PgnToGame adds to it rather than overwriting
  // it: 5 + 3 games gives 8.
  int counter = 5;
  EXPECT_EQ(PgnToGameOutput(dir_ / "in.pgn", dir_ / "out.game", &counter),
            "converted: 3 games. (skipped: 0)\nfile: " + (dir_ / "in.pgn") + " \t\tfinished\n");
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(ReadFileBytes(dir_ / "out.game"), ThreeGamesBytes());
  ExpectInitialPosition();

  // The second run finds every game stored.
  const std::string name = dir_ / "in.pgn";
  // The second run finds every game already in the file. It warns once per game, stores nothing
  // and leaves the bytes unchanged.
  EXPECT_EQ(PgnToGameOutput(name, dir_ / "out.game"),
            "Warning: game 1 (skipped) file: " + name + "\nWarning: game 2 (skipped) file: " + name +
                "\nWarning: game 3 (skipped) file: " + name + "\nconverted: 0 games. (skipped: 3)\nfile: " + name +
                " \t\tfinished\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "out.game"), ThreeGamesBytes());
}

// The result bits belong to the stored game's identity. The 1-0 and 0-1 games with the same moves
// are both kept, and only the third game, a repeat of the first, is skipped.
TEST_F(Conversions, SameMovesWithAnotherResultAreAnotherGame) {
  WriteFileBytes(dir_ / "in.pgn",
                 "[Result \"1-0\"]\n1. e4 e5 1-0\n[Result \"0-1\"]\n1. e4 e5 0-1\n[Result \"1-0\"]\n1. e4 e5 1-0\n");
  const std::string out = PgnToGameOutput(dir_ / "in.pgn", dir_ / "out.game");
  EXPECT_NE(out.find("Warning: game 3 (skipped)"), std::string::npos);
  EXPECT_NE(out.find("converted: 2 games. (skipped: 1)"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_ / "out.game"), WordsToBytes(GameWords(ResultWhiteWins, {E2E4, E7E5})) +
                                                  WordsToBytes(GameWords(ResultBlackWins, {E2E4, E7E5})));
}

TEST_F(Conversions, ErrorEndsTheFileAndKeepsTheGamesBefore) {
  // The illegal king move sits between two copies of ThreeGames, so the test shows that nothing
  // after the error is read.
  WriteFileBytes(dir_ / "in.pgn", std::string(ThreeGames) + "[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n" + ThreeGames);
  const std::string out = PgnToGameOutput(dir_ / "in.pgn", dir_ / "out.game");
  // The message order is the move and ply that failed, then the counts for games before it, then
  // the error line. The second copy of the three games is never stored.
  EXPECT_NE(out.find("move: Ke3, plyNo:3\nconverted: 3 games. (skipped: 0)\nERROR: MOVE NOT LEGAL 1 file: " +
                     (dir_ / "in.pgn") + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFileBytes(dir_ / "out.game"), ThreeGamesBytes());
  ExpectInitialPosition();
}

// Each conversion reports a missing input file and an output path that cannot be created, here a
// directory, by naming the path in quotes.
TEST_F(Conversions, OpenFailures) {
  const std::string missing = dir_ / "missing";
  const std::string inDir = dir_ / "sub";
  std::filesystem::create_directory(inDir);
  WriteFileBytes(dir_ / "in.pgn", ThreeGames);
  WriteFileBytes(dir_ / "g.game", ThreeGamesBytes());
  int counter = 0;
  EXPECT_EQ(CapturedOutput([&] { PgnToGame(missing.c_str(), "x.game", counter); }),
            "Cannot open PGN input file: '" + missing + "'\n");
  EXPECT_EQ(CapturedOutput([&] { PgnToGame((dir_ / "in.pgn").c_str(), inDir.c_str(), counter); }),
            "Cannot create GAME output file: '" + inDir + "'\n");
  EXPECT_EQ(CapturedOutput([&] { PgnListToGame(missing.c_str(), "x.game"); }),
            "Cannot open PGN input file: '" + missing + "'\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPgn(missing.c_str(), "x.pgn"); }),
            "Cannot open GAME input file: '" + missing + "'\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPgn((dir_ / "g.game").c_str(), inDir.c_str()); }),
            "Cannot create PGN output file: '" + inDir + "'\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPositions(missing.c_str(), "x.pos"); }),
            "Cannot open GAME input file: '" + missing + "'\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPositions((dir_ / "g.game").c_str(), inDir.c_str()); }),
            "Cannot create DB output file: '" + inDir + "'\n");
}

// game2pgn appends to an existing file, keeping "kept". Each game is written with only a Result
// tag and coordinate moves, two lines per game.
TEST_F(Conversions, GameToPgnWritesCoordinateMovesAndAppends) {
  WriteFileBytes(dir_ / "g.game", ThreeGamesBytes());
  WriteFileBytes(dir_ / "out.pgn", "kept\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPgn((dir_ / "g.game").c_str(), (dir_ / "out.pgn").c_str()); }),
            "OK\nconverted: 3 games.\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "out.pgn"),
            "kept\n[Result \"1-0\"]\n1. e2e4 e7e5 2. g1f3 1-0\n[Result \"0-1\"]\n1. d2d4 d7d5 2. c2c4 e7e6 0-1\n"
            "[Result \"1/2-1/2\"]\n1. g1f3 1/2-1/2\n");
}

// Each damaged file starts with the three good games. Both game2pgn and game2pos must convert
// those three and then stop with the message given for the damage, if any.
TEST_F(Conversions, DamagedGameFiles) {
  const std::string good = ThreeGamesBytes();
  // The name labels each failure through SCOPED_TRACE, the bytes are written as the GameFile, and
  // the output is the exact text expected from both conversions.
  struct Case {
    const char* name;
    std::string bytes;
    const char* output;
  } cases[] = {
      {"cut-short last game", good + WordsToBytes({0x8005, 0x0334}), "OK\nconverted: 3 games.\n"},
      {"odd byte at the end", good + "\x01", "OK\nconverted: 3 games.\n"},
      {"result bits 00", good + WordsToBytes({0x0001, E2E4}) + good, "ERROR: WRONG RESULT\nconverted: 3 games.\n"},
      {"more plies than a game holds", good + WordsToBytes({0xBFFF, E2E4}) + std::string(40000, '\0'),
       "ERROR: GAME TOO LONG\nconverted: 3 games.\n"},
      {"1024 plies", good + WordsToBytes(GameWords(ResultDraw, std::vector<Move>(1024, E2E4))),
       "ERROR: GAME TOO LONG\nconverted: 3 games.\n"},
  };
  // Each case reuses one file name. out.pgn is removed first because game2pgn appends, and the
  // line count below must see only this case's output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir_ / "g.game", c.bytes);
    std::filesystem::remove(dir_ / "out.pgn");
    EXPECT_EQ(CapturedOutput([&] { GameToPgn((dir_ / "g.game").c_str(), (dir_ / "out.pgn").c_str()); }), c.output);
    const std::string pgn = ReadFileBytes(dir_ / "out.pgn");
    // Six line feeds means the two lines of each of the three good games and nothing of the
    // damaged tail.
    EXPECT_EQ(std::count(pgn.begin(), pgn.end(), '\n'), 6);
    EXPECT_EQ(CapturedOutput([&] { GameToPositions((dir_ / "g.game").c_str(), (dir_ / "out.pos").c_str()); }),
              c.output);
    ExpectInitialPosition();
  }
}

// A cut-short GameFile is left alone: games appended after the fragment would read back as
// garbage.
TEST_F(Conversions, CutShortGameFileIsNotAppendedTo) {
  // The header promises more moves than the single word that follows it, so the file ends partway
  // through a game.
  const std::string damaged = ThreeGamesBytes() + WordsToBytes({0x8005, 0x0334});
  WriteFileBytes(dir_ / "g.game", damaged);
  WriteFileBytes(dir_ / "in.pgn", "[Result \"1-0\"]\n1. d4 1-0\n");
  // pgn2game checks the GameFile before storing anything. It refuses to append, counts no games,
  // and leaves the file byte-for-byte unchanged.
  EXPECT_EQ(
      PgnToGameOutput(dir_ / "in.pgn", dir_ / "g.game"),
      "converted: 0 games. (skipped: 0)\nERROR: GAME FILE ENDS IN A CUT-SHORT GAME file: " + (dir_ / "in.pgn") + "\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "g.game"), damaged);
  // A stored game with result bits 00 ends the conversion the same way.
  WriteFileBytes(dir_ / "g.game", WordsToBytes({0x0001, E2E4}));
  EXPECT_EQ(PgnToGameOutput(dir_ / "in.pgn", dir_ / "g.game"),
            "converted: 0 games. (skipped: 0)\nERROR: WRONG RESULT file: " + (dir_ / "in.pgn") + "\n");
}

// Each line of the position list holds a ply number, a result letter, a four-field FEN, the move
// played from it, and the position's key as a signed 64-bit decimal. The list is appended to the
// existing file.
TEST_F(Conversions, PositionListLines) {
  WriteFileBytes(dir_ / "g.game", ThreeGamesBytes());
  WriteFileBytes(dir_ / "g.pos", "kept\n");
  EXPECT_EQ(CapturedOutput([&] { GameToPositions((dir_ / "g.game").c_str(), (dir_ / "g.pos").c_str()); }),
            "OK\nconverted: 3 games.\n");
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> all;
    std::istringstream in(ReadFileBytes(dir_ / "g.pos"));
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }();
  // One line is the kept text, then one line per ply: 3, 4 and 1 plies for the three games.
  ASSERT_EQ(lines.size(), 1u + 3 + 4 + 1);
  EXPECT_EQ(lines[0], "kept");
  // The initial position's key, computed independently through setup.
  const std::string initialKey = std::to_string(static_cast<int64_t>(initial_.hashKey));
  EXPECT_EQ(lines[1], "1\tW\t" + std::string(InitialFen) + "\te2e4\t" + initialKey);
  EXPECT_EQ(lines[4], "1\tB\t" + std::string(InitialFen) + "\td2d4\t" + initialKey);
  EXPECT_EQ(lines[8], "1\tD\t" + std::string(InitialFen) + "\tg1f3\t" + initialKey);
  // Every line: its FEN set up afresh gives the key written beside it.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream in(lines[i]);
    // Fields are tab-separated, so a FEN containing spaces stays one field.
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u) << lines[i];
    ASSERT_TRUE(SetupPosition(fields[2].c_str(), false));
    // Lines whose FEN has an en-passant square are skipped here. The one after e2e4 is checked by
    // the explicit key formula below instead.
    if (Pos.epSquare == 0) {
      EXPECT_EQ(std::to_string(static_cast<int64_t>(Pos.hashKey)), fields[4]) << lines[i];
    }
  }
  // The key after e2e4 is the initial key XORed with three table entries, indexed [1][E2], [1][E4]
  // and [0][E3].
  EXPECT_EQ(lines[2], "2\tW\trnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3\te7e5\t" +
                          std::to_string(static_cast<int64_t>(initial_.hashKey ^ ZobristKeys[1][E2] ^
                                                              ZobristKeys[1][E4] ^ ZobristKeys[0][E3])));
}

// Stored moves are made only when legal in the position reached: a damaged game ends the
// conversion after the games before it, with none of its own lines written.
TEST_F(Conversions, GameToPositionsRefusesIllegalStoredMoves) {
  // After Bb5 and d6, the black knight on c6 stands between the bishop and the king on e8. Once
  // White castles, Nd4 is illegal for Black.
  const std::vector<Move> pinned = {E2E4,
                                    E7E5,
                                    G1F3,
                                    BuildMove(B8, C6, Quiet),
                                    BuildMove(F1, B5, Quiet),
                                    BuildMove(D7, D6, Quiet),
                                    MoveCastleWhiteShort,
                                    BuildMove(C6, D4, Quiet)};
  const struct Case {
    const char* name;
    std::vector<Move> moves;
  } cases[] = {
      {"no such piece move", {E2E4, BuildMove(E2, E4, Quiet)}},
      {"pawn three squares", {BuildMove(E2, E5, Quiet)}},
      {"pinned knight", pinned},
      {"result code as a move", {E2E4, MoveMate}},
      {"castling through pieces", {MoveCastleWhiteShort}},
  };
  // Every case is framed by a good two-ply game before it and the three good games after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir_ / "g.game", WordsToBytes(GameWords(ResultWhiteWins, {E2E4, E7E5})) +
                                        WordsToBytes(GameWords(ResultWhiteWins, c.moves)) + ThreeGamesBytes());
    std::filesystem::remove(dir_ / "g.pos");
    // Only the first good game is converted. The illegal game writes none of its lines, and the
    // games after it are never read.
    EXPECT_EQ(CapturedOutput([&] { GameToPositions((dir_ / "g.game").c_str(), (dir_ / "g.pos").c_str()); }),
              "ERROR: MOVE NOT LEGAL\nconverted: 1 games.\n");
    const std::string list = ReadFileBytes(dir_ / "g.pos");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2);
    ExpectInitialPosition();
    // The frame pointer is back at the first frame, so the moves made before the illegal one were
    // all unmade.
    EXPECT_EQ(Pos.currentFrame, &PlyFrames[0]);
  }
}

TEST_F(Conversions, GameToPgnThenPgnToGameGivesTheSameGames) {
  std::mt19937 rng(7);
  std::string pgn;
  // There are thirty games of up to 20 to 319 plies, fewer when mate or stalemate comes first,
  // plus one game of exactly MaxGamePlies.
  for (int i = 0; i < 30; ++i) pgn += PgnOf(PlayRandomTextGame(rng, 20 + static_cast<int>(rng() % 300)));
  pgn += PgnOf(PlayRandomTextGameOfLength(rng, MaxGamePlies));
  WriteFileBytes(dir_ / "a.pgn", pgn);
  PgnToGameOutput(dir_ / "a.pgn", dir_ / "a.game");
  CapturedOutput([&] { GameToPgn((dir_ / "a.game").c_str(), (dir_ / "b.pgn").c_str()); });
  // Converting the coordinate-move PGN written by game2pgn must store every game and give
  // byte-for-byte the same file as the SAN PGN.
  const std::string out = PgnToGameOutput(dir_ / "b.pgn", dir_ / "b.game");
  EXPECT_NE(out.find("converted: 31 games. (skipped: 0)"), std::string::npos) << out;
  EXPECT_EQ(ReadFileBytes(dir_ / "a.game"), ReadFileBytes(dir_ / "b.game"));
  ExpectInitialPosition();
}

// Positions of a 1023-ply game are made on the tools' frames: one line per ply.
TEST_F(Conversions, LongestGameGivesALineForEveryPly) {
  // With a fixed seed, the random game is the same on every run. PlayRandomTextGameOfLength
  // retries until no mate or stalemate cuts it short.
  std::mt19937 rng(1023);
  const TextGame game = PlayRandomTextGameOfLength(rng, MaxGamePlies);
  WriteFileBytes(dir_ / "g.game", WordsToBytes(GameWords(ResultDraw, game.moves)));
  EXPECT_EQ(CapturedOutput([&] { GameToPositions((dir_ / "g.game").c_str(), (dir_ / "g.pos").c_str()); }),
            "OK\nconverted: 1 games.\n");
  const std::string list = ReadFileBytes(dir_ / "g.pos");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), MaxGamePlies);
  // The last line is ply 1023, written with the draw letter.
  EXPECT_NE(list.rfind("\n1023\tD\t"), std::string::npos);
  ExpectInitialPosition();
}

TEST_F(Conversions, PgnListGoesOnAfterAFailedFile) {
  WriteFileBytes(dir_ / "a.pgn", "[Result \"1-0\"]\n1. e4 e5 1-0\n");
  // The second game's "2-0" result ends this file with a Result Error, after its first game has
  // been stored.
  WriteFileBytes(dir_ / "bad.pgn",
                 "[Result \"1-0\"]\n1. d4 1-0\n[Result \"2-0\"]\n1. c4 1-0\n[Result \"1-0\"]\n1. b4 1-0\n");
  WriteFileBytes(dir_ / "b.pgn", "[Result \"0-1\"]\n1. Nf3 0-1\n");
  // The 300-character name appears in the failure message cut to its first 254 characters.
  const std::string longName(300, 'n');
  WriteFileBytes(dir_ / "list.txt",
                 (dir_ / "a.pgn") + "\n" + (dir_ / "bad.pgn") + "\n" + longName + "\n" + (dir_ / "b.pgn") + "\r\n");
  const std::string out =
      CapturedOutput([&] { PgnListToGame((dir_ / "list.txt").c_str(), (dir_ / "g.game").c_str()); });
  EXPECT_NE(out.find("ERROR: Result Error 1 file: " + (dir_ / "bad.pgn") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot open PGN input file: '" + longName.substr(0, 254) + "'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("file: " + (dir_ / "b.pgn") + " \t\tfinished\n"), std::string::npos) << out;
  // The list ends with a line feed: an empty name follows its last one.
  EXPECT_NE(out.find("Cannot open PGN input file: ''\n\nCONVERTED GAMES: 3\n"), std::string::npos) << out;
}

// A PGN input that fails to read (here a directory) is an error, not a finished file.
TEST_F(Conversions, FailedPgnStreamIsAnError) {
  const std::string inDir = dir_ / "sub";
  std::filesystem::create_directory(inDir);
  // A directory opens as the input but cannot be read. The file ends with an error line instead of
  // "finished".
  EXPECT_EQ(PgnToGameOutput(inDir, dir_ / "g.game"),
            "converted: 0 games. (skipped: 0)\nERROR: CANNOT READ PGN INPUT file: " + inDir + "\n");
}

// The plain meaning of "stored": a game is appended when no game read from the file so far,
// nor one appended before it, is the same. A reference written from the definition.
std::string ReferenceConversion(const std::string& stored, const std::vector<std::vector<uint16_t>>& games) {
  std::string out = stored;
  std::vector<std::string> seen;
  // The stored file is split by each header's ply count into 2 × (1 + plies) bytes; a header with
  // 3 plies gives 8 bytes. The loop stops when fewer than 2 bytes remain.
  for (size_t at = 0; at + 2 <= stored.size();) {
    uint16_t header;
    // memcpy reads the word in host byte order, the same order WordsToBytes writes.
    std::memcpy(&header, stored.data() + at, 2);
    const size_t size = 2 * (1 + (header & PlyCountBits));
    seen.push_back(stored.substr(at, size));
    at += size;
  }
  // A game is appended only if its bytes match no stored game and no game appended before it in
  // this run.
  for (const auto& words : games) {
    const std::string bytes = WordsToBytes(words);
    if (std::find(seen.begin(), seen.end(), bytes) == seen.end()) {
      seen.push_back(bytes);
      out += bytes;
    }
  }
  return out;
}

TEST_F(Conversions, StoredGameIndexReadsEachStoredGameOnce) {
  std::mt19937 rng(42);
  std::vector<TextGame> games;
  // Games of 1 to 12 plies each: rng() % 12 gives 0 to 11, plus one.
  for (int i = 0; i < 300; ++i) games.push_back(PlayRandomTextGame(rng, 1 + static_cast<int>(rng() % 12)));
  // The first 150 games go into the file; then all 300 are converted, with short games that
  // repeat each other often and a few duplicates inside the PGN itself.
  std::string first, all;
  std::vector<std::vector<uint16_t>> words;
  for (int i = 0; i < 150; ++i) first += PgnOf(games[i]);
  for (int i = 0; i < 300; ++i) {
    // Every seventh game (i = 0, 7, 14, ...) appears twice in the PGN, so its words are listed
    // twice for the reference as well.
    all += PgnOf(games[i]) + (i % 7 == 0 ? PgnOf(games[i]) : "");
    words.push_back(GameWords(ResultBitsOfText(games[i].result), games[i].moves));
    if (i % 7 == 0) words.push_back(words.back());
  }
  WriteFileBytes(dir_ / "first.pgn", first);
  WriteFileBytes(dir_ / "all.pgn", all);
  PgnToGameOutput(dir_ / "first.pgn", dir_ / "g.game");
  const std::string stored = ReadFileBytes(dir_ / "g.game");
  // The difference in GameRecordsRead counts the records read during the second conversion alone.
  const uint64_t readsBefore = GameRecordsRead;
  PgnToGameOutput(dir_ / "all.pgn", dir_ / "g.game");
  // Opening the file reads its 150 stored games once. After that, a stored record is read back
  // only on a hash hit, so the bound stays well below the count of a full scan for every game.
  const uint64_t reads = GameRecordsRead - readsBefore;
  EXPECT_EQ(ReadFileBytes(dir_ / "g.game"), ReferenceConversion(stored, words));
  // Opening reads the stored games once; afterwards only hash hits are read back, about one
  // per duplicate game. The plain scan would read tens of thousands.
  EXPECT_LT(reads, 150u + 2 * words.size()) << reads;
}

// Without an index, IsGameStored scans from the stream's current position and puts the position
// back afterwards.
TEST_F(Conversions, IsGameStoredWithoutAnIndexScansTheFile) {
  WriteFileBytes(dir_ / "g.game", ThreeGamesBytes());
  FILE* file = std::fopen((dir_ / "g.game").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  GameRecord record{};
  // This header matches the second stored game: four plies with its result bits.
  record.gameHeader = 0x4004;
  const Move moves[] = {BuildMove(D2, D4, Quiet), BuildMove(D7, D5, Quiet), BuildMove(C2, C4, Quiet),
                        BuildMove(E7, E6, Quiet)};
  std::copy(std::begin(moves), std::end(moves), record.gameMoves);
  // The scan starts from offset 2, inside the first game, and the position must still be 2 after
  // each call.
  std::fseek(file, 2, SEEK_SET);
  EXPECT_TRUE(IsGameStored(record, file));
  EXPECT_EQ(std::ftell(file), 2);
  // The same moves with other result bits are not found.
  record.gameHeader = 0x8004;
  EXPECT_FALSE(IsGameStored(record, file));
  EXPECT_EQ(std::ftell(file), 2);
  std::fclose(file);
}

}  // namespace

namespace {

// The stored-game index changes only the speed: on damaged GameFiles and PGN files whose games
// reach the stored-game check early, late or never, "pgn2game" with the index prints the same
// messages and leaves the same bytes as with the plain scan of the whole file for every game.
class IndexAgainstPlainScan : public Conversions {
 protected:
  // UseGameIndex is global, so it is reset here even when an expectation fails inside Convert.
  void TearDown() override { UseGameIndex = true; }
  // Converts pgn into a GameFile that held stored; returns the messages and the file's bytes.
  std::pair<std::string, std::string> Convert(const std::string& pgn, const std::string& stored, bool index) {
    WriteFileBytes(dir_ / "in.pgn", pgn);
    WriteFileBytes(dir_ / "g.game", stored);
    // The flag chooses between the index and the plain scan for this one conversion only; the next
    // line sets it back.
    UseGameIndex = index;
    const std::string out = PgnToGameOutput(dir_ / "in.pgn", dir_ / "g.game");
    UseGameIndex = true;
    return {out, ReadFileBytes(dir_ / "g.game")};
  }
};

// Every damaged file is paired with every PGN. Each pair is converted twice, once per mode, from
// the same starting bytes.
TEST_F(IndexAgainstPlainScan, SameOutcomeOnDamagedFiles) {
  const std::string first = WordsToBytes(GameWords(ResultWhiteWins, {E2E4, E7E5, G1F3}));
  const std::string good = ThreeGamesBytes();
  const std::string wrongResult = WordsToBytes({0x0001, E2E4});
  const std::string tooLong = WordsToBytes({0xBFFF, E2E4});
  const std::string cutShort = WordsToBytes({0x8005, 0x0334});
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"clean", good},
      {"empty", ""},
      {"wrong result after a matching game", first + wrongResult + good},
      {"wrong result after all games", good + wrongResult},
      {"wrong result first", wrongResult + good},
      {"too long after a matching game", first + tooLong + std::string(100, '\0')},
      {"cut short at the end", good + cutShort},
      {"odd byte at the end", good + "\x01"},
  };
  // Of these PGN games, stored matches the first good game, fresh is not stored, and unfinished
  // and setUp are skipped before the stored-game check.
  const std::string stored = "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n";
  const std::string fresh = "[Result \"1-0\"]\n1. c4 1-0\n";
  const std::string unfinished = "[Result \"*\"]\n1. e4 *\n";
  const std::string setUp = "[FEN \"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\"]\n[Result \"1-0\"]\n1. Ra8+ 1-0\n";
  const struct {
    const char* name;
    std::string text;
  } pgns[] = {
      {"only unfinished games", unfinished + unfinished},
      {"no game", ""},
      {"a stored game", stored},
      {"a stored game twice, then a set-up game", stored + stored + setUp},
      {"a stored game, then a new one", stored + fresh},
      {"a new game, then a stored one", fresh + stored},
      {"a new game twice", fresh + unfinished + fresh},
  };
  for (const auto& file : files) {
    for (const auto& pgn : pgns) {
      SCOPED_TRACE(std::string(file.name) + " / " + pgn.name);
      // Convert rewrites both files before each run, so the indexed run does not see the plain
      // run's appends.
      const auto plain = Convert(pgn.text, file.bytes, false);
      const auto indexed = Convert(pgn.text, file.bytes, true);
      EXPECT_EQ(indexed.first, plain.first);
      EXPECT_EQ(indexed.second, plain.second);
      ExpectInitialPosition();
    }
  }
}

// The two cases the plain scan finishes: the check never reached, or reached only up to a
// matching game before the damage.
TEST_F(IndexAgainstPlainScan, DamageBeyondWhatTheScanReadsIsNoError) {
  // One good game, then a game with result bits 00, then a cut-short one.
  const std::string damaged = WordsToBytes(GameWords(ResultWhiteWins, {E2E4, E7E5, G1F3})) +
                              WordsToBytes({0x0001, E2E4}) + WordsToBytes({0x8005, 0x0334});
  const std::string name = dir_ / "in.pgn";
  for (const bool index : {false, true}) {
    SCOPED_TRACE(index);
    // An unfinished game is skipped before any check, so the damage is never reached.
    EXPECT_EQ(Convert("[Result \"*\"]\n1. e4 *\n", damaged, index).first,
              "Warning: game 1 (skipped) file: " + name + "\nconverted: 0 games. (skipped: 1)\nfile: " + name +
                  " \t\tfinished\n");
    // This game matches the first stored game, so the scan stops before the damage.
    EXPECT_EQ(Convert("[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n", damaged, index),
              std::make_pair("Warning: game 1 (skipped) file: " + name +
                                 "\nconverted: 0 games. (skipped: 1)\nfile: " + name + " \t\tfinished\n",
                             damaged));
    // A new game must be compared with the whole file, so the bad result bits end the conversion
    // and the file is left unchanged.
    EXPECT_EQ(Convert("[Result \"1-0\"]\n1. d4 1-0\n", damaged, index),
              std::make_pair("converted: 0 games. (skipped: 0)\nERROR: WRONG RESULT file: " + name + "\n", damaged));
  }
}

}  // namespace
