// scripts/check-layers: it passes on the repository and fails on a tree whose source includes a
// header of a layer above its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Result of one check run; status stays -1 when popen fails or the script does not exit normally,
// such as when killed by a signal.
struct CheckRun {
  int status = -1;
  std::string output;
};

// Runs the layer check on tree and returns its exit status and output.
CheckRun RunCheck(const fs::path& tree) {
  // Both paths sit in single quotes so spaces reach bash intact, and 2>&1 merges stderr so the
  // captured output includes the script's error messages.
  const std::string command =
      std::string("bash '") + QUILLO_SOURCE_DIR + "/scripts/check-layers' '" + tree.string() + "' 2>&1";
  CheckRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A scratch tree with one source file of the given text under src/.
class ScratchTree {
 public:
  // The process id in the name keeps concurrent test processes apart, and remove_all clears any
  // tree left by an earlier run with the same id.
  ScratchTree() : root_(fs::temp_directory_path() / ("quillo-layers-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
  }
  ~ScratchTree() { fs::remove_all(root_); }
  void Write(const std::string& file, const std::string& text) {
    const fs::path path = root_ / "src" / file;
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before any check
    // runs.
    std::ofstream(path) << text;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

TEST(CheckLayers, PassesOnTheRepository) {
  // On failure the script's output is printed.
  const CheckRun run = RunCheck(QUILLO_SOURCE_DIR);
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST(CheckLayers, PassesOnDownwardIncludes) {
  ScratchTree tree;
  tree.Write("position/position.h", "#pragma once\n#include \"log/log.h\"\n");
  tree.Write("search/search.h", "#pragma once\n#include \"position/position.h\"\n");
  tree.Write("search/iterate.cpp", "#include \"search/search.h\"\n#include \"log/log.h\"\n#include <cstdio>\n");
  tree.Write("book/book.cpp", "#include \"log/output.h\"\n#include \"search/search.h\"\n");
  const CheckRun run = RunCheck(tree.Root());
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST(CheckLayers, FailsOnAnUpwardInclude) {
  ScratchTree tree;
  tree.Write("search/search.h", "#pragma once\n");
  tree.Write("position/position.cpp", "#include \"position/position.h\"\n\n#include \"search/search.h\"\n");
  const CheckRun run = RunCheck(tree.Root());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("src/position/position.cpp:3: position -> search (search/search.h)"), std::string::npos)
      << run.output;
}

TEST(CheckLayers, FailsOnAFolderInNoLayer) {
  ScratchTree tree;
  tree.Write("extras/extra.cpp", "#include \"position/position.h\"\n");
  const CheckRun run = RunCheck(tree.Root());
  // Only the exit status is checked here, not the message.
  EXPECT_EQ(run.status, 1) << run.output;
}

}  // namespace
