// The parallel search: helper threads search the main search's root beside it, each with a
// worker of its own, sharing only the transposition table. What one finds, the others read
// there; the result is the main search's. The helpers are started once and park between
// searches.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "log/log.h"
#include "search/search_internal.h"

uint32_t SearchThreadCount = 1;

namespace {

constexpr int AspirationWidth = 30;

// A helper's worker and the storage of its board, move lists and pawn cache.
struct Helper {
  std::unique_ptr<BoardState> board = std::make_unique<BoardState>();
  std::unique_ptr<ScoredMove[]> moveLists = std::make_unique<ScoredMove[]>(MoveListArenaSize);
  std::unique_ptr<PawnCache> pawnCache = std::make_unique<PawnCache>();
  SearchWorker worker{};
  uint32_t startDepth = 3;    // the first iteration of the search it is woken for
  uint64_t resetsSeen = 0;    // SearchTableResets when its own tables were last emptied
  uint64_t searchesSeen = 0;  // the last search it was woken for
  std::thread thread;

  Helper() {
    worker.board = board.get();
    worker.moveLists = moveLists.get();
    worker.pawnCache = pawnCache.get();
    worker.iterationDepth = 2;
  }
};

// Threads the next searches use, as last set.
std::atomic<int> RequestedThreads{1};
// How often ResetSearchTables ran: a helper empties its own tables when it has missed one.
std::atomic<uint64_t> SearchTableResets{0};

// Every helper ever started; they are only added (a lower thread count leaves the extra ones
// parked), so that the sum of the node counters never goes back. HelperCount is published after
// the helper's slot is written, so that any thread may walk the first HelperCount.
Helper* Helpers[MaxSearchThreads - 1];
std::atomic<int> HelperCount{0};

// The handover between the main search thread and the helpers it wakes.
std::mutex PoolMutex;
std::condition_variable PoolWake;  // a new search, or the end of the program
std::condition_variable PoolIdle;  // the last helper of a search has parked
uint64_t SearchNumber = 0;         // counts the searches the helpers were woken for
int WokenHelpers = 0;              // helpers of the current search
uint64_t NodesBeforeSearch = 0;    // SearchedNodes() when the current search woke its helpers
int RunningHelpers = 0;            // of those, the ones still searching
bool PoolClosing = false;

// The helper's iterations: those of the main search without its log, reports and final move,
// from its start depth on until the stop, a proven mate or the depth limit.
void HelperIterations(uint32_t startDepth) {
  CheckCount[0] = CheckCount[1] = 0;
  PlyFrames[0].moveListEnd = nullptr;
  SelectiveDepth = 0;
  CompletedDepth = 0;
  RootFailHigh = ScoredMove{};
  OwnRootSlotWritten = false;
  int alpha0 = -MateScore, beta0 = MateScore;
  for (IterationDepth = startDepth; IterationDepth <= MaxSearchDepth; ++IterationDepth) {
    int v = SearchIteration(alpha0, beta0);
    if (StopRequested()) break;
    CompletedDepth = IterationDepth;
    const int d = static_cast<int>(IterationDepth);
    if (SearchResult.move == MoveStalemate || v <= d - MateScore || v >= MateScore - d) break;
    alpha0 = v - AspirationWidth;
    beta0 = v + AspirationWidth;
  }
}

void HelperThread(Helper* helper) {
  BindWorker(helper->worker);
  std::unique_lock<std::mutex> lock(PoolMutex);
  for (;;) {
    PoolWake.wait(lock, [helper] { return PoolClosing || helper->searchesSeen != SearchNumber; });
    if (PoolClosing) return;
    helper->searchesSeen = SearchNumber;
    lock.unlock();
    const uint64_t resets = SearchTableResets.load(std::memory_order_relaxed);
    if (helper->resetsSeen != resets) {
      helper->resetsSeen = resets;
      ClearHistoryTable();
      ClearKillerMoves();
      ClearPawnHashTable();
    }
    HelperIterations(helper->startDepth);
    lock.lock();
    if (--RunningHelpers == 0) PoolIdle.notify_all();
  }
}

// Ends the parked helpers when the program ends.
struct PoolCloser {
  ~PoolCloser() {
    {
      std::lock_guard<std::mutex> lock(PoolMutex);
      PoolClosing = true;
    }
    PoolWake.notify_all();
    const int count = HelperCount.load();
    for (int i = 0; i < count; ++i) {
      if (Helpers[i]->thread.joinable()) Helpers[i]->thread.join();
      delete Helpers[i];
    }
  }
} Closer;

}  // namespace

void SetSearchThreads(int count) {
  RequestedThreads.store(count < 1 ? 1 : count > MaxSearchThreads ? MaxSearchThreads : count);
}

int SearchThreads() { return RequestedThreads.load(); }

uint64_t SearchedNodes() {
  uint64_t nodes = MainWorker.nodeCount.load(std::memory_order_relaxed);
  const int count = HelperCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) nodes += Helpers[i]->worker.nodeCount.load(std::memory_order_relaxed);
  return nodes;
}

void NoteSearchTablesReset() { SearchTableResets.fetch_add(1, std::memory_order_relaxed); }

void StartHelpers() {
  const int helpers = RequestedThreads.load() - 1;
  SearchThreadCount = static_cast<uint32_t>(helpers + 1);
  if (helpers == 0) return;
  for (int i = HelperCount.load(); i < helpers; ++i) {
    Helpers[i] = new Helper;
    {
      // A new helper waits for the next search, not for one it never took part in.
      std::lock_guard<std::mutex> lock(PoolMutex);
      Helpers[i]->searchesSeen = SearchNumber;
    }
    Helpers[i]->thread = std::thread(HelperThread, Helpers[i]);
    HelperCount.store(i + 1, std::memory_order_release);
  }
  // Each helper starts from the main board's root, one or two iterations (alternately) ahead of
  // the main search: the threads spread over the depths and fill the table for the main
  // search's next iterations.
  NodesBeforeSearch = SearchedNodes();
  const uint32_t mainStart = IterationDepth < 2 ? 2 : IterationDepth;
  for (int i = 0; i < helpers; ++i) {
    Helper& helper = *Helpers[i];
    CopyBoard(*helper.board, *ThreadBoard);
    helper.startDepth = mainStart + 1 + static_cast<uint32_t>(i % 2);
  }
  {
    std::lock_guard<std::mutex> lock(PoolMutex);
    // Only the first `helpers` are woken: their searchesSeen is what the others lag behind by.
    ++SearchNumber;
    for (int i = helpers; i < HelperCount.load(); ++i) Helpers[i]->searchesSeen = SearchNumber;
    WokenHelpers = RunningHelpers = helpers;
  }
  PoolWake.notify_all();
}

void StopHelpers() {
  if (SearchThreadCount == 1) return;
  // The helpers stop as on a stop request (they search from depth 3 on, where it is honoured);
  // the flag is then as the front end left it.
  const uint8_t stop = StopFlag.exchange(1);
  {
    std::unique_lock<std::mutex> lock(PoolMutex);
    PoolIdle.wait(lock, [] { return RunningHelpers == 0; });
  }
  StopFlag.store(stop);
  DiagnosticLog.Line("-THREADS: ", SearchThreadCount, " threads searched ", SearchedNodes() - NodesBeforeSearch,
                     " nodes");
  SearchThreadCount = 1;
}
