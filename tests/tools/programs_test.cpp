// Real PGN saved by xboard (engine games between two fairymax players), the quillo-games
// program, and the conversion commands of the engine's command loop.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "frontend/engine_process.h"
#include "tools/games_support.h"

namespace {

// The SAN tokens of a PGN text, found independently of the reader: tag lines, comments and
// move numbers are removed with regular expressions, then the result.
std::vector<std::vector<std::string>> SanTokensOf(const std::string& pgn) {
  std::vector<std::vector<std::string>> games;
  std::istringstream lines(pgn);
  std::string moveText;
  const auto flush = [&] {
    std::string text = std::regex_replace(moveText, std::regex(R"(\{[^}]*\})"), " ");
    text = std::regex_replace(text, std::regex(R"(\d+\.+)"), " ");
    std::istringstream words(text);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) {
      if (word != "1-0" && word != "0-1" && word != "1/2-1/2" && word != "*") tokens.push_back(word);
    }
    if (!tokens.empty()) games.push_back(tokens);
    moveText.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') {
      flush();
    } else {
      moveText += line + "\n";
    }
  }
  flush();
  return games;
}

// Games saved by xboard: fairymax against itself (xboard_games.pgn), and Quillo against
// fairymax from scripts/match (match_games.pgn).
class RealGames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { SetUpInitialPosition(); }
  ScratchDir dir_;
};

TEST_P(RealGames, ConvertWithoutWarningAndRoundTrip) {
  const std::string fixture = (FixtureDir() / GetParam()).string();
  const std::string text = ReadFileBytes(fixture);
  const auto expected = SanTokensOf(text);
  ASSERT_EQ(expected.size(), 10u);

  int counter = 0;
  EXPECT_EQ(CapturedOutput([&] { PgnToGame(fixture.c_str(), (dir_ / "a.game").c_str(), counter); }),
            "converted: 10 games. (skipped: 0)\nfile: " + fixture + " \t\tfinished\n");
  EXPECT_EQ(counter, 10);

  // Each stored game, replayed and written by the test's SAN writer, gives the file's tokens.
  FILE* file = std::fopen((dir_ / "a.game").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  GameRecord record{};
  static PlyFrame frames[MaxGamePlies];
  for (const auto& tokens : expected) {
    ASSERT_TRUE(ReadGameRecord(record, file));
    ASSERT_EQ(GamePlies(record), static_cast<int>(tokens.size()));
    for (int i = 0; i < GamePlies(record); ++i) {
      EXPECT_EQ(WriteSan(record.gameMoves[i]), tokens[i]) << "ply " << i + 1;
      SaveForMake(&frames[i]);
      MakeMove(record.gameMoves[i], &frames[i]);
    }
    for (int i = GamePlies(record) - 1; i >= 0; --i) UnmakeMove(record.gameMoves[i], &frames[i]);
  }
  EXPECT_FALSE(ReadGameRecord(record, file));
  std::fclose(file);

  EXPECT_EQ(CapturedOutput([&] { GameToPgn((dir_ / "a.game").c_str(), (dir_ / "b.pgn").c_str()); }),
            "OK\nconverted: 10 games.\n");
  counter = 0;
  const std::string out =
      CapturedOutput([&] { PgnToGame((dir_ / "b.pgn").c_str(), (dir_ / "b.game").c_str(), counter); });
  EXPECT_EQ(out, "converted: 10 games. (skipped: 0)\nfile: " + (dir_ / "b.pgn") + " \t\tfinished\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "a.game"), ReadFileBytes(dir_ / "b.game"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealGames, testing::Values("xboard_games.pgn", "match_games.pgn"));

// Runs quillo-games in dir with the arguments; returns its exit status and standard output.
std::pair<int, std::string> RunGames(const ScratchDir& dir, const std::string& arguments) {
  const std::string command =
      "cd '" + dir.Path().string() + "' && " + QUILLO_GAMES_PATH + " " + arguments + " > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(dir.Path() / "stdout.txt")};
}

TEST(QuilloGames, RunsTheConversionsAndRejectsBadUsage) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.pgn", "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n");
  EXPECT_EQ(RunGames(dir, "pgn2game in.pgn g.game"),
            std::make_pair(0, std::string("converted: 1 games. (skipped: 0)\nfile: in.pgn \t\tfinished\n")));
  EXPECT_EQ(RunGames(dir, "game2pgn g.game out.pgn"), std::make_pair(0, std::string("OK\nconverted: 1 games.\n")));
  EXPECT_EQ(ReadFileBytes(dir.Path() / "out.pgn"), "[Result \"1-0\"]\n1. e2e4 e7e5 2. g1f3 1-0\n");
  EXPECT_EQ(RunGames(dir, "game2pos g.game g.pos"), std::make_pair(0, std::string("OK\nconverted: 1 games.\n")));
  WriteFileBytes(dir / "list.txt", "in.pgn\nout.pgn");
  EXPECT_EQ(RunGames(dir, "pgnlist2game list.txt h.game"),
            std::make_pair(0, std::string("converted: 1 games. (skipped: 0)\nfile: in.pgn \t\tfinished\n"
                                          "Warning: game 1 (skipped) file: out.pgn\n"
                                          "converted: 0 games. (skipped: 1)\nfile: out.pgn \t\tfinished\n"
                                          "\nCONVERTED GAMES: 1\n")));
  // An error is reported by the messages; the command still ran.
  EXPECT_EQ(RunGames(dir, "game2pgn missing.game x.pgn"),
            std::make_pair(0, std::string("Cannot open GAME input file: 'missing.game'\n")));
  EXPECT_EQ(RunGames(dir, "").first, 2);
  EXPECT_EQ(RunGames(dir, "pgn2game in.pgn").first, 2);
  EXPECT_EQ(RunGames(dir, "pgn2pos in.pgn x").first, 2);
  EXPECT_EQ(RunGames(dir, "game2pgn a b c").first, 2);
}

// One PGN file for each construct of real files that used to end a conversion or lose games:
// a good game before and after it, so that the file converts to its end with both stored.
struct ConstructFile {
  const char* name;  // the file name
  std::string text;
  int skipped;  // games skipped (the middle one, when it is not read)
};

std::vector<ConstructFile> ConstructFiles() {
  const std::string before = "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n";
  const std::string after = "[Event \"b\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 e6 0-1\n\n";
  const auto file = [&](const char* name, const std::string& middle, int skipped) {
    return ConstructFile{name, before + middle + after, skipped};
  };
  return {
      file("nested.pgn", "[Result \"1/2-1/2\"]\n1. e4 e5 2. Nf3 (2. f4 (2. Nc3 Nf6) exf4 3. Nf3) 2... Nc6 1/2-1/2\n\n",
           0),
      file("bracketcomment.pgn",
           "[Result \"1/2-1/2\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. a3 {a ) b} a6) 4. Ba4 "
           "1/2-1/2\n\n",
           0),
      // Ke2 reads as a king move that the initial position does not allow.
      file("setup.pgn",
           "[Event \"edited\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]\n[Result \"1-0\"]\n\n"
           "1. Ke2 Kd7 1-0\n\n",
           1),
      // The game is skipped from its "*" on, where the comment begins.
      file("clock.pgn", "[Result \"*\"]\n1. e4 e5 * {adjourned\n[%clk 0:05:00]\n}\n\n", 1),
      file("semicolon.pgn", "[Result \"1-0\"]\n1. e4 ; the king's pawn\ne5 2. Nf3 1-0\n\n", 0),
      file("escape.pgn", "% saved by hand\n[Result \"1-0\"]\n1. e4 e5\n% ( {\n2. Nc3 1-0\n\n% end\n", 0),
  };
}

// Each construct through quillo-games: both good games and the middle one (unless skipped)
// are stored, the file is finished, and the exit status is 0.
TEST(QuilloGames, RealFileConstructsConvertToTheEnd) {
  for (const ConstructFile& construct : ConstructFiles()) {
    SCOPED_TRACE(construct.name);
    ScratchDir dir;
    WriteFileBytes(dir / construct.name, construct.text);
    const int converted = 3 - construct.skipped;
    std::string expected =
        construct.skipped ? "Warning: game 2 (skipped) file: " + std::string(construct.name) + "\n" : "";
    expected += "converted: " + std::to_string(converted) + " games. (skipped: " + std::to_string(construct.skipped) +
                ")\nfile: " + construct.name + " \t\tfinished\n";
    EXPECT_EQ(RunGames(dir, std::string("pgn2game ") + construct.name + " g.game"), std::make_pair(0, expected));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "g.game").size() % 2, 0u);
    // The first and the last stored game are the two good ones.
    const std::string bytes = ReadFileBytes(dir.Path() / "g.game");
    ASSERT_GE(bytes.size(), 2u * (7 + 5));
    EXPECT_EQ(bytes.substr(0, 2), WordsToBytes({0x8006}));
    EXPECT_EQ(bytes.substr(bytes.size() - 10, 2), WordsToBytes({0x4004}));
  }
}

// quillo-games exits with 1 when the conversion of any file of the run ended with an "ERROR:"
// line, with 0 when every file finished (skipped games are no error).
TEST(QuilloGames, ExitStatusTellsAnErrorFromAFinishedFile) {
  ScratchDir dir;
  WriteFileBytes(dir / "good.pgn", "[Result \"1-0\"]\n1. e4 e5 1-0\n[Result \"*\"]\n1. d4 *\n");
  WriteFileBytes(dir / "illegal.pgn", "[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n");
  WriteFileBytes(dir / "unfinished.pgn", "[Result \"*\"]\n1. d4 *\n");
  WriteFileBytes(dir / "damaged.game", WordsToBytes({0x0001, 0x0334}));
  WriteFileBytes(dir / "cut.game", WordsToBytes({0x8005, 0x0334}));
  WriteFileBytes(dir / "list.txt", "good.pgn\nillegal.pgn\ngood.pgn\n");
  WriteFileBytes(dir / "goodlist.txt", "good.pgn\n");
  const struct {
    const char* arguments;
    int status;
  } cases[] = {
      {"pgn2game good.pgn a.game", 0},
      {"pgn2game good.pgn a.game", 0},  // all skipped the second time
      {"pgn2game illegal.pgn b.game", 1},
      {"pgn2game good.pgn damaged.game", 1},
      {"pgn2game unfinished.pgn damaged.game", 0},  // no game is checked against the damaged file
      {"pgn2game good.pgn cut.game", 1},
      {"pgnlist2game list.txt c.game", 1},
      {"pgnlist2game goodlist.txt d.game", 0},
      {"game2pgn a.game a.pgn", 0},
      {"game2pgn damaged.game x.pgn", 1},
      {"game2pos a.game a.pos", 0},
      {"game2pos damaged.game x.pos", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto [status, output] = RunGames(dir, c.arguments);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output.find("ERROR: ") != std::string::npos, c.status == 1) << output;
  }
}

// pgn-extract, the independent PGN reader the hard file is checked against; empty when it is
// not installed (Debian puts it in /usr/games).
std::string PgnExtractPath() {
  for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// The text with every ";" comment (outside "{ }" comments) written as a "{ }" comment: the
// pgn-extract of Debian's package does not read ";" comments.
std::string BraceSemicolonComments(const std::string& text) {
  std::string out;
  bool inBraces = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inBraces && c == ';') {
      const size_t end = std::min(text.find('\n', i), text.size());
      std::string comment = text.substr(i + 1, end - i - 1);
      comment.erase(std::remove(comment.begin(), comment.end(), '}'), comment.end());
      out += "{" + comment + "}";
      i = end - 1;
      continue;
    }
    if (c == '{') inBraces = true;
    if (c == '}') inBraces = false;
    out += c;
  }
  return out;
}

// pgn-extract's position list of a PGN file: per game, each position as the first four EPD
// fields, and the game's result.
struct OracleGame {
  std::vector<std::string> positions;
  std::string result;
};

std::vector<OracleGame> PgnExtractPositions(const std::string& pgnExtract, const ScratchDir& dir,
                                            const std::string& pgn) {
  const std::string command =
      pgnExtract + " -s -Wepd '" + pgn + "' > '" + (dir / "oracle.epd") + "' 2> '" + (dir / "oracle.err") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<OracleGame> games(1);
  std::istringstream lines(ReadFileBytes(dir.Path() / "oracle.epd"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      if (!games.back().positions.empty()) games.emplace_back();
      continue;
    }
    // "<placement> <side> <castling> <en passant> c0 ...; c1 <result>;"
    games.back().positions.push_back(line.substr(0, line.find(" c0 ")));
    const size_t result = line.find("c1 ");
    if (result != std::string::npos) games.back().result = line.substr(result + 3, line.find(';', result) - result - 3);
  }
  if (games.back().positions.empty()) games.pop_back();
  return games;
}

// A hard file of our own: the real games of both fixtures decorated with every construct real
// files hold (nested variations, brackets in comments, clock lines in comments, ";" comments,
// escape lines, set-up games, unfinished games) between and inside good games. Every game from
// the initial position with a result is stored, no "ERROR" ends the file, and the stored games
// written back by game2pgn are, position by position, the games pgn-extract reads from it.
TEST(HardFile, StoredGamesAreTheGamesPgnExtractReads) {
  ScratchDir dir;
  const std::string fixture = (FixtureDir() / "hard_games.pgn").string();
  WriteFileBytes(dir / "hard.pgn", ReadFileBytes(fixture));
  // Games 3 and 9 are unfinished ("*"), games 5 and 17 start from set-up positions; game 12
  // names the initial position in its FEN tag and is stored.
  EXPECT_EQ(RunGames(dir, "pgn2game hard.pgn hard.game"),
            std::make_pair(0, std::string("Warning: game 3 (skipped) file: hard.pgn\n"
                                          "Warning: game 5 (skipped) file: hard.pgn\n"
                                          "Warning: game 9 (skipped) file: hard.pgn\n"
                                          "Warning: game 17 (skipped) file: hard.pgn\n"
                                          "converted: 21 games. (skipped: 4)\nfile: hard.pgn \t\tfinished\n")));
  EXPECT_EQ(RunGames(dir, "game2pgn hard.game back.pgn"), std::make_pair(0, std::string("OK\nconverted: 21 games.\n")));

  const std::string pgnExtract = PgnExtractPath();
  if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  WriteFileBytes(dir / "oracle.pgn", BraceSemicolonComments(ReadFileBytes(fixture)));
  const std::vector<OracleGame> all = PgnExtractPositions(pgnExtract, dir, dir / "oracle.pgn");
  ASSERT_EQ(all.size(), 25u);
  // The games the file holds from the initial position, finished and with moves.
  std::vector<OracleGame> expected;
  for (const OracleGame& game : all) {
    if (game.positions[0] == InitialFen && game.result != "*" && game.positions.size() > 1) expected.push_back(game);
  }
  ASSERT_EQ(expected.size(), 21u);
  const std::vector<OracleGame> stored = PgnExtractPositions(pgnExtract, dir, dir / "back.pgn");
  ASSERT_EQ(stored.size(), expected.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].positions, expected[i].positions) << "stored game " << i + 1;
    EXPECT_EQ(stored[i].result, expected[i].result) << "stored game " << i + 1;
  }
}

// The command loop runs each conversion with its two file names and goes on reading commands
// after any of them fails.
TEST(ConversionCommands, RunFromTheCommandLoop) {
  EngineSandbox sandbox;
  WriteFileBytes(sandbox.Dir() / "in.pgn",
                 "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n");
  WriteFileBytes(sandbox.Dir() / "list.txt", "in.pgn\nnone.pgn\n");
  const EngineRun run = sandbox.Run(
      "xboard\npgn2game in.pgn g.game\npgnlist2game list.txt g.game\ngame2pgn g.game out.pgn\n"
      "game2pos g.game g.pos\ngame2pos none.game x.pos\nquit\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("move: Ke3, plyNo:3\nconverted: 1 games. (skipped: 0)\nERROR: MOVE NOT LEGAL 1 file: in.pgn\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Warning: game 1 (skipped) file: in.pgn\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot open PGN input file: 'none.pgn'\nCannot open PGN input file: ''\n\nCONVERTED GAMES: 0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("OK\nconverted: 1 games.\nOK\nconverted: 1 games.\nCannot open GAME input file: 'none.game'\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFileBytes(sandbox.Dir() / "out.pgn"), "[Result \"1-0\"]\n1. e2e4 e7e5 2. g1f3 1-0\n");
  const std::string positions = ReadFileBytes(sandbox.Dir() / "g.pos");
  EXPECT_EQ(std::count(positions.begin(), positions.end(), '\n'), 3);
  EXPECT_NE(std::find(run.log.begin(), run.log.end(), "::cmd:: game2pos"), run.log.end());
}

// The same constructs through the command loop: each file finishes, and the engine reads its
// next command.
TEST(ConversionCommands, RealFileConstructsConvertToTheEnd) {
  EngineSandbox sandbox;
  std::string input = "xboard\n";
  for (const ConstructFile& construct : ConstructFiles()) {
    WriteFileBytes(sandbox.Dir() / construct.name, construct.text);
    input += std::string("pgn2game ") + construct.name + " g.game\n";
  }
  const EngineRun run = sandbox.Run(input + "game2pgn g.game out.pgn\nquit\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
  for (const ConstructFile& construct : ConstructFiles()) {
    EXPECT_NE(run.output.find(std::string("file: ") + construct.name + " \t\tfinished\n"), std::string::npos)
        << construct.name;
  }
  // The first file stores its three games; the others add only the games not stored yet.
  EXPECT_NE(run.output.find("converted: 3 games. (skipped: 0)\nfile: nested.pgn"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("OK\nconverted: 6 games.\n"), std::string::npos) << run.output;
  EXPECT_NE(std::find(run.log.begin(), run.log.end(),
                      "-M: PGN game skipped: it starts from a set-up position (FEN or SetUp tag)"),
            run.log.end());
}

}  // namespace
