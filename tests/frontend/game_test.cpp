// Playing games through the real engine binary: moves in and out, result lines, pondering,
// illegal move words, take-backs and setup rejection. The positions the engine reaches are
// checked against the same moves made in this process.
#include "frontend/game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "book/setup.h"
#include "frontend/engine.h"
#include "frontend/engine_process.h"
#include "frontend/timecontrol.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

using Lines = std::vector<std::string>;

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

void ExpectCleanExit(const EngineRun& run) {
  EXPECT_TRUE(run.finished) << "the engine did not end";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
}

// The output after the handshake, without the notices of a missing opening book.
std::string Replies(const std::string& output) {
  std::string rest = output;
  if (rest.compare(0, std::string(HandshakeOutput).size(), HandshakeOutput) == 0) {
    rest.erase(0, std::string(HandshakeOutput).size());
  }
  const std::string book = "tellusererror BOOK ERROR!\n";
  for (size_t at; (at = rest.find(book)) != std::string::npos;) rest.erase(at, book.size());
  return rest;
}

// The "move ..." words of an output, in order.
Lines MovesPlayed(const std::string& output) {
  Lines moves;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind("move ", 0) == 0) moves.push_back(line.substr(5));
  }
  return moves;
}

// In this process: sets up text and plays the coordinate moves as game moves.
void PlayHere(const std::string& setup, const Lines& moves) {
  Pos.currentFrame = &PlyFrames[0];
  ASSERT_TRUE(SetupPosition(setup.c_str(), false)) << setup;
  for (const std::string& word : moves) {
    const Move move = ParseCoordinateMove(word.c_str());
    ASSERT_TRUE(IsLegalGameMove(move)) << word;
    ASSERT_TRUE(MakeGameMove(move)) << word;
  }
}

std::string FenHere() {
  char fen[96];
  WriteFen(fen);
  return fen;
}

std::string FenAfter(const std::string& setup, const Lines& moves) {
  PlayHere(setup, moves);
  return FenHere();
}

// The key line MakeGameMove logs for the current position of this process.
std::string KeyLineHere() {
  char text[40];
  std::snprintf(text, sizeof text, "%x %x", static_cast<unsigned>(Pos.hashKey >> 32),
                static_cast<unsigned>(Pos.hashKey));
  return text;
}

bool LegalAfter(const std::string& setup, const Lines& moves, const std::string& word) {
  PlayHere(setup, moves);
  return IsLegalGameMove(ParseCoordinateMove(word.c_str()));
}

// Index of the last log line that starts with text, or -1.
int LastLine(const Lines& log, const std::string& text) {
  for (int i = static_cast<int>(log.size()) - 1; i >= 0; --i) {
    if (log[i].compare(0, text.size(), text) == 0) return i;
  }
  return -1;
}

// The FEN of the first search started after the last "::cmd:: " line of word: the board the
// engine searched when that command ran.
std::string SearchFenAfter(const Lines& log, const std::string& word) {
  const int at = FindLine(log, "-FEN:\t", LastLine(log, "::cmd:: " + word));
  return at < 0 ? "" : log[at].substr(6);
}

// The last line of the form "<hex> <hex>" before the last "::cmd:: " line of word: the key
// after the last game move made before that command.
std::string KeyBefore(const Lines& log, const std::string& word) {
  std::string key;
  const int end = LastLine(log, "::cmd:: " + word);
  for (int i = 0; i < end; ++i) {
    const std::string& line = log[i];
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == line.size()) continue;
    if (line.find_first_not_of("0123456789abcdef ") != std::string::npos) continue;
    if (line.find(' ', blank + 1) != std::string::npos) continue;
    key = line;
  }
  return key;
}

// Reversible plies from setup (no capture, pawn move or castling), each reaching a new position
// in which the side to move has no capture and is not in check, so that the fifty-move count
// grows by one per ply and no repetition or forced capture comes up.
Lines QuietWalk(const std::string& setup, int plies) {
  PlayHere(setup, {});
  std::set<HashKey> seen{Pos.hashKey};
  Lines words;
  static ScoredMove scratch[MaxListMoves];
  static Move legal[MaxListMoves];
  static Move replies[MaxListMoves];
  PlyFrame frame{}, replyFrame{};
  while (static_cast<int>(words.size()) < plies) {
    const int count = GenerateLegalMoves(legal, scratch, &frame);
    Move chosen = 0;
    for (int i = 0; i < count && chosen == 0; ++i) {
      const Move move = legal[i];
      if (MoveKindOf(move) != Quiet || Pos.board[MoveFrom(move)] <= BlackPawn) continue;
      MakeMove(move, &frame);
      bool fits = seen.count(Pos.hashKey) == 0;
      if (fits) {
        const int replyCount = GenerateLegalMoves(replies, scratch + 0, &replyFrame);
        fits = replyCount > 0 && replyFrame.checkers == 0;
        for (int r = 0; r < replyCount && fits; ++r) fits = MoveKindOf(replies[r]) == Quiet;
      }
      UnmakeMove(move, &frame);
      if (fits) chosen = move;
      // GenerateLegalMoves above wrote the save fields of frame for this position again.
      SaveForMake(&frame);
    }
    if (chosen == 0) break;
    char text[8];
    FormatCoordinateMove(text, chosen);
    words.push_back(text);
    MakeGameMove(chosen);
    seen.insert(Pos.hashKey);
  }
  return words;
}

std::string Joined(const Lines& words) {
  std::string text;
  for (const std::string& word : words) text += word + "\n";
  return text;
}

TEST(Game, EngineAnswersMovesAndGo) {
  struct Case {
    const char* what;
    std::string input;  // after "xboard"
    std::string setup;  // the position the engine's move is made from
    Lines before;       // and the moves before it
  };
  const Case cases[] = {
      {"new, a move", "new\ne2e4\n", StartFen, {"e2e4"}},
      {"force, moves, go", "new\nforce\ne2e4\ne7e5\ng1f3\ngo\n", StartFen, {"e2e4", "e7e5", "g1f3"}},
      {"setboard, go",
       "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -\ngo\n",
       "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
       {}},
      {"black, go", "new\nblack\ngo\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", {}},
      {"white, go", "setboard 4k3/8/8/3p4/8/8/3P4/4K3 b - -\nwhite\ngo\n", "4k3/8/8/3p4/8/8/3P4/4K3 w - -", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSandbox sandbox;
    EngineRun run = sandbox.Run("xboard\n" + std::string(InstantClock) + c.input + "quit\n");
    ExpectCleanExit(run);
    const Lines moves = MovesPlayed(run.output);
    ASSERT_EQ(moves.size(), 1u) << run.output;
    EXPECT_EQ(Replies(run.output), "move " + moves[0] + "\n");
    EXPECT_TRUE(LegalAfter(c.setup, c.before, moves[0])) << moves[0];
    EXPECT_EQ(
        SearchFenAfter(run.log, c.before.empty() || c.input.find("go\n") != std::string::npos ? "go" : c.before.back()),
        FenAfter(c.setup, c.before));

    // The log of the move: the wait, the move with its score, then the key of the position
    // after it and the pondering decision.
    const int wait = FindLine(run.log, "M-WAIT ");
    ASSERT_GE(wait, 0);
    EXPECT_TRUE(IsDecimal(run.log[wait].substr(7))) << run.log[wait];
    const int played = FindLine(run.log, "move " + moves[0] + "\tscore: ", wait);
    ASSERT_GT(played, wait);
    PlayHere(c.setup, c.before);
    MakeGameMove(ParseCoordinateMove(moves[0].c_str()));
    EXPECT_EQ(run.log[played - 1], KeyLineHere());
    const int ponder = FindLine(run.log, "-ponder move: ", played);
    const int noPonder = FindLine(run.log, "- NO ponder move", played);
    EXPECT_TRUE(ponder > played || noPonder > played);
    // The prediction is a legal reply.
    if (ponder > played) {
      EXPECT_TRUE(IsLegalGameMove(ParseCoordinateMove(run.log[ponder].substr(14).c_str())));
    }
  }
}

TEST(Game, OpponentMoveIsLoggedWithItsKey) {
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("xboard\nnew\nforce\ne2e4\nquit\n");
  ExpectCleanExit(run);
  const int word = FindLine(run.log, "::cmd:: e2e4");
  ASSERT_GE(word, 0);
  PlayHere(StartFen, {"e2e4"});
  EXPECT_EQ(run.log[word + 1], KeyLineHere());
  EXPECT_EQ(Replies(run.output), "");
}

TEST(Game, ResultLines) {
  struct Case {
    const char* what;
    std::string input;  // after "xboard", before "go"
    std::string replies;
  };
  const Lines fiftyWalk = QuietWalk("1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - -", 100);
  ASSERT_EQ(fiftyWalk.size(), 100u);
  const Lines walk99(fiftyWalk.begin(), fiftyWalk.end() - 1);
  const std::string fiftySetup = "setboard 1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - -\n";
  const Case cases[] = {
      {"white mated", "setboard rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -\n", "0-1 {Quillo mated 0}\n"},
      {"black mated", "setboard rnbqkbnr/ppppp2p/5p2/6pQ/4P3/8/PPPP1PPP/RNB1KBNR b KQkq -\n", "1-0 {Quillo mated 0}\n"},
      {"stalemate", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - -\n", "1/2-1/2 {Draw by stalemate (1)}\n"},
      {"repetition", "new\nforce\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\n",
       "1/2-1/2 {Draw by 3 fold repetition (2)}\n"},
      {"fifty moves", fiftySetup + "force\n" + Joined(fiftyWalk), "1/2-1/2 {Draw by 50 moves rule (3)}\n"},
      {"insufficient material", "setboard 8/8/8/4k3/8/8/8/4K3 w - -\n",
       "1/2-1/2 {Draw by insufficient material to mate (4)}\n"},
      {"white mates", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - -\n", "move a1a8\n1-0 {Quillo mates 1}\n"},
      {"black mates", "setboard r5k1/8/8/8/8/8/5PPP/6K1 b - -\n", "move a8a1\n0-1 {Quillo mates 1}\n"},
      // Only h2g1 draws for the lone king: its position after the move is there for the third time.
      {"repetition by the engine's move",
       "setboard r6k/8/8/8/8/8/8/7K w - -\nforce\nh1g1\na8b8\ng1h1\nb8a8\nh1g1\na8b8\ng1h2\nb8a8\n",
       "move h2g1\n1/2-1/2 {Draw by 3 fold repetition (22)}\n"},
      {"insufficient material by the engine's move", "setboard 7k/8/8/8/8/8/6r1/6K1 w - -\n",
       "move g1g2\n1/2-1/2 {Draw by insufficient material to mate (44)}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSandbox sandbox;
    EngineRun run = sandbox.Run("xboard\n" + std::string(InstantClock) + c.input + "go\nquit\n");
    ExpectCleanExit(run);
    EXPECT_EQ(Replies(run.output), c.replies);
    // No pondering after a result.
    const int result = FindLine(run.log, "M-WAIT ");
    ASSERT_GE(result, 0);
    EXPECT_GT(FindLine(run.log, "- NO ponder move", result), result);
    EXPECT_EQ(FindLine(run.log, "-ponder move: "), -1);
  }

  // A fifty-move count of 99 is no draw yet: the engine moves, and its move makes the draw.
  EngineSandbox sandbox;
  EngineRun run =
      sandbox.Run("xboard\n" + std::string(InstantClock) + fiftySetup + "force\n" + Joined(walk99) + "go\nquit\n");
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 1u) << run.output;
  EXPECT_EQ(Replies(run.output), "move " + moves[0] + "\n1/2-1/2 {Draw by 50 moves rule (33)}\n");
  EXPECT_TRUE(LegalAfter("1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - -", walk99, moves[0]));
}

// Found by the protocol fuzzer: the ponder search after b1c1 finds the mate c1c8 one ply from
// its root; "white" then gives White the move again in the position before, and the search
// from there met that mate three plies deep with its one-ply score, so c1c7 came with a claim
// of mate in one. Only the real mate after b8a8 may be claimed.
TEST(Game, NoMateClaimFromAMateFoundNearerTheRoot) {
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run(
      "xboard\nsetboard 1k6/8/1K6/8/8/8/8/1R6 w - -\nlevel 0 2 12\ntime 1000 otim 1000\ngo\nwhite\ngo\nb8a8\n");
  ExpectCleanExit(run);
  EXPECT_EQ(Replies(run.output), "move b1c1\nmove c1c7\nmove c7c8\n1-0 {Quillo mates 1}\n");
}

TEST(Game, EndOfInputWhileThinking) {
  EngineSandbox sandbox;
  // About half a second for the move; the input ends while the engine thinks, as a script
  // piping its commands in ends: the search ends in its own time and its move is printed.
  EngineRun run = sandbox.Run("xboard\nnew\ntime 2000\notim 2000\ne2e4", 30000, nullptr, Feed::AllAtOnce);
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 1u) << run.output;
  EXPECT_TRUE(LegalAfter(StartFen, {"e2e4"}, moves[0]));
  EXPECT_EQ(FindLine(run.log, "-M: search abandoned"), -1);
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "-M: exited StartEngine");
}

TEST(Game, IllegalMoveWords) {
  struct Case {
    const char* what;
    std::string input;  // after "xboard"; ends with the illegal word
    std::string word;
  };
  const Case cases[] = {
      {"force mode", "new\nforce\ne2e5\n", "e2e5"},
      {"wrong side", "new\nforce\ne7e5\n", "e7e5"},
      {"waiting for the move", "new\ne2e5\n", "e2e5"},
      {"onto an own piece", "new\ng1e2\n", "g1e2"},
      {"king next to king", "setboard 8/8/8/8/8/3k4/8/3K4 w - -\nd1d2\n", "d1d2"},
      {"castling without the right", "setboard r3k2r/8/8/8/8/8/8/R3K2R w - -\ne1g1\n", "e1g1"},
      {"promotion without its letter", "setboard 8/P6k/8/8/8/8/8/K7 w - -\na7a8\n", "a7a8"},
      {"into check", "setboard 4k3/8/8/8/8/8/4r3/3K4 w - -\nd1e1\n", "d1e1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSandbox sandbox;
    // "force" and "go" then show the board the engine kept.
    EngineRun run = sandbox.Run("xboard\n" + std::string(InstantClock) + c.input + "force\ngo\nquit\n");
    ExpectCleanExit(run);
    const std::string replies = Replies(run.output);
    EXPECT_EQ(replies.rfind("Illegal move: " + c.word + "\n", 0), 0u) << replies;
    EXPECT_GT(FindLine(run.log, "-M: Illegal move: " + c.word), FindLine(run.log, "::cmd:: " + c.word));
    // The key line of a made move never follows the word.
    const int word = FindLine(run.log, "::cmd:: " + c.word);
    EXPECT_EQ(run.log[word + 1], "-M: Illegal move: " + c.word);
  }

  // While pondering: the prediction is taken back, the board is the game's, and the engine
  // still answers the next move.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("xboard\ntime 0 otim 0\nnew\ne2e4\ne2e4\nd2d4\nquit\n");
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 2u) << run.output;
  const int ponder = FindLine(run.log, "-ponder move: ");
  ASSERT_GE(ponder, 0) << "no pondering after the first move";
  EXPECT_LT(ponder, FindLine(run.log, "-BAD PONDER"));
  EXPECT_EQ(Replies(run.output), "move " + moves[0] + "\nIllegal move: e2e4\nmove " + moves[1] + "\n");
  EXPECT_EQ(SearchFenAfter(run.log, "d2d4"), FenAfter(StartFen, {"e2e4", moves[0], "d2d4"}));
  EXPECT_TRUE(LegalAfter(StartFen, {"e2e4", moves[0], "d2d4"}, moves[1]));
}

TEST(Game, RejectedSetboardRefusesMovesUntilTheNextSetup) {
  EngineSandbox sandbox;
  EngineRun run =
      sandbox.Run("xboard\ntime 0 otim 0\nnew\nforce\ne2e4\nsetboard 8/8/8/8 w - -\ne7e5\ngo\nnew\ne2e4\nquit\n");
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 1u) << run.output;
  EXPECT_EQ(Replies(run.output),
            "tellusererror Illegal position\nIllegal move: e7e5\nError (no position): go\nmove " + moves[0] + "\n");
  EXPECT_TRUE(LegalAfter(StartFen, {"e2e4"}, moves[0]));
  EXPECT_GE(FindLine(run.log, "-M: tellusererror Illegal position"), 0);

  // The empty line after "accepted setboard" is no rejected position.
  EngineRun accepted = sandbox.Run("xboard\ntime 0 otim 0\nnew\nforce\naccepted setboard\ne2e4\ngo\nquit\n");
  ExpectCleanExit(accepted);
  const Lines reply = MovesPlayed(accepted.output);
  ASSERT_EQ(reply.size(), 1u) << accepted.output;
  EXPECT_EQ(Replies(accepted.output), "move " + reply[0] + "\n");
  EXPECT_TRUE(LegalAfter(StartFen, {"e2e4"}, reply[0]));
}

TEST(Game, UndoAndRemove) {
  EngineSandbox sandbox;
  // "undo": one move back, engine idle.
  EngineRun undo = sandbox.Run(
      "xboard\ntime 0 otim 0\nnew\nforce\ne2e4\ne7e5\ng1f3\nundo\nd2d4\nundo\nundo\nundo\nundo\ngo\nquit\n");
  ExpectCleanExit(undo);
  EXPECT_EQ(MovesPlayed(undo.output).size(), 1u);
  EXPECT_EQ(SearchFenAfter(undo.log, "go"), StartFen);
  EngineRun one = sandbox.Run("xboard\ntime 0 otim 0\nnew\nforce\ne2e4\ne7e5\ng1f3\nundo\ngo\nquit\n");
  ExpectCleanExit(one);
  EXPECT_EQ(SearchFenAfter(one.log, "go"), FenAfter(StartFen, {"e2e4", "e7e5"}));
  EXPECT_EQ(KeyBefore(one.log, "go"), KeyLineHere());

  // "remove": the user's move and the engine's reply go; the engine answers the next move.
  EngineRun remove = sandbox.Run("xboard\ntime 0 otim 0\nnew\ne2e4\nremove\nd2d4\nquit\n");
  ExpectCleanExit(remove);
  const Lines moves = MovesPlayed(remove.output);
  ASSERT_EQ(moves.size(), 2u) << remove.output;
  EXPECT_EQ(SearchFenAfter(remove.log, "d2d4"), FenAfter(StartFen, {"d2d4"}));
  EXPECT_TRUE(LegalAfter(StartFen, {"d2d4"}, moves[1]));

  // A take-back from a set-up position, across a change of the side to move.
  EngineRun setup = sandbox.Run(
      "xboard\ntime 0 otim 0\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - "
      "-\nforce\na1a2\nwhite\na2a3\ne8d8\nundo\nundo\nundo\ngo\nquit\n");
  ExpectCleanExit(setup);
  // The change of the side to move came after the first move, which the take-backs took back.
  EXPECT_EQ(SearchFenAfter(setup.log, "go"), FenAfter("4k3/8/8/8/8/8/8/R3K3 w - -", {}));
}

TEST(Game, TakeBackAfterAConversionReplaysTheNewGame) {
  // A conversion leaves the initial position: a take-back after it replays from there, not from
  // the position set up before it.
  EngineSandbox sandbox;
  {
    std::ofstream pgn(sandbox.Dir() / "one.pgn");
    pgn << "[Event \"e\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
  }
  for (const std::string conversion : {"pgn2game one.pgn x.game", "game2pgn x.game out.pgn", "game2pos x.game out.txt",
                                       "pgnlist2game missing.txt y.game"}) {
    SCOPED_TRACE(conversion);
    EngineRun run = sandbox.Run("xboard\ntime 0 otim 0\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - -\n" + conversion +
                                "\nforce\ne2e4\ne7e5\nundo\ngo\nquit\n");
    ExpectCleanExit(run);
    EXPECT_EQ(SearchFenAfter(run.log, "go"), FenAfter(StartFen, {"e2e4"}));
    const Lines moves = MovesPlayed(run.output);
    ASSERT_EQ(moves.size(), 1u) << run.output;
    EXPECT_TRUE(LegalAfter(StartFen, {"e2e4"}, moves[0])) << moves[0];
  }
}

TEST(Game, GameLongerThanAnyRealOneIsBounded) {
  // Knight moves back and forth, far beyond 1024 plies and up to the longest game.
  const Lines cycle = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string input = "xboard\ntime 0 otim 0\nnew\nforce\n";
  const int plies = LongestGamePlies + 4;
  for (int i = 0; i < plies; ++i) input += cycle[i % 4] + "\n";
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run(input + "go\nquit\n", 60000);
  ExpectCleanExit(run);
  std::string refused;
  for (int i = LongestGamePlies; i < plies; ++i) refused += "Illegal move: " + cycle[i % 4] + "\n";
  EXPECT_EQ(Replies(run.output), refused + "1/2-1/2 {Draw by 50 moves rule (3)}\n");
}

TEST(Pondering, RightAndWrongPredictionKeepTheGameBoard) {
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "right prediction" : "wrong prediction");
    EngineSandbox sandbox;
    EngineSession session(sandbox);
    session.Send("xboard\ntime 0 otim 0\nnew\ne2e4\n");
    const std::string first = session.NextOutputLine("move ");
    ASSERT_NE(first, "");
    const std::string m1 = first.substr(5);
    const int ponderLine = session.WaitForLog("-ponder move: ");
    ASSERT_GE(ponderLine, 0);
    const std::string predicted = session.Log()[ponderLine].substr(14);
    std::string reply = predicted;
    if (!right) {
      PlayHere(StartFen, {"e2e4", m1});
      char text[8];
      const Move other = FirstLegalMove();
      FormatCoordinateMove(text, other);
      reply = text;
      if (reply == predicted) {
        static Move legal[MaxListMoves];
        static ScoredMove scratch[MaxListMoves];
        PlyFrame frame{};
        ASSERT_GE(GenerateLegalMoves(legal, scratch, &frame), 2);
        FormatCoordinateMove(text, legal[1]);
        reply = text;
      }
    }
    // With a budget of 0 the answer to a right prediction comes at once.
    session.Send(reply + "\n");
    const std::string second = session.NextOutputLine("move ");
    ASSERT_NE(second, "");
    const std::string m2 = second.substr(5);
    session.Send("force\ngo\nquit\n");
    EngineRun run = session.Finish();
    ExpectCleanExit(run);

    const Lines game = {"e2e4", m1, reply, m2};
    EXPECT_TRUE(LegalAfter(StartFen, {"e2e4", m1, reply}, m2));
    // The search of "go" starts from the game's board, and the last key logged is the game's.
    EXPECT_EQ(SearchFenAfter(run.log, "go"), FenAfter(StartFen, game));
    EXPECT_EQ(KeyBefore(run.log, "force"), KeyLineHere());
    const int verdict = FindLine(run.log, right ? "-GOOD PONDER" : "-BAD PONDER");
    ASSERT_GT(verdict, ponderLine);
    const int answer = FindLine(run.log, "move " + m2 + "\t", verdict);
    ASSERT_GT(answer, verdict);
    // A right prediction lets the running search go on: no second start before the answer.
    const int restart = FindLine(run.log, "-M: entered StartEngine", verdict);
    EXPECT_EQ(restart > verdict && restart < answer, !right);

    // The same game played without pondering reaches the same board.
    EngineRun plain = sandbox.Run("xboard\ntime 0 otim 0\nnew\nforce\n" + Joined(game) + "go\nquit\n");
    ExpectCleanExit(plain);
    EXPECT_EQ(SearchFenAfter(plain.log, "go"), SearchFenAfter(run.log, "go"));
    EXPECT_EQ(KeyBefore(plain.log, "go"), KeyBefore(run.log, "force"));
  }
}

TEST(Pondering, TimePonderedCountsTowardsTheMove) {
  // A budget of one second; the prediction comes true after more than that was pondered, so
  // the answer comes at once.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("xboard\nnew\ntime 4100\notim 4100\ne2e4\n");
  ASSERT_NE(session.NextOutputLine("move "), "");
  const int ponderLine = session.WaitForLog("-ponder move: ");
  ASSERT_GE(ponderLine, 0);
  const std::string predicted = session.Log()[ponderLine].substr(14);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto sent = std::chrono::steady_clock::now();
  session.Send(predicted + "\n");
  ASSERT_NE(session.NextOutputLine("move "), "");
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count(), 600);
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_GT(FindLine(run.log, "-GOOD PONDER"), ponderLine);
}

TEST(Pondering, StoppingCommandsTakeThePredictionBack) {
  // The words after the engine's move are read while it ponders.
  EngineSandbox sandbox;
  EngineRun force = sandbox.Run("xboard\ntime 0 otim 0\nnew\ne2e4\nforce\ngo\nquit\n");
  ExpectCleanExit(force);
  const Lines moves = MovesPlayed(force.output);
  ASSERT_EQ(moves.size(), 2u);
  ASSERT_LT(FindLine(force.log, "-ponder move: "), FindLine(force.log, "::cmd:: force"));
  EXPECT_EQ(SearchFenAfter(force.log, "go"), FenAfter(StartFen, {"e2e4", moves[0]}));

  EngineRun quit = sandbox.Run("xboard\ntime 0 otim 0\nnew\ne2e4\nquit\n");
  ExpectCleanExit(quit);
  const int ponder = FindLine(quit.log, "-ponder move: ");
  ASSERT_GE(ponder, 0);
  EXPECT_GT(FindLine(quit.log, "-M: exited StopEngine", ponder), ponder);
  EXPECT_EQ(quit.log.back(), "-M: exited StartEngine");

  // "easy" turns pondering off for the next move.
  EngineRun easy = sandbox.Run("xboard\ntime 0 otim 0\nnew\neasy\ne2e4\nquit\n");
  ExpectCleanExit(easy);
  EXPECT_EQ(FindLine(easy.log, "-ponder move: "), -1);
  EXPECT_GE(FindLine(easy.log, "- NO ponder move"), 0);
}

TEST(Game, TestCommandSearchesWithoutALimit) {
  // "test" searches the start position until the search ends by itself: the engine is still
  // thinking when it is killed, as no word comes to end its search.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("xboard\ntest\nquit\n", 2000);
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(FindLine(run.log, "::cmd:: quit"), -1);
  EXPECT_GE(FindLine(run.log, "M-WAIT "), 0);
  EXPECT_GE(FindLine(run.log, "-E: 3:"), 0);
  EXPECT_EQ(SearchFenAfter(run.log, "test"), StartFen);
  EXPECT_EQ(MovesPlayed(run.output).size(), 0u);
}

TEST(Commands, EveryPrefixCommandMatchesItsPrefix) {
  struct Case {
    std::string input;    // after "xboard"
    std::string logLine;  // a line the command writes
    Lines words;
    std::string notPrinted;  // what the output holds if the command did not run
  };
  // The effect of each command shows in the moves that are legal after it: the position that
  // "new" and "result" set up, the side that "white" and "black" give the move, and the
  // engine kept from answering by "force".
  const Case cases[] = {
      {"timex 900 otim 850\nquit\n", "", {"timex", "otim", "quit"}, ""},
      {"golf\nquit\n", "M-WAIT ", {"golf", "quit"}, ""},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - -\nnewgame\nforce\ne2e4\nquit\n",
       "",
       {"setboard", "newgame", "force", "e2e4", "quit"},
       "Illegal move: e2e4"},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - -\nresults\nforce\ne2e4\nquit\n",
       "",
       {"setboard", "results", "force", "e2e4", "quit"},
       "Illegal move: e2e4"},
      {"levels 40 5 0\nquit\n", "", {"levels", "quit"}, ""},
      {"new\nforced\ne2e4\nquit\n", "", {"new", "forced", "e2e4", "quit"}, "move "},
      {"setboardx 8/8/8/4k3/8/8/8/4K3 w - -\nquit\n", "setboard  8/8/8/4k3/8/8/8/4K3 w - -", {"setboardx", "quit"}, ""},
      {"setboard 4k3/8/8/8/8/8/8/4K3 b - -\nwhites\ne1e2\nquit\n",
       "",
       {"setboard", "whites", "e1e2", "quit"},
       "Illegal move: e1e2"},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - -\nblacks\ne8e7\nquit\n",
       "",
       {"setboard", "blacks", "e8e7", "quit"},
       "Illegal move: e8e7"},
      {"quitting\nbenchmark\n", "", {"quitting"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EngineSandbox sandbox;
    EngineRun run = sandbox.Run("xboard\n" + c.input);
    ExpectCleanExit(run);
    EXPECT_EQ(CommandWords(run.log), c.words);
    if (!c.logLine.empty()) {
      EXPECT_GT(FindLine(run.log, c.logLine), 0);
    }
    if (!c.notPrinted.empty()) {
      EXPECT_EQ(run.output.find(c.notPrinted), std::string::npos) << run.output;
    }
  }
}

// The book move and the book-exit budget, in this process with a stand-in book entry.
TEST(Book, BookMoveThenTheBookExitBudgetOnce) {
  PlayHere(StartFen, {});
  StoreBookMove(ParseCoordinateMove("e2e4"));
  MovesPerTimeControl = 40;
  MoveBudgetMs = 200;
  BookExitPending = 0;
  EngineMode = Idle;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(TryBookMove());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "move e2e4\n");
  EXPECT_EQ(BookExitPending, 1);
  EXPECT_EQ(EngineMode, WaitingForMove);
  const std::string afterBook = FenHere();
  EXPECT_EQ(afterBook, FenAfter(StartFen, {"e2e4"}));
  EXPECT_EQ(MoveBudgetMs, 200u);

  // No book move for the reply: the budget is raised once.
  PlayHere(StartFen, {"e2e4"});
  BookExitPending = 1;
  EXPECT_FALSE(TryBookMove());
  EXPECT_EQ(MoveBudgetMs, 600u);
  EXPECT_EQ(BookExitPending, 0);
  EXPECT_FALSE(TryBookMove());
  EXPECT_EQ(MoveBudgetMs, 600u);

  // A generation-0 slot whose move is no legal move here is not played.
  PlayHere(StartFen, {});
  StoreBookMove(ParseCoordinateMove("e2e5"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(TryBookMove());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(FenHere(), StartFen);
  EngineMode = Idle;
}

// A game in which the engine, Black, thinks on its answer to 1.e4 for about seven seconds.
const std::string ThinkingOnE4 = "xboard\nnew\neasy\nlevel 40 5 0\ntime 30000 otim 30000\ne2e4\n";

// Starts the engine thinking on its answer to 1.e4 and sends text a moment after it began.
EngineRun InterruptTheSearch(const std::string& text, EngineSandbox& sandbox, std::string* reply = nullptr) {
  EngineSession session(sandbox);
  session.Send(ThinkingOnE4);
  EXPECT_GE(session.WaitForLog("M-WAIT "), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto sent = std::chrono::steady_clock::now();
  session.Send(text);
  if (reply != nullptr) *reply = session.NextOutputLine("move ", 20000);
  // The search was dropped at once: nothing near its seven seconds went by.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
            3000);
  session.Send("quit\n");
  return session.Finish();
}

TEST(Interruption, CommandsThatLeaveTheGameDropTheSearch) {
  // Each command arrives while the engine thinks on 1.e4; what follows it (sent at the same
  // time) must find the game as the interface has it, and the engine's reply must fit there.
  struct Case {
    const char* what;
    std::string text;     // the command, an empty clock and what the interface does next
    std::string trigger;  // the command word after which the engine searches again
    std::string setup;    // the game the interface has then
    Lines moves;
  };
  const std::string setupFen = "4k3/8/8/8/8/8/4P3/4K3 w - -";
  const Case cases[] = {
      {"force", "force\ntime 0 otim 0\ne7e5\ngo\n", "go", StartFen, {"e2e4", "e7e5"}},
      {"new", "new\ntime 0 otim 0\nd2d4\n", "d2d4", StartFen, {"d2d4"}},
      {"result", "result 1-0 {White resigns}\ntime 0 otim 0\nd2d4\n", "d2d4", StartFen, {"d2d4"}},
      {"undo", "undo\ntime 0 otim 0\nd2d4\ngo\n", "go", StartFen, {"d2d4"}},
      {"remove", "remove\ntime 0 otim 0\nd2d4\n", "d2d4", StartFen, {"d2d4"}},
      {"setboard", "setboard " + setupFen + "\ntime 0 otim 0\ngo\n", "go", setupFen, {}},
      {"white", "white\ntime 0 otim 0\ngo\n", "go", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", {}},
      {"black", "black\ntime 0 otim 0\ngo\n", "go", FenAfter(StartFen, {"e2e4"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSandbox sandbox;
    std::string reply;
    EngineRun run = InterruptTheSearch(c.text, sandbox, &reply);
    ExpectCleanExit(run);
    // One move only: the answer to what followed, none for the dropped search.
    ASSERT_EQ(MovesPlayed(run.output).size(), 1u) << run.output;
    const int abandoned = FindLine(run.log, "-M: search abandoned");
    ASSERT_GT(abandoned, FindLine(run.log, "M-WAIT "));
    // The words read meanwhile ran after the search was dropped, in their order.
    const int command = FindLine(run.log, "::cmd:: " + std::string(c.what), abandoned);
    EXPECT_GT(command, abandoned);
    EXPECT_GT(FindLine(run.log, "::cmd:: time", command), command);
    EXPECT_EQ(SearchFenAfter(run.log, c.trigger), FenAfter(c.setup, c.moves));
    EXPECT_TRUE(LegalAfter(c.setup, c.moves, reply.substr(5))) << reply;
  }
}

TEST(Interruption, QuitEndsTheEngineWithoutAMoveAndTheEndOfInputWithOne) {
  for (const std::string text : {"quit\n", "quitting\n"}) {
    EngineSandbox sandbox;
    EngineRun run = InterruptTheSearch(text, sandbox);
    ExpectCleanExit(run);
    EXPECT_EQ(Replies(run.output), "");
    EXPECT_GE(FindLine(run.log, "-M: search abandoned"), 0);
  }
  // The input ends while the engine thinks (0.7 s for the move): nothing more can come, and the
  // move is still made and printed before the engine ends.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("xboard\nnew\neasy\nlevel 40 5 0\ntime 3000 otim 3000\ne2e4\n");
  ASSERT_GE(session.WaitForLog("M-WAIT "), 0);
  EngineRun run = session.Finish(20000);
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 1u) << run.output;
  EXPECT_TRUE(LegalAfter(StartFen, {"e2e4"}, moves[0]));

  // The interface closes the engine's output while it thinks: the engine ends quietly (status
  // 0, no signal) once it has a line to write.
  EngineSandbox closed;
  EngineRun gone = closed.Run("xboard\nnew\nlevel 40 0:10 0\ne2e4\n", 20000, nullptr, Feed::ClosedOutput);
  EXPECT_TRUE(gone.finished);
  EXPECT_EQ(gone.exitCode, 0);
}

TEST(Interruption, OtherWordsWaitForTheMove) {
  // A new clock and a ping arrive while the engine thinks (a second for the move): the move
  // comes first (at its own budget), then the pong, and the clock budgets the next move.
  EngineSandbox sandbox;
  EngineSession session(sandbox, "--extended");
  session.Send("xboard\nnew\neasy\nlevel 40 5 0\ntime 4100 otim 4100\ne2e4\n");
  ASSERT_GE(session.WaitForLog("M-WAIT "), 0);
  session.Send("time 100 otim 100\nping 9\n");
  const std::string move = session.NextOutputLine("move ");
  ASSERT_NE(move, "");
  EXPECT_EQ(session.NextOutputLine("pong "), "pong 9");
  session.Send("d2d4\n");
  ASSERT_NE(session.NextOutputLine("move "), "");
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_EQ(FindLine(run.log, "-M: search abandoned"), -1);
  const int played = FindLine(run.log, "move " + move.substr(5) + "\t");
  ASSERT_GE(played, 0);
  const int time = FindLine(run.log, "::cmd:: time", FindLine(run.log, "::cmd:: e2e4"));
  EXPECT_GT(time, played);
  EXPECT_GT(FindLine(run.log, "::cmd:: ping", played), time);
}

TEST(Budget, WithoutAnyClockTheEngineThinksOnAFiveMinuteShare) {
  // 400 moves per control: a five-minute clock gives (30000 - 100) / 400 * 10 = 740 ms a move.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("xboard\nnew\neasy\nlevel 400 5 0\n");
  const auto sent = std::chrono::steady_clock::now();
  session.Send("e2e4\n");
  ASSERT_NE(session.NextOutputLine("move "), "");
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_GE(took, 700);
  EXPECT_LT(took, 3000);
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_GE(FindLine(run.log, "-E: 4:"), 0);
}

TEST(FinalMove, TheEngineTakesTheMateItFound) {
  // The engine, Black, answers 1.f3 from its own search, which leaves deep slots for positions
  // after 2.g4 in the table; after 2.g4 it must play the mate, not a deeper slot's move.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send("xboard\nnew\neasy\nlevel 40 1 0\ntime 6000 otim 6000\nf2f3\n");
  const std::string first = session.NextOutputLine("move ");
  ASSERT_NE(first, "");
  // The engine prefers 1...e5 from depth 8 on, which a slow (sanitizer) build may not reach.
  if (first != "move e7e5") {
    session.Send("quit\n");
    ExpectCleanExit(session.Finish());
    GTEST_SKIP() << "1.f3 was answered with " << first.substr(5) << " at this build's speed";
  }
  session.Send("time 5900 otim 5900\ng2g4\n");
  EXPECT_EQ(session.NextOutputLine("move "), "move d8h4");
  EXPECT_EQ(session.NextOutputLine("0-1"), "0-1 {Quillo mates 1}");
  session.Send("quit\n");
  ExpectCleanExit(session.Finish());
}

// ---- What interfaces and people at a console do ----------------------------------------------

TEST(Interfaces, TakeBacksReplayTheGameAcrossWhiteAndBlack) {
  // Mode > Machine White after 1.e4 e5 2.Nf3 Nf6 3.a3 d5 sends "black", "white", "go"; the
  // engine plays, Retract Move sends "remove", and the user's next move must be legal on the
  // engine's board as on the interface's.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run(
      "xboard\nnew\nforce\ne2e4\ne7e5\ng1f3\ng8f6\na2a3\nd7d5\nblack\nwhite\ntime 100\notim 100\ngo\nremove\n"
      "d7d6\nquit\n");
  ExpectCleanExit(run);
  const Lines moves = MovesPlayed(run.output);
  ASSERT_EQ(moves.size(), 2u) << run.output;
  EXPECT_EQ(run.output.find("Illegal move"), std::string::npos) << run.output;
  const Lines game = {"e2e4", "e7e5", "g1f3", "g8f6", "a2a3"};
  EXPECT_EQ(SearchFenAfter(run.log, "d7d6"), FenAfter(StartFen, {"e2e4", "e7e5", "g1f3", "g8f6", "a2a3", "d7d6"}));
  Lines after = game;
  after.push_back("d7d6");
  EXPECT_TRUE(LegalAfter(StartFen, after, moves[1])) << moves[1];
}

TEST(Interfaces, ASearchStartedByAQueuedWordSeesTheWordsBehindIt) {
  // While the engine thinks (2 s for the move), "go" and "force" come in one write: "force"
  // abandons the search, and the search the queued "go" starts must see the "force" behind it.
  EngineSandbox sandbox;
  EngineSession session(sandbox);
  session.Send(
      "xboard\nsetboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
      "time 8000\notim 8000\ngo\n");
  ASSERT_GE(session.WaitForLog("M-WAIT "), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  session.Send("go\nforce\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  session.Send("benchmark\n");
  ASSERT_EQ(session.NextOutputLine("Define", 5000), "Define __STAT");
  session.Send("quit\n");
  EngineRun run = session.Finish();
  ExpectCleanExit(run);
  EXPECT_EQ(MovesPlayed(run.output), Lines{}) << run.output;
}

TEST(Interfaces, OneLegalMoveIsPlayedAtOnce) {
  // Only Ka2 is legal; the clock's budget would be 7.5 seconds.
  const auto start = std::chrono::steady_clock::now();
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("xboard\nsetboard 8/8/8/8/8/2k5/8/K6q w - - 0 60\ntime 30000\notim 30000\ngo\nquit\n");
  ExpectCleanExit(run);
  EXPECT_EQ(MovesPlayed(run.output), Lines{"a1a2"});
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            3000);
  EXPECT_GE(FindLine(run.log, "-M: one legal move: played at once"), 0);
}

TEST(Interfaces, ADepthLimitOfOneStillSearches) {
  // A person's or an interface's easiest level: one ply and the captures after it find the
  // mate that the first legal move in list order would miss.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run(
      "xboard\nsetboard r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4\nsd 1\ngo\nquit\n", 20000,
      "--extended");
  ExpectCleanExit(run);
  EXPECT_EQ(MovesPlayed(run.output), Lines{"h5f7"});
}

TEST(Interfaces, AnEmptyBoardClearsTheGameWithoutAnError) {
  // Interfaces clear their engine's board with an empty one: no game until the next setup, and
  // nothing for the user to see.
  EngineSandbox sandbox;
  EngineRun run = sandbox.Run("xboard\nnew\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\ne2e4\ngo\nquit\n");
  ExpectCleanExit(run);
  EXPECT_EQ(Replies(run.output), "Illegal move: e2e4\nError (no position): go\n");
}

}  // namespace
