// quillo-bench setups [count]: the cost of setting up a position as every new game, EPD line,
// conversion and fuzz input does (the board, then every search table emptied), cycling through
// the bench positions without the book.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "book/setup.h"
#include "frontend/bench_positions.h"
#include "programs/bench/bench.h"

int BenchSetups(int argc, char** argv) {
  long count = 10000;
  if (argc > 1) {
    std::fprintf(stderr, "usage: quillo-bench setups [count]\n");
    return 2;
  }
  if (argc == 1) {
    char* end = nullptr;
    count = std::strtol(argv[0], &end, 10);
    if (end == argv[0] || *end != '\0' || count < 1 || count > 100000000) {
      std::fprintf(stderr, "setups: count must be a number from 1 to 100000000: %s\n", argv[0]);
      return 2;
    }
  }
  constexpr long PositionCount = static_cast<long>(std::size(BenchPositions));
  // The first setup also pays for the table's first touch of its memory: leave it out.
  if (!SetupPosition(BenchPositions[0], false)) return 1;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    if (!SetupPosition(BenchPositions[i % PositionCount], false)) {
      std::fprintf(stderr, "setups: position rejected: %s\n", BenchPositions[i % PositionCount]);
      return 1;
    }
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::printf("setups %ld time_us %.0f per_setup_us %.2f\n", count, us, us / static_cast<double>(count));
  return 0;
}
