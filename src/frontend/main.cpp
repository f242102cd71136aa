// The engine's entry point: the command loop on standard input and output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/bench.h"
#include "frontend/commandloop.h"
#include "frontend/engine.h"
#include "frontend/uci.h"
#include "log/output.h"
#include "position/tables.h"
#include "system/system.h"

namespace {

int RunBenchCommand(const char* depthText) {
  int depth = DefaultBenchDepth;
  if (depthText != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(depthText, &end, 10);
    if (end == depthText || *end != 0 || value < 1 || value > 127) {
      std::fprintf(stderr, "usage: quillo bench [depth 1..127]\n");
      return 2;
    }
    depth = static_cast<int>(value);
  }
  InitTables();
  const BenchTotals totals = RunBench(depth, nullptr);
  ShutdownEngine();
  if (!totals.ok) return 2;
  Reply("%llu nodes %llu nps\n", static_cast<unsigned long long>(totals.nodes),
        static_cast<unsigned long long>(Nps(totals.nodes, totals.timeMs)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The interface sends SIGINT to its engines; the engine carries on.
  std::signal(SIGINT, SIG_IGN);
#ifdef SIGPIPE
  // A closed output is seen as a failed write (which ends the program), not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The interface reads "\n" line ends on every system.
  UseBinaryStandardStreams();
  // "--extended" turns on the extended protocol mode, "--uci" the UCI protocol; any other
  // argument is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--extended") == 0) ExtendedProtocol = true;
    if (std::strcmp(argv[i], "--uci") == 0) UciForced = true;
  }
  // "quillo bench [depth]": the bench positions at a fixed depth, for testing frameworks; the
  // node count is the same as quillo-bench bench's at that depth.
  if (argc >= 2 && std::strcmp(argv[1], "bench") == 0) return RunBenchCommand(argc > 2 ? argv[2] : nullptr);
  CommandLoop();
  return 0;
}
