// Shared by the libFuzzer targets: start-up in a private working directory, a reader over the
// input bytes, random legal game prefixes steered by those bytes, and the checks each target
// makes after every input (the Position's invariants, nothing moved that should stay, no file
// written that was not named).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "book/setup.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "position/position.h"
#include "position/tables.h"
#include "support/position_compare.h"

namespace fuzz {

inline constexpr const char* StartFen = StartPositionFen;

// Prints what failed and the position on the board, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  char fen[96];
  WriteFen(fen);
  std::fprintf(stderr, "fuzz check failed: %s at %s:%d\nposition: %s\n", what, file, line, fen);
  std::abort();
}

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)

// The target's private directory, open for listing (its entries are read afresh after each
// rewind, so one open serves every input).
inline DIR* WorkDirectory = nullptr;

// Builds the tables, sets up the initial position and moves into a fresh directory of its own
// under TMPDIR (scripts/fuzz gives each run one), so that any file a target writes lands there
// and can be listed.
inline void Start() {
  InitTables();
  Pos.currentFrame = &PlyFrames[0];
  if (!SetupPosition(StartFen, false)) Fail("initial setup", __FILE__, __LINE__);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-fuzz-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr || chdir(path.data()) != 0 || (WorkDirectory = opendir(".")) == nullptr) {
    std::perror("fuzz: private directory");
    std::abort();
  }
}

// The next file name of the private directory after a rewinddir(WorkDirectory); nullptr after
// the last.
inline const char* NextFile() {
  while (dirent* entry = readdir(WorkDirectory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return entry->d_name;
  }
  return nullptr;
}

// Removes every file of the current directory (the target's own).
inline void RemoveFiles() {
  rewinddir(WorkDirectory);
  while (const char* name = NextFile()) unlink(name);
}

// Aborts unless the current directory holds only files named in allowed.
inline void CheckOnlyFiles(std::initializer_list<const char*> allowed) {
  rewinddir(WorkDirectory);
  while (const char* name = NextFile()) {
    bool named = false;
    for (const char* a : allowed) named = named || std::strcmp(a, name) == 0;
    if (!named) {
      std::fprintf(stderr, "unexpected file: %s\n", name);
      Fail("nothing written outside the files named", __FILE__, __LINE__);
    }
  }
}

// Writes bytes to a file of the current directory.
inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("cannot write input file", __FILE__, __LINE__);
  const bool whole = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!whole) Fail("short write", __FILE__, __LINE__);
}

// Reads a file of the current directory, which must exist, into bytes (whose storage is kept
// from input to input); returns bytes.
inline const std::string& ReadFile(const char* name, std::string& bytes) {
  const int fd = open(name, O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) Fail("cannot read a written file", __FILE__, __LINE__);
  bytes.resize(static_cast<size_t>(status.st_size));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) Fail("cannot read a written file", __FILE__, __LINE__);
    done += static_cast<size_t>(got);
  }
  close(fd);
  return bytes;
}

// Takes bytes from the front of the input; zeros once it is used up.
struct Bytes {
  const uint8_t* data;
  size_t size;
  uint8_t Take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // The rest of the input as a NUL-terminated text of at most limit characters.
  std::string Text(size_t limit) const {
    return std::string(reinterpret_cast<const char*>(data), size < limit ? size : limit).c_str();
  }
};

// Everything a target compares before and after: the Position, the history entries, the
// snapshot.
struct Saved {
  Position pos;
  HistoryEntry top;
  RootSnapshotRecord root;
  Saved() : pos(Pos), top(*Pos.historyTop), root(RootSnapshot) {}
  bool Same() const {
    // The top entry's move is the one last made from it, which a make and unmake leaves behind.
    return SamePosition(pos, Pos) && top.key == Pos.historyTop->key && top.fiftyCount == Pos.historyTop->fiftyCount &&
           std::memcmp(root.board, RootSnapshot.board, sizeof root.board) == 0 &&
           root.epSquare == RootSnapshot.epSquare && root.castlingRights == RootSnapshot.castlingRights;
  }
};

// The legal moves of the position on the board, computed on frame.
inline int LegalMoves(Move* out, PlyFrame* frame) {
  static ScoredMove scratch[MaxListMoves];
  return GenerateLegalMoves(out, scratch, frame);
}

// The generated (not yet legality-tested) moves of the board into list, evasions when in check,
// as the search generates them; returns the list's end.
inline ScoredMove* GenerateList(ScoredMove* list, PlyFrame* frame) {
  FindCheckers(frame);
  const int side = Pos.sideToMove;
  return frame->checkers != 0 ? GenerateEvasions[side](list, frame) : GenerateMoves[side](list);
}

// Makes move on frame when it is legal on the board: in the generated list, and the king safe
// after it; true with the move made, false with nothing changed. Only that move is made, so a
// replayed game costs one make per ply.
inline bool MakeIfLegal(Move move, PlyFrame* frame) {
  static ScoredMove list[MaxListMoves];
  const int side = Pos.sideToMove;
  const ScoredMove* const end = GenerateList(list, frame);
  for (const ScoredMove* e = list; e < end; ++e) {
    if (e->move != move) continue;
    SaveForMake(frame);
    MakeMove(move, frame);
    if (!KingAttacked(move, side)) return true;
    UnmakeMove(move, frame);
    return false;
  }
  return false;
}

// Whether move is legal on the board (MakeIfLegal, the move taken back).
inline bool IsLegal(Move move, PlyFrame* frame) {
  if (!MakeIfLegal(move, frame)) return false;
  UnmakeMove(move, frame);
  return true;
}

// Whether moves are legal one after another from the board's position, made on frames[0..count)
// with currentFrame following them as a game's moves do; everything is taken back afterwards.
inline bool ReplaysLegally(const Move* moves, int count, PlyFrame* frames, int frameCount) {
  FUZZ_CHECK(count < frameCount);
  PlyFrame* const saved = Pos.currentFrame;
  int made = 0;
  while (made < count && MakeIfLegal(moves[made], frames + made)) {
    ++made;
    Pos.currentFrame = frames + made;
  }
  const bool legal = made == count;
  while (made > 0) {
    --made;
    Pos.currentFrame = frames + made;
    UnmakeMove(moves[made], Pos.currentFrame);
  }
  Pos.currentFrame = saved;
  return legal;
}

// Copies the board into the RootSnapshot, as a game move does.
inline void RefreshSnapshot() {
  std::memcpy(RootSnapshot.board, Pos.board, sizeof RootSnapshot.board);
  RootSnapshot.epSquare = Pos.epSquare;
  RootSnapshot.castlingRights = Pos.castlingRights;
}

// A legal game prefix played from the board, one byte of input per ply choosing the move, on
// the frames from currentFrame on (currentFrame is left at the next free frame). Checks the
// invariants after every move; Unwind takes the moves back and checks them again.
struct Prefix {
  static constexpr int MaxPlies = 48;
  PlyFrame* base = nullptr;
  Move moves[MaxPlies];
  int plies = 0;

  void Play(Bytes& in, int wanted) {
    base = Pos.currentFrame;
    for (plies = 0; plies < wanted && plies < MaxPlies;) {
      PlyFrame* frame = base + plies;
      const Move move = PickLegalMove(in.Take(), frame);
      if (move == 0) break;
      moves[plies++] = move;
      Pos.currentFrame = base + plies;
    }
  }

  // Makes the first legal move of the generated list from the entry the byte chooses on, and
  // returns it; 0 (nothing made) when there is none. Making only the candidates up to the first
  // legal one, rather than the whole list, keeps each input's cost to a few makes per ply.
  static Move PickLegalMove(uint8_t choice, PlyFrame* frame) {
    static ScoredMove list[MaxListMoves];
    const int side = Pos.sideToMove;
    const int count = static_cast<int>(GenerateList(list, frame) - list);
    SaveForMake(frame);
    for (int k = 0; k < count; ++k) {
      const Move candidate = list[(choice + k) % count].move;
      MakeMove(candidate, frame);
      if (!KingAttacked(candidate, side)) {
        FUZZ_CHECK(PositionIsConsistent());
        return candidate;
      }
      UnmakeMove(candidate, frame);
    }
    return 0;
  }

  void Unwind() {
    while (plies > 0) {
      --plies;
      Pos.currentFrame = base + plies;
      UnmakeMove(moves[plies], Pos.currentFrame);
      FUZZ_CHECK(PositionIsConsistent());
    }
    if (base) Pos.currentFrame = base;
  }
};

}  // namespace fuzz
