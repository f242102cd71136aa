// The bench: fixed-depth searches of a fixed position list on the real engine thread, whose
// node count is the search's signature (it changes only when the search tree does).
#pragma once

#include <cstdint>

#include "position/position.h"

// What one search on the engine thread reached.
struct SearchOutcome {
  unsigned depth;
  int score;
  Move move;
  uint64_t nodes;
  int32_t timeMs;
};

// Default depth of the bench: the whole list in roughly 10 to 30 seconds on one core.
inline constexpr int DefaultBenchDepth = 9;

// Searches the current position on the engine thread (started if it is not running) until it
// ends by itself (depth reached or mate found), or until stopAfterMs when that is not negative.
SearchOutcome SearchOnEngineThread(int depth, int32_t stopAfterMs = -1);

// Totals of a bench run; ok is false when a position was rejected.
struct BenchTotals {
  uint64_t nodes;
  int32_t timeMs;
  bool ok;
};
// Sets up each bench position and searches it to depth, calling report (when given) after each.
BenchTotals RunBench(int depth, void (*report)(int index, const SearchOutcome& outcome));
// Nodes per second of nodes searched in ms milliseconds.
inline uint64_t Nps(uint64_t nodes, int32_t ms) {
  return ms > 0 ? nodes * 1000 / static_cast<uint64_t>(ms) : nodes * 1000;
}
