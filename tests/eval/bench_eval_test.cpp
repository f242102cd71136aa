// quillo-bench eval: the score line, the term breakdown and the refusal of a bad position.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/tool_folder.h"

namespace {

struct BenchRun {
  int exitCode;
  std::string output;  // standard output and standard error
};

// Runs the tool's eval subcommand through a shell, with stderr folded into stdout by 2>&1, and
// gathers every line until end of stream; arguments are pasted in unquoted, so a position must
// carry its own quotes.
BenchRun RunBenchEval(const std::string& arguments) {
  const std::string command = InToolFolder() + QUILLO_BENCH_PATH + " eval " + arguments + " 2>&1";
  // exitCode stays -1 if the pipe cannot be opened.
  BenchRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  // A tool killed by a signal yields -1, which fails every exit-code expectation.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(BenchEval, PrintsTheScoreFromTheSideToMove) {
  BenchRun white = RunBenchEval("\"4k3/8/8/8/8/8/8/R3K3 w - -\"");
  EXPECT_EQ(white.exitCode, 0);
  EXPECT_EQ(white.output, "eval 612\n");
  BenchRun black = RunBenchEval("\"4k3/8/8/8/8/8/8/R3K3 b - -\"");
  EXPECT_EQ(black.output, "eval -612\n");
}

TEST(BenchEval, TermsComeFirstFromWhitesView) {
  // Black moves, yet each term line is White's view: 92 - 320 - 327 + 512 - 100 = -143, so the
  // final line reads 143 for Black.
  BenchRun run = RunBenchEval("\"4k3/8/8/2nb4/8/8/4P3/R3K3 b - -\" --terms");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "king tables 0\n"
            "shelter 0\n"
            "pawn structure 92\n"
            "knights -320\n"
            "bishops -327\n"
            "rooks 512\n"
            "queens 0\n"
            "imbalance -100\n"
            "attack product 0\n"
            "material total 12\n"
            "king file counts white 0 black 0\n"
            "tropism white 0 black 2\n"
            "eval 143\n");
}

TEST(BenchEval, RejectedPositionExitsWith2) {
  // The cases are text that is no position, a board without a white king, and no position argument
  // at all.
  for (const char* arguments : {"\"not a position\"", "\"4k3/8/8/8/8/8/8/8 w - -\"", ""}) {
    BenchRun run = RunBenchEval(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    // Neither the first line nor any later line may begin with "eval ", so no score is printed
    // beside the error.
    EXPECT_NE(run.output.rfind("eval ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("\neval "), run.output.npos) << run.output;
    EXPECT_FALSE(run.output.empty()) << "an error line is expected";
  }
}
}  // namespace
