// Search state shared with the front end, and the tables cleared by every position setup.
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

std::atomic<int32_t> EngineMode{Idle};
// Set to 1 by NodeCheckpoint once the node limit is reached; StopRequested honours it only from
// iteration depth 3 on.
std::atomic<uint8_t> StopFlag{0};
uint32_t MaxSearchDepth = 127;
SearchWorker MainWorker{.board = &MainBoard,
                        .moveLists = MainMoveListArena,
                        .pawnCache = &MainPawnCache,
                        .historyTable = {},
                        .nodeCount = 0,
                        .selectiveDepth = 0,
                        .checkCount = {},
                        .iterationDepth = 2,
                        .completedDepth = 0,
                        .rootCurrentMove = 0,
                        .rootCurrentMoveNumber = 0,
                        .aspirationFailFlag = 0,
                        .rootLineStart = 0,
                        .rootFailHigh = {},
                        .ownRootSlot = {},
                        .ownRootSlotWritten = false};
// Thread-local: every thread starts on MainWorker, and a helper thread sees its own worker only
// after BindWorker, so the search state read through ThreadWorker is per thread.
constinit thread_local SearchWorker* ThreadWorker = &MainWorker;
SearchSettings NextSearch;
int SearchLines = 1;
void (*ProgressReport)() = nullptr;

// Must run on a thread before it searches, so that its board, move lists and pawn cache are those
// of the bound worker.
void BindWorker(SearchWorker& worker) {
  ThreadWorker = &worker;
  ThreadBoard = worker.board;
  ThreadMoveListArena = worker.moveLists;
  ThreadPawnCache = worker.pawnCache;
}

void ResetSearchSettings() {
  NextSearch = SearchSettings{};
  NextSearch.multiPv = SearchLines;
}

void NodeCheckpoint() {
  // The main search watches the node limit, over the nodes of every thread, and reports.
  if (ThreadWorker != &MainWorker) return;
  // The sum includes every helper's nodes, but only the main thread checks it, every 1,024th of
  // its own nodes.
  if (SearchedNodes() >= NextSearch.nodeStop) StopFlag.store(1, std::memory_order_relaxed);
  if (ProgressReport != nullptr) ProgressReport();
}

void ClearHistoryTable() { std::memset(HistoryTable, 0, sizeof HistoryTable); }

void ClearKillerMoves() {
  for (PlyFrame& frame : PlyFrames) frame.killerMoves[0] = frame.killerMoves[1] = 0;
}

// The transposition table is shared and cleared once here; NoteSearchTablesReset makes each helper
// empty its own history, killer and pawn tables when it is next woken.
void ResetSearchTables() {
  ClearTranspositionTable();
  ClearHistoryTable();
  ClearKillerMoves();
  ClearPawnHashTable();
  TtGeneration = 1;
  NoteSearchTablesReset();
}
