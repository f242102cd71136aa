#include "frontend/thinking.h"

#include "frontend/engine.h"
#include "log/output.h"
#include "notation/notation.h"

std::atomic<bool> PostThinking{false};
std::atomic<uint32_t> ReportedDepth{0};
std::atomic<uint64_t> ReportedNodes{0};
std::atomic<uint16_t> ReportedMove{0};
std::atomic<uint64_t> LiveNodes{0};
std::atomic<uint32_t> LiveDepth{0};
std::atomic<uint16_t> LiveMove{0};
std::atomic<int32_t> LiveMoveNumber{0};
Move PonderSearchMove = 0;

namespace {

// Node count at the start of the running search, for the thinking lines.
uint64_t SearchNodeBase = 0;

}  // namespace

void ClearSearchProgress() {
  ReportedDepth = 0;
  ReportedNodes = 0;
  ReportedMove = 0;
  LiveNodes = 0;
  LiveDepth = 0;
  LiveMove = 0;
  LiveMoveNumber = 0;
}

Move SearchWithThinking() {
  SearchNodeBase = SearchedNodes();
  ClearSearchProgress();
  return IterativeDeepening();
}

void PublishSearchProgress() {
  LiveNodes.store(SearchedNodes() - SearchNodeBase, std::memory_order_relaxed);
  LiveDepth.store(IterationDepth, std::memory_order_relaxed);
  LiveMove.store(RootCurrentMove, std::memory_order_relaxed);
  LiveMoveNumber.store(RootCurrentMoveNumber, std::memory_order_relaxed);
}

void PrintThinkingLine(unsigned depth, int score, const PrincipalVariation& line, int lineNumber) {
  const uint64_t nodes = SearchedNodes() - SearchNodeBase;
  if (lineNumber == 1) {
    ReportedDepth = depth;
    ReportedNodes = nodes;
    ReportedMove = line.count > 0 ? line.moves[0] : 0;
  }
  if (!PostThinking.load()) return;
  // An iteration the table answered whole searched nothing: there is no line to show yet.
  if (nodes == 0) return;
  // Mates as the interface shows them: 100000 + moves to mate, -100000 - moves to be mated.
  int shown = score;
  if (score > MateThreshold) shown = 100000 + (MateScore - score + 1) / 2;
  if (score < -MateThreshold) shown = -100000 - (MateScore + score) / 2;
  const int32_t start = SearchStartClock.load();
  const int32_t centiseconds = start > 0 ? (ClockMs() - start) / 10 : 0;
  // Each coordinate move takes at most 5 characters and a blank.
  // While pondering, the line starts with the opponent's move it is pondering on.
  char moves[(MaxLineMoves + 1) * 6 + 1];
  char* out = moves;
  if (EngineMode.load() == Pondering && PonderSearchMove != 0) {
    out = FormatCoordinateMove(out, PonderSearchMove);
    if (line.count > 0) *out++ = ' ';
  }
  for (int i = 0; i < line.count; ++i) {
    if (i > 0) *out++ = ' ';
    out = FormatCoordinateMove(out, line.moves[i]);
  }
  *out = '\0';
  Reply("%u %d %d %llu %s\n", depth, shown, centiseconds < 0 ? 0 : centiseconds, static_cast<unsigned long long>(nodes),
        moves);
}
