// quillo-bench search, bench and stop: searches through SetupPosition and the real engine
// thread, reporting depth, score, nodes, speed and the principal variation.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/setup.h"
#include "frontend/bench.h"
#include "frontend/bench_positions.h"
#include "frontend/engine.h"
#include "notation/notation.h"
#include "position/position.h"
#include "programs/bench/bench.h"
#include "search/search.h"

namespace {

// Accepts only a whole decimal number from 1 to 127. An overflowing text makes strtol return
// LONG_MAX or LONG_MIN, which also falls outside that range. The thread and line counts reuse it,
// so each still needs its own upper limit.
bool ParseDepth(const char* text, int* depth) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value < 1 || value > 127) return false;
  *depth = static_cast<int>(value);
  return true;
}

// RunBench calls this after each position's search. Flushing makes every line appear as soon as
// its position finishes, not when the run ends.
void PrintBenchLine(int index, const SearchOutcome& r) {
  char move[8];
  FormatCoordinateMove(move, r.move);
  std::printf("position %d depth %u score %d nodes %" PRIu64 " time_ms %d bestmove %s\n", index, r.depth, r.score,
              r.nodes, r.timeMs, move);
  std::fflush(stdout);
}

}  // namespace

int BenchSearch(int argc, char** argv) {
  int depth = 0;
  if (argc != 2 || !ParseDepth(argv[1], &depth)) {
    std::fprintf(stderr, "usage: quillo-bench search \"<FEN>\" <depth 1..127>\n");
    return 2;
  }
  if (!SetupPosition(argv[0], false)) {
    std::fprintf(stderr, "search: position rejected: %s\n", argv[0]);
    return 2;
  }
  const SearchOutcome r = SearchOnEngineThread(depth);
  char move[8], pv[1024];
  FormatCoordinateMove(move, r.move);
  // The variation is formatted only down to the depth the search completed.
  FormatPrincipalVariation(pv, static_cast<int>(r.depth));
  std::printf("depth %u score %d nodes %" PRIu64 " time_ms %d nps %" PRIu64 " bestmove %s pv %s\n", r.depth, r.score,
              r.nodes, r.timeMs, Nps(r.nodes, r.timeMs), move, pv);
  ShutdownEngine();
  return 0;
}

int BenchBench(int argc, char** argv) {
  int depth = DefaultBenchDepth;
  int threads = 1;
  int lines = 1;
  // Optional arguments are positional and read in order. For example, "bench 10 4" gives depth 10,
  // 4 threads and the default 1 line.
  if (argc > 3 || (argc >= 1 && !ParseDepth(argv[0], &depth)) ||
      (argc >= 2 && (!ParseDepth(argv[1], &threads) || threads > MaxSearchThreads)) ||
      (argc == 3 && (!ParseDepth(argv[2], &lines) || lines > MaxMultiPv))) {
    std::fprintf(stderr, "usage: quillo-bench bench [depth 1..127 [threads 1..%d [lines 1..%d]]]\n", MaxSearchThreads,
                 MaxMultiPv);
    return 2;
  }
  // Both settings are stored before RunBench, so every search of the run uses them.
  SetSearchThreads(threads);
  // Several lines: every search of the run finds that many (the MultiPV option).
  SearchLines = lines;
  ResetSearchSettings();
  const BenchTotals totals = RunBench(depth, PrintBenchLine);
  // A failed run exits without printing totals.
  if (!totals.ok) return 2;
  std::printf("bench nodes %" PRIu64 " time_ms %d nps %" PRIu64 "\n", totals.nodes, totals.timeMs,
              Nps(totals.nodes, totals.timeMs));
  ShutdownEngine();
  return 0;
}

int BenchStop(int argc, char** argv) {
  // Starts an unlimited search on each bench position, raises the stop after a delay and
  // measures how long the engine thread takes to go idle.
  int32_t delayMs = 300;
  // A text that is not a number reads as 0, which raises the stop immediately.
  if (argc == 1) delayMs = std::atoi(argv[0]);
  if (argc > 1 || delayMs < 0) {
    std::fprintf(stderr, "usage: quillo-bench stop [delay_ms]\n");
    return 2;
  }
  int32_t worst = 0;
  int index = 0;
  for (const char* fen : BenchPositions) {
    ++index;
    if (!SetupPosition(fen, false)) return 2;
    LaunchEngineThread();
    EngineMode = Thinking;
    StartEngine(128);
    // A search that finishes within the delay has no latency to measure, so it is left out of the
    // worst figure.
    if (EngineStoppedEvent.WaitFor(static_cast<uint32_t>(delayMs))) {
      std::printf("position %d ended by itself\n", index);
      continue;
    }
    // The latency is how long StopEngine takes to return.
    const int32_t raised = ClockMs();
    StopEngine();
    const int32_t latency = ClockMs() - raised;
    if (latency > worst) worst = latency;
    std::printf("position %d stop_latency_ms %d depth %u\n", index, latency, CompletedDepth);
  }
  // If every position ended by itself, the worst latency stays 0.
  std::printf("stop worst_latency_ms %d\n", worst);
  ShutdownEngine();
  return 0;
}
