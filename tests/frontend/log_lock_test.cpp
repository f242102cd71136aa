// Two engines in one folder: the first keeps its Quillo.log whole, the second writes a log named
// after its process id, and Quillo.log goes to the next engine once the first has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/engine_process.h"

namespace {

using Lines = std::vector<std::string>;

// Waits until the log file has a line that starts with text; false after timeoutMs.
bool WaitForLine(const std::filesystem::path& file, const std::string& text, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FindLine(SplitLines(ReadWholeFile(file)), text) < 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The names of the log files in the folder, sorted.
Lines LogFiles(const std::filesystem::path& dir) {
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LogLock, ASecondEngineInTheFolderWritesALogOfItsOwn) {
  EngineSandbox sandbox;
  const std::filesystem::path shared = sandbox.Dir() / "Quillo.log";
  EngineSession first(sandbox);
  first.Send("xboard\nfirst-1\n");
  ASSERT_TRUE(WaitForLine(shared, "::cmd:: first-1"));
  EngineSession second(sandbox);
  const std::filesystem::path own = sandbox.Dir() / ("Quillo." + std::to_string(second.Pid()) + ".log");
  second.Send("xboard\nsecond-1\n");
  ASSERT_TRUE(WaitForLine(own, "::cmd:: second-1"));
  // The first goes on writing after the second has started.
  first.Send("first-2\n");
  ASSERT_TRUE(WaitForLine(shared, "::cmd:: first-2"));
  second.Send("second-2\nquit\n");
  EngineRun secondRun = second.Finish();
  first.Send("first-3\nquit\n");
  EngineRun firstRun = first.Finish();
  ASSERT_TRUE(firstRun.finished && secondRun.finished);
  EXPECT_EQ(firstRun.exitCode, 0);
  EXPECT_EQ(secondRun.exitCode, 0);

  const std::string firstText = ReadWholeFile(shared);
  const std::string secondText = ReadWholeFile(own);
  EXPECT_EQ(firstText.find('\0'), std::string::npos) << "Quillo.log has a hole";
  EXPECT_EQ(secondText.find('\0'), std::string::npos);
  EXPECT_EQ(CommandWords(SplitLines(firstText)), (Lines{"first-1", "first-2", "first-3", "quit"}));
  EXPECT_EQ(CommandWords(SplitLines(secondText)), (Lines{"second-1", "second-2", "quit"}));
  // Each log is a whole run: from the engine thread's first line to its last.
  for (const std::string* text : {&firstText, &secondText}) {
    const Lines lines = SplitLines(*text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "-M: exited StartEngine");
  }

  // With the first engine gone, the next one takes Quillo.log again, emptied.
  EngineRun third = sandbox.Run("xboard\nthird-1\nquit\n");
  ASSERT_TRUE(third.finished);
  EXPECT_EQ(CommandWords(third.log), (Lines{"third-1", "quit"}));
  EXPECT_EQ(LogFiles(sandbox.Dir()), (Lines{own.filename().string(), "Quillo.log"}));
}

}  // namespace
