// With one search thread the engine prints what it printed before there were threads: a
// fixed-depth session in each protocol against the output the single-threaded engine gave,
// with the times and speeds (and the progress lines a slow build prints) taken out.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frontend/engine_process.h"

namespace {

std::string Golden(const char* name) { return ReadWholeFile(std::string(QUILLO_SOURCE_DIR "/tests/data/") + name); }

// UCI output without its times, speeds and once-a-second progress lines.
std::string MaskUci(const std::string& output) {
  std::string masked;
  for (std::string line : SplitLines(output)) {
    if (line.find(" currmove ") != std::string::npos || line.rfind("info nodes ", 0) == 0) continue;
    line = std::regex_replace(line, std::regex(" nps [0-9]+"), " nps *");
    line = std::regex_replace(line, std::regex(" time [0-9]+"), " time *");
    masked += line + "\n";
  }
  return masked;
}

// xboard output after the handshake's feature lines, the thinking lines without their times.
std::string MaskXboard(const std::string& output) {
  std::string masked;
  bool afterHandshake = false;
  for (std::string line : SplitLines(output)) {
    if (line == "feature done=1") {
      afterHandshake = true;
      continue;
    }
    if (!afterHandshake) continue;
    masked += std::regex_replace(line, std::regex("^([0-9]+ -?[0-9]+) [0-9]+ "), "$1 * ") + "\n";
  }
  return masked;
}

TEST(OneThread, FixedDepthSessionsPrintWhatTheSingleThreadedEngineDid) {
  const std::string uciGolden = Golden("depth8_session_uci.txt");
  const std::string xboardGolden = Golden("depth8_session_xboard.txt");
  ASSERT_FALSE(uciGolden.empty());
  ASSERT_FALSE(xboardGolden.empty());
  const std::string uciSession = "ucinewgame\nposition startpos moves e2e4 c7c5 g1f3\ngo depth 8\n";
  const std::string xboardSession = "new\nforce\ne2e4\nc7c5\ng1f3\npost\nsd 8\ngo\n";
  // The default, and one thread set after two: the end of input lets the search finish.
  for (const std::string& threads :
       {std::string(), std::string("setoption name Threads value 2\nsetoption name Threads value 1\n")}) {
    SCOPED_TRACE(threads);
    EngineSandbox sandbox;
    const EngineRun run = sandbox.Run(threads + uciSession, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(MaskUci(run.output), uciGolden);
  }
  for (const std::string& cores : {std::string(), std::string("cores 2\ncores 1\n")}) {
    SCOPED_TRACE(cores);
    EngineSandbox sandbox;
    const EngineRun run = sandbox.Run("xboard\nprotover 2\n" + cores + xboardSession, 120000, "--extended");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(MaskXboard(run.output), xboardGolden);
    EXPECT_EQ(FindLine(run.log, "-THREADS:"), -1) << "one thread logs no thread line";
  }
}

}  // namespace
