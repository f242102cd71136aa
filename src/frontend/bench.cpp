/*
 * Runs searches on the engine thread and totals them. SearchOnEngineThread starts one search, then
 * waits for the stopped event or stops the search at a deadline, and measures its nodes and time.
 * RunBench sets up each listed position without the book, searches it and sums the outcomes,
 * returning at the first rejected position.
 */
#include "frontend/bench.h"

#include <cstdio>

#include "book/setup.h"
#include "frontend/bench_positions.h"
#include "frontend/engine.h"
#include "search/search.h"

SearchOutcome SearchOnEngineThread(int depth, int32_t stopAfterMs) {
  LaunchEngineThread();
  NodeCount = 0;
  // Nodes are taken as the difference from this reading, so that nodes counted before this search
  // stay out of the outcome.
  const uint64_t nodesBefore = SearchedNodes();
  const int32_t start = ClockMs();
  EngineMode = Thinking;
  StartEngine(depth);
  if (stopAfterMs >= 0 && !EngineStoppedEvent.WaitFor(static_cast<uint32_t>(stopAfterMs))) {
    StopEngine();
  } else {
    EngineStoppedEvent.Wait();
  }
  const int32_t end = ClockMs();
  EngineMode = Idle;
  return SearchOutcome{CompletedDepth, SearchResult.score, SearchResult.move, SearchedNodes() - nodesBefore,
                       end - start};
}

BenchTotals RunBench(int depth, void (*report)(int index, const SearchOutcome& outcome)) {
  BenchTotals totals{0, 0, true};
  int index = 0;
  for (const char* fen : BenchPositions) {
    ++index;
    if (!SetupPosition(fen, false)) {
      std::fprintf(stderr, "bench: position rejected: %s\n", fen);
      totals.ok = false;
      return totals;
    }
    const SearchOutcome outcome = SearchOnEngineThread(depth);
    if (report != nullptr) report(index, outcome);
    totals.nodes += outcome.nodes;
    totals.timeMs += outcome.timeMs;
  }
  return totals;
}
