// The search: transposition table, iterative deepening with aspiration windows, root search,
// principal variation search, quiescence search and the principal-variation text.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "position/position.h"

// Score scale, from the side to move's view.
inline constexpr int MateScore = 8100;
inline constexpr int MateThreshold = 8050;
inline constexpr int NoScore = -8190;

// Bound codes of a table slot.
inline constexpr unsigned BoundExact = 0;
inline constexpr unsigned BoundLower = 1;
inline constexpr unsigned BoundUpper = 2;

// TtSlot layout (three 32-bit words):
//   keyAndMove  bits 0-15  move (or MoveMate / MoveStalemate), 0 = none
//               bits 16-31 bits 16-31 of the low word of hashKey
//   keyHigh     bits 0-31  high word of hashKey xor keyAndMove xor info
//   info        bits 0-6   depth 0..127
//               bits 7-8   bound (exact 0, lower 1, upper 2)
//               bits 9-17  generation (0 = book move or never written)
//               bits 18-31 score + 8190 as an unsigned 14-bit number
// The search threads read and write the words one at a time, without a lock: a slot read while
// another thread writes it may mix words of two writes. Its high key word is recovered only
// when all three words come from one write (or from writes of the same words), so a mixed slot
// matches no position and is never taken for one.
struct TtSlot {
  uint32_t keyAndMove;
  uint32_t keyHigh;
  uint32_t info;
};
static_assert(sizeof(TtSlot) == 12);

// The high key word a slot's words carry.
constexpr uint32_t SlotKeyHigh(const TtSlot& s) { return s.keyHigh ^ s.keyAndMove ^ s.info; }
constexpr Move SlotMove(const TtSlot& s) { return static_cast<Move>(s.keyAndMove & 0xFFFF); }
constexpr unsigned SlotDepth(const TtSlot& s) { return s.info & 0x7F; }
constexpr unsigned SlotBound(const TtSlot& s) { return (s.info >> 7) & 3; }
constexpr unsigned SlotGeneration(const TtSlot& s) { return (s.info >> 9) & 0x1FF; }
constexpr int SlotScore(const TtSlot& s) { return static_cast<int>(s.info >> 18) - 8190; }
// A slot of generation 0 holds a book move and no search result: its depth, bound and score
// bits are whatever the slot held before (zero after a clear) and must not be read as a result.
constexpr bool IsBookSlot(const TtSlot& s) { return SlotGeneration(s) == 0; }

// A bucket's slots count only while its epoch equals TtEpoch: a clear moves TtEpoch on, and
// every bucket of an earlier epoch then reads as three zeroed slots, as if cleared one by one.
struct TtBucket {
  TtSlot slot[3];
  uint32_t epoch;
};
static_assert(sizeof(TtBucket) == 40);

// The table: TtBucketCount buckets at TranspositionTable, the first half for Black to move, the
// second for White to move (TtHalfBuckets each). Its size is set by ResizeTranspositionTable; the
// default, 2^21 buckets of 40 bytes, is 80 MB.
inline constexpr uint32_t DefaultTtMegabytes = 80;
inline constexpr uint32_t DefaultTtBucketCount = 1u << 21;
static_assert(uint64_t{DefaultTtBucketCount} * sizeof(TtBucket) == uint64_t{DefaultTtMegabytes} << 20);
// The largest table ResizeTranspositionTable makes (a larger request gets this size).
inline constexpr uint32_t MaxTtMegabytes = 65536;
extern TtBucket* TranspositionTable;
extern uint32_t TtBucketCount;  // always even: two halves
extern uint32_t TtHalfBuckets;  // TtBucketCount / 2
// Generation written with every search store; 1 during play.
extern uint16_t TtGeneration;
// The epoch of the table's live buckets; never 0, so the zero-initialised table starts empty.
extern uint32_t TtEpoch;

// Starts loading the cache line of address p; changes nothing. An asm statement, because the
// compiler treats __builtin_prefetch as free of effects and drops a loop made only of them.
inline void PrefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}
// The index of the bucket of a position with this key and side to move, in a table of
// halfBuckets buckets a half. The low key word, rotated left by 12 so that its bits 0-19 lead,
// is a fraction of 2^32 that picks the bucket in the side's half by a multiply-shift; with the
// side as bit 32 the same product adds the half's start:
// ((side << 32 | rotated) * halfBuckets) >> 32 = side * halfBuckets + the bucket in the half.
// Any half size works, and with the default 2^20 buckets a half the index is
// (side << 20) | (key & 0xFFFFF), that of the table when its size was fixed.
constexpr size_t TtBucketIndex(HashKey key, int sideToMove, uint32_t halfBuckets) {
  const uint64_t fraction =
      (uint64_t{static_cast<uint32_t>(sideToMove)} << 32) | std::rotl(static_cast<uint32_t>(key), 12);
  return static_cast<size_t>((fraction * halfBuckets) >> 32);
}
static_assert(TtBucketIndex(0x0123456789ABCDEFull, 1, DefaultTtBucketCount / 2) == ((1u << 20) | 0xBCDEF));
static_assert(TtBucketIndex(0x0123456789ABCDEFull, 0, DefaultTtBucketCount / 2) == 0xBCDEF);
// The current table's bucket of a position with this key and side to move.
inline TtBucket& TtBucketOf(HashKey key, int sideToMove) {
  return TranspositionTable[TtBucketIndex(key, sideToMove, TtHalfBuckets)];
}
// Starts loading into the cache the bucket that a position with this key and side to move
// indexes; changes nothing.
inline void PrefetchTtBucket(HashKey key, int sideToMove) {
  // A 40-byte bucket may straddle two cache lines.
  const char* bucket = reinterpret_cast<const char*>(&TtBucketOf(key, sideToMove));
  PrefetchLine(bucket);
  PrefetchLine(bucket + sizeof(TtBucket) - 1);
}
// Starts loading the current position's bucket, so that the probe of a node just entered
// finds it there; changes nothing.
inline void PrefetchTranspositionTable() { PrefetchTtBucket(Pos.hashKey, Pos.sideToMove); }

// Starts loading the bucket of the position after a quiet move or a capture of the current
// position (other kinds are skipped). The key leaves castling rights out: a move that changes
// them only wastes the prefetch. Changes nothing.
inline void PrefetchChildTtBucket(Move move) {
  const int kind = MoveKindOf(move);
  if (kind != Quiet && kind != Capture) return;
  const Square from = MoveFrom(move), to = MoveTo(move);
  const int mover = Pos.board[from];
  HashKey key = Pos.hashKey ^ ZobristKeys[mover][from] ^ ZobristKeys[mover][to];
  if (kind == Capture) key ^= ZobristKeys[Pos.board[to]][to];
  if (Pos.epSquare != 0) key ^= ZobristKeys[0][Pos.epSquare];
  PrefetchTtBucket(key, Pos.sideToMove ^ 1);
}

// Empties every slot in constant time (a new epoch); zeroes the whole table only when its pages
// have not been touched yet (the default table's first clear, before any search runs) and when
// the epoch counter wraps.
void ClearTranspositionTable();
// Replaces the table by an empty one of about megabytes MB (1 to MaxTtMegabytes; 0 counts as 1),
// its pages touched at once; false, with the old table kept as it was, when the machine's memory
// is smaller or the allocation fails. Only while the engine thread is idle.
bool ResizeTranspositionTable(uint32_t megabytes);
// The table's size in MB as last set (DefaultTtMegabytes until a resize).
uint32_t TranspositionTableMegabytes();
// Permille of the slots of the first 1000 buckets that hold a search result of the current
// epoch (book slots not counted). Reads the table: on the engine thread or while it is idle.
int TranspositionTableHashfull();
// The current position's bucket, its slots zeroed first when it belongs to an earlier epoch.
TtBucket& CurrentTtBucket();
// The first slot (0, 1, 2) of the current position's bucket that matches it, as this thread
// read it (a copy that stays until the thread's next probe), or nullptr.
const TtSlot* ProbeTranspositionTable();
// Empties the first slot of the current position's bucket that matches it.
void ClearPositionSlot();
// Stores a search result for the current position under the replacement policy; returns the
// slot as written (a copy that stays until the thread's next store), or nullptr when a deeper
// slot of the position refused it.
const TtSlot* StoreSearchResult(Move move, int score, unsigned depth, unsigned bound);
// Writes a book move into slot 0 of the current position's bucket, generation 0.
void StoreBookMove(Move move);

// Search control, shared with the front end.
// The front end's state, written only by the main thread; the search reads it to mark the
// iterations of a search on the opponent's time in the log.
enum EngineModeValue : int32_t { Idle = 0, Thinking = 1, Pondering = 2, WaitingForMove = 3, Quitting = 4 };
extern std::atomic<int32_t> EngineMode;
extern std::atomic<uint8_t> StopFlag;  // 1 = stop as soon as possible
extern uint32_t MaxSearchDepth;        // deepest iteration allowed

// One search thread's working state: the board, move lists and pawn cache it searches with, and
// what its search learns and counts. The main worker is the engine's: the main board (the
// game's), arena and cache, which the front end and the main search thread share as they share
// the engine thread's events. Each helper thread of a parallel search has a worker of its own.
struct SearchWorker {
  BoardState* board;
  ScoredMove* moveLists;
  PawnCache* pawnCache;
  uint32_t historyTable[2][4096];  // history counters by side and the from-to bits of a move
  // Nodes searched (SearchNode and Quiesce calls), written only by the worker's thread; other
  // threads read it for the sum over threads.
  std::atomic<uint64_t> nodeCount;
  int selectiveDepth;         // deepest ply a node of the current search has reached
  int32_t checkCount[2];      // in-check nodes on the current path, by side
  uint32_t iterationDepth;    // depth of the current iteration
  uint32_t completedDepth;    // depth of the last iteration the search completed
  Move rootCurrentMove;       // the root move being searched
  int rootCurrentMoveNumber;  // its number in the current iteration's order (from 1)
  // -1 while the best line is searched again after failing low, +1 during any other repeated
  // search of an iteration, else 0.
  std::atomic<int32_t> aspirationFailFlag;
  int rootLineStart;        // the root list's entry SearchRoot begins at (a later line of several)
  ScoredMove rootFailHigh;  // the move that failed high at the root in the current iteration
  TtSlot ownRootSlot;       // the root slot this search last wrote, while ownRootSlotWritten
  bool ownRootSlotWritten;
};
extern SearchWorker MainWorker;
// The calling thread's worker: the main one unless the thread bound another (BindWorker).
extern constinit thread_local SearchWorker* ThreadWorker __attribute__((tls_model("local-exec")));
// Makes worker the calling thread's, with its board, move lists and pawn cache.
void BindWorker(SearchWorker& worker);

// The calling thread's search state, named as fields of its worker.
#define AspirationFailFlag (ThreadWorker->aspirationFailFlag)
#define IterationDepth (ThreadWorker->iterationDepth)
#define CheckCount (ThreadWorker->checkCount)
// History counters by side and the from-to bits of a move.
#define HistoryTable (ThreadWorker->historyTable)
// The first entry of the root move list.
#define SearchResult (RootMoveList[0])
// Zeroes the HistoryTable.
void ClearHistoryTable();
// Zeroes the killer moves of all search frames.
void ClearKillerMoves();
// Empties every table a search learns from, for a new position: the transposition table, the
// HistoryTable, the killer moves and the pawn-structure cache; TtGeneration back to 1.
void ResetSearchTables();

// Node counter: one per SearchNode and Quiesce call; read by the bench tool.
#define NodeCount (ThreadWorker->nodeCount)
// Deepest ply a node of the current search has reached (the root is ply 0).
#define SelectiveDepth (ThreadWorker->selectiveDepth)
// The root move being searched and its number in the current iteration's order (from 1).
#define RootCurrentMove (ThreadWorker->rootCurrentMove)
#define RootCurrentMoveNumber (ThreadWorker->rootCurrentMoveNumber)

// The most lines a search finds at once.
inline constexpr int MaxMultiPv = 64;
// How the next search runs, set by the front end before it starts the engine. The defaults
// are the play of the xboard modes (and the bench): iterations from depth 2, seeded from the
// table's root slot, a drawn root claimed unsearched, no node limit and every root move.
struct SearchSettings {
  // Iterations start at depth 1, and every iteration searches the root's moves: no depth,
  // window or cut-off is taken from the table's root slot, and a drawn root is searched too.
  bool fromDepthOne = false;
  // The search stops (as on a stop request) once NodeCount reaches this count.
  uint64_t nodeStop = UINT64_MAX;
  // Only these legal root moves are searched when rootMoveCount > 0.
  int rootMoveCount = 0;
  Move rootMoves[256];
  // The number of best lines each iteration finds, each with its exact score (1 to MaxMultiPv;
  // at most the root's legal moves); the move played is the first line's.
  int multiPv = 1;
};
extern SearchSettings NextSearch;
// The lines every search finds (the MultiPV option of both protocols; 1 to MaxMultiPv).
extern int SearchLines;
// Resets NextSearch to the defaults, with SearchLines lines.
void ResetSearchSettings();
// Called on the engine thread about every 1,024 nodes when set, for the front end's progress
// lines; the node limit is checked at the same points.
extern void (*ProgressReport)();

// Depth of the last iteration the search completed (0 before the first).
#define CompletedDepth (ThreadWorker->completedDepth)

// Called on the engine thread after each completed iteration, once for each of its lines (depth,
// score, the moves of the variation its log line shows, the line's number from 1, best first)
// when set; the front end prints thinking lines through it.
struct PrincipalVariation;
extern void (*IterationReport)(unsigned depth, int score, const PrincipalVariation& line, int lineNumber);

// The parallel search. Most search threads: the main one and up to 63 helpers.
inline constexpr int MaxSearchThreads = 64;
// The number of threads the next searches use (clamped to 1 ... MaxSearchThreads): the main
// search thread and count - 1 helpers, each with a worker of its own, sharing the table. Any
// thread may set it at any time; a search takes the count at its start, and the helpers it
// needs first are started then (once: they park between searches, and a lower count leaves the
// extra ones parked). With one thread the search is the main search alone.
void SetSearchThreads(int count);
int SearchThreads();
// The node counters of every worker summed: the main one's and every helper's (each counts on
// over the searches). Any thread may read it at any time.
uint64_t SearchedNodes();

// The whole search for the current position; leaves the result in SearchResult and returns
// its move.
Move IterativeDeepening();
int SearchRoot(int alpha, int beta);
int SearchNode(int depth, int ply, int alpha, int beta, bool nullAllowed);
int Quiesce(int qdepth, int ply, int alpha, int beta);
// How a principal variation ends: after the plies asked for (Length), at a position the table
// has no slot for (NoEntry), at a mated or stalemated position (Mate, Stalemate), or at a stored
// move that is no legal move there (Cut).
enum class LineEnd : uint8_t { Length, NoEntry, Mate, Stalemate, Cut };
// The longest line: one move per iteration depth.
inline constexpr int MaxLineMoves = 128;
struct PrincipalVariation {
  Move moves[MaxLineMoves];
  int count;
  LineEnd end;
};
// Collects the table's line from the current position, at most n (below MaxLineMoves) plies;
// with first given, the line starts with that move instead of the table's. Each move is made to
// find the next and taken back; the position is as before when it returns.
void CollectPrincipalVariation(PrincipalVariation& line, int n, Move first = 0);
// The collected line as the log writes it into buffer (room for 1024 characters): each move and
// a blank, then "NOE " (no slot), "# " (mate) or "1/2 - 1/2 (stalemate)".
void FormatPrincipalVariation(char* buffer, const PrincipalVariation& line);
// Collects the line (as CollectPrincipalVariation) and writes it into buffer.
void FormatPrincipalVariation(char* buffer, int n, Move first = 0);
