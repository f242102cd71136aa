// Search state shared with the front end, and the tables cleared by every position setup.
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

std::atomic<int32_t> EngineMode{Idle};
std::atomic<uint8_t> StopFlag{0};
std::atomic<int32_t> AspirationFailFlag{0};
uint32_t MaxSearchDepth = 127;
uint32_t IterationDepth = 2;
ScoredMove& SearchResult = MoveListArena[0];
int32_t CheckCount[2];
uint32_t HistoryTable[2][4096];
uint64_t NodeCount;
int SelectiveDepth;
Move RootCurrentMove;
int RootCurrentMoveNumber;
SearchSettings NextSearch;
int SearchLines = 1;
void (*ProgressReport)() = nullptr;

void ResetSearchSettings() {
  NextSearch = SearchSettings{};
  NextSearch.multiPv = SearchLines;
}

void NodeCheckpoint() {
  if (NodeCount >= NextSearch.nodeStop) StopFlag.store(1, std::memory_order_relaxed);
  if (ProgressReport != nullptr) ProgressReport();
}

void ClearHistoryTable() { std::memset(HistoryTable, 0, sizeof HistoryTable); }

void ClearKillerMoves() {
  for (PlyFrame& frame : PlyFrames) frame.killerMoves[0] = frame.killerMoves[1] = 0;
}

void ResetSearchTables() {
  ClearTranspositionTable();
  ClearHistoryTable();
  ClearKillerMoves();
  ClearPawnHashTable();
  TtGeneration = 1;
}
