// The bench's node total is the search's signature: any change to move generation, ordering,
// evaluation or search that alters the tree changes it. A change meant to alter the search
// updates the number here in the same commit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int SignatureDepth = 5;
constexpr unsigned long long SignatureNodes = 574998;
// The deeper total catches what shows only after the caches have filled over many nodes: an
// evaluation that writes the pawn cache at another moment, for instance, left the depth-5 total
// as it was and changed this one. Checked in optimised builds, where it takes about a second.
constexpr int DeepSignatureDepth = 7;
constexpr unsigned long long DeepSignatureNodes = 4708376;

// Runs the bench tool in a fresh directory (it writes Quillo.log there) and returns its output.
std::string RunBench(int depth) {
  std::string dir = (std::filesystem::temp_directory_path() / "quillo-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return "";
  const std::string command = "cd '" + dir + "' && '" QUILLO_BENCH_PATH "' bench " + std::to_string(depth);
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return output;
}

// The node total of the bench at depth, or 0 when the output has none.
unsigned long long BenchNodes(int depth, std::string* output) {
  *output = RunBench(depth);
  const size_t last = output->rfind("bench nodes ");
  unsigned long long nodes = 0;
  long long timeMs = 0, nps = 0;
  if (last == std::string::npos ||
      std::sscanf(output->c_str() + last, "bench nodes %llu time_ms %lld nps %lld", &nodes, &timeMs, &nps) != 3) {
    return 0;
  }
  return nodes;
}

TEST(Bench, NodeTotalIsTheSearchSignature) {
  std::string output;
  EXPECT_EQ(BenchNodes(SignatureDepth, &output), SignatureNodes) << output;
  // Every position line reports the fixed depth, except the mates and the dead roots.
  EXPECT_NE(output.find("position 30 "), std::string::npos);
}

#ifdef NDEBUG
TEST(Bench, DeeperNodeTotalIsTheSearchSignatureToo) {
  std::string output;
  EXPECT_EQ(BenchNodes(DeepSignatureDepth, &output), DeepSignatureNodes) << output;
}
#endif

}  // namespace
