// quillo-bench mates <file>|--random=<games> [depth]: does the engine take a mate in one that
// the opponent's reply allows, with the table its own first search left behind? For each EPD
// position of the file (or a position 10 to 40 plies into each of that many random games): a search to depth (6 by
// default) chooses the engine's move, which is played; the opponent then answers with the first legal reply after which
// the engine can mate in one (if there is one); the engine searches again on the same table and must play a mating
// move. One line per position, then "mates taken <T> of <C> chances (<N> positions)".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "book/setup.h"
#include "frontend/game.h"
#include "movegen/movegen.h"
#include "movegen/random_games.h"
#include "notation/notation.h"
#include "position/position.h"
#include "programs/bench/bench.h"
#include "search/search.h"

namespace {

ScoredMove Scratch[MaxListMoves];
Move Replies[MaxListMoves];
Move Answers[MaxListMoves];
Move Escapes[MaxListMoves];

std::string Text(Move move) {
  char buffer[8];
  FormatCoordinateMove(buffer, move);
  return buffer;
}

// Whether move, legal here, leaves the other side without a legal move and in check.
bool Mates(Move move) {
  PlyFrame frame{}, after{};
  SaveForMake(&frame);
  MakeMove(move, &frame);
  const bool mated = GenerateLegalMoves(Escapes, Scratch, &after) == 0 && after.checkers != 0;
  UnmakeMove(move, &frame);
  return mated;
}

// The first legal reply after which the side to move then has a mate in one, or 0.
Move ReplyAllowingMate() {
  PlyFrame frame{};
  const int count = GenerateLegalMoves(Replies, Scratch, &frame);
  for (int i = 0; i < count; ++i) {
    const Move reply = Replies[i];
    PlyFrame replyFrame{}, answerFrame{};
    SaveForMake(&replyFrame);
    MakeMove(reply, &replyFrame);
    bool allows = false;
    const int answers = GenerateLegalMoves(Answers, Scratch, &answerFrame);
    for (int a = 0; a < answers && !allows; ++a) allows = Mates(Answers[a]);
    UnmakeMove(reply, &replyFrame);
    if (allows) return reply;
  }
  return 0;
}

Move SearchTo(unsigned depth) {
  MaxSearchDepth = depth;
  StopFlag = 0;
  IterativeDeepening();
  return SearchResult.move;
}

}  // namespace

namespace {

struct Tally {
  int positions = 0, chances = 0, taken = 0;
};

// Runs the check from the position text sets up (FEN or EPD).
void CheckPosition(const std::string& text, int depth, Tally& tally) {
  Pos.currentFrame = &PlyFrames[0];
  if (!SetupPosition(text.c_str(), false)) return;
  const int index = ++tally.positions;
  const Move own = SearchTo(static_cast<unsigned>(depth));
  if (MoveKindOf(own) == NonMove || !IsLegalGameMove(own)) return;
  MakeGameMove(own);
  const Move reply = ReplyAllowingMate();
  if (reply == 0) {
    std::printf("%d: %s, no reply allows a mate in one\n", index, Text(own).c_str());
    return;
  }
  MakeGameMove(reply);
  ++tally.chances;
  const Move answer = SearchTo(static_cast<unsigned>(depth));
  const bool mated = IsLegalGameMove(answer) && Mates(answer);
  tally.taken += mated ? 1 : 0;
  std::printf("%d: %s %s %s %s\n", index, Text(own).c_str(), Text(reply).c_str(), Text(answer).c_str(),
              mated ? "mates" : "MISSED THE MATE");
}

// Positions 10 to 40 plies into random games from the initial position, seeded by the count.
std::vector<std::string> RandomPositions(int count) {
  std::vector<std::string> fens;
  std::mt19937 rng(static_cast<unsigned>(count));
  while (static_cast<int>(fens.size()) < count) {
    Pos.currentFrame = &PlyFrames[0];
    SetupPosition(StartPositionFen, false);
    const int stop = 10 + static_cast<int>(rng() % 31);
    int ply = 0;
    std::string fen;
    PlayRandomGame(rng, stop + 1, [&] {
      if (ply++ != stop) return;
      char text[96];
      WriteFen(text);
      fen = text;
    });
    if (!fen.empty()) fens.push_back(fen);
  }
  return fens;
}

}  // namespace

int BenchMates(int argc, char** argv) {
  if (argc < 1 || argc > 2) {
    std::fprintf(stderr, "usage: quillo-bench mates <file>|--random=<games> [depth]\n");
    return 2;
  }
  const int depth = argc == 2 ? std::atoi(argv[1]) : 6;
  if (depth < 2 || depth > 20) {
    std::fprintf(stderr, "quillo-bench mates: depth must be 2 to 20\n");
    return 2;
  }
  std::vector<std::string> positions;
  const std::string source = argv[0];
  if (source.rfind("--random=", 0) == 0) {
    const int games = std::atoi(source.c_str() + 9);
    if (games < 1 || games > 100000) {
      std::fprintf(stderr, "quillo-bench mates: --random takes 1 to 100000 games\n");
      return 2;
    }
    positions = RandomPositions(games);
  } else {
    std::ifstream file(source);
    if (!file) {
      std::fprintf(stderr, "quillo-bench mates: cannot open %s\n", source.c_str());
      return 2;
    }
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line[0] != '#') positions.push_back(line);
    }
  }
  Tally tally;
  for (const std::string& position : positions) CheckPosition(position, depth, tally);
  std::printf("mates taken %d of %d chances (%d positions)\n", tally.taken, tally.chances, tally.positions);
  return tally.taken == tally.chances ? 0 : 1;
}
