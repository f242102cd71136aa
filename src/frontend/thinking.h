// Thinking output of the extended mode: one line per finished search iteration, printed on the
// engine thread while the main thread waits for the move.
#pragma once

#include <atomic>

#include "search/search.h"

// Extended mode: thinking lines are printed after each search iteration ("post").
extern std::atomic<bool> PostThinking;

// The engine thread's search in the extended mode: IterativeDeepening, counting the thinking
// lines' nodes from its start.
Move SearchWithThinking();
// With "post" on: prints the thinking line of a finished iteration (depth, score, time in
// centiseconds, nodes, the variation's moves). Runs on the engine thread.
void PrintThinkingLine(unsigned depth, int score, const PrincipalVariation& line);
