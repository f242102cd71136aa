// Thinking output of the extended mode: one line per finished search iteration, printed on the
// engine thread while the main thread waits for the move.
#pragma once

#include <atomic>

#include "search/search.h"

// Extended mode: thinking lines are printed after each search iteration ("post").
extern std::atomic<bool> PostThinking;

// The last finished iteration of the running search, for the analysis mode's "." (written on the
// engine thread, read on the main thread): its depth, the nodes searched so far, its best move.
extern std::atomic<uint32_t> ReportedDepth;
extern std::atomic<uint64_t> ReportedNodes;
extern std::atomic<uint16_t> ReportedMove;
// The running search as it goes, published by the engine thread about every 1,024 nodes for the
// analysis mode's ".": nodes so far, the depth being searched, the root move being searched and
// its number among the root's legal moves in this iteration.
extern std::atomic<uint64_t> LiveNodes;
extern std::atomic<uint32_t> LiveDepth;
extern std::atomic<uint16_t> LiveMove;
extern std::atomic<int32_t> LiveMoveNumber;
// The opponent's move a ponder search is for, set before the search starts; its thinking lines
// begin with it while the engine ponders.
extern Move PonderSearchMove;

// Zeroes the reported and live figures: no search has any yet. Only while the engine is idle.
void ClearSearchProgress();
// The engine thread's search in the extended mode: IterativeDeepening, counting the thinking
// lines' nodes from its start.
Move SearchWithThinking();
// The extended mode's progress hook (ProgressReport): publishes the live figures.
void PublishSearchProgress();
// With "post" on: prints the thinking line of one line (its number from 1) of a finished
// iteration: depth, score, time in centiseconds, nodes, the variation's moves. Runs on the
// engine thread.
void PrintThinkingLine(unsigned depth, int score, const PrincipalVariation& line, int lineNumber);
