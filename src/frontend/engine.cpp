/*
 * Runs the search on its own thread and gives the main thread a start/stop handshake over three
 * events. The thread loop sets the stopped event, waits for a start, clears stopped, and runs
 * EngineSearch when EngineMode is Thinking or Pondering. StartEngine sets the depth and StopFlag
 * before waking the thread, and returns once the thread acknowledges the start. The stop functions
 * raise StopFlag and wait until the thread is idle again.
 */
#include "frontend/engine.h"

#include <thread>

#include "frontend/timecontrol.h"
#include "log/log.h"
#include "search/search.h"

Event EngineStartEvent(false);
Event EngineStoppedEvent(true);
Event EngineStartedEvent(false);

std::atomic<int32_t> SearchStartClock{0};

Move (*EngineSearch)() = IterativeDeepening;

namespace {
std::thread EngineThreadHandle;
}  // namespace

void EngineThread() {
  do {
    DiagnosticLog.Line("-------------- STOPPED", ClockMs());
    EngineStoppedEvent.Set();
    EngineStartEvent.Wait();
    // Reset before acknowledging, so that a stop after StartEngine waits for this search.
    EngineStoppedEvent.Reset();
    int32_t mode = EngineMode.load();
    if (mode == Thinking || mode == Pondering) {
      DiagnosticLog.Line("-------------- STARTED", ClockMs());
      EngineStartedEvent.Set();
      EngineSearch();
    } else {
      DiagnosticLog.Line("-------------- ELSE  ", ClockMs());
    }
  } while (EngineMode.load() != Quitting);
  // Reached only after Quitting; the else branch above never sets the started event, so this set
  // is what lets ShutdownEngine's StartEngine return.
  DiagnosticLog.Line("-------------- STARTED");
  EngineStartedEvent.Set();
}

void LaunchEngineThread() {
  if (EngineThreadHandle.joinable()) return;
  EngineThreadHandle = std::thread(EngineThread);
}

void JoinEngineThread() {
  if (EngineThreadHandle.joinable()) EngineThreadHandle.join();
}

void StartEngine(int32_t depth) {
  DiagnosticLog.Line("-M: entered StartEngine");
  // For example, 300 keeps its low byte 44, and 128 or 255 become 127.
  uint32_t lowByte = static_cast<uint32_t>(depth) & 0xFF;
  MaxSearchDepth = lowByte < 127 ? lowByte : 127;
  StopFlag = 0;
  SearchStartClock = ClockMs();
  EngineStartEvent.Set();
  EngineStartedEvent.Wait();
  DiagnosticLog.Line("-M: exited StartEngine");
}

void StopEngine() {
  DiagnosticLog.Line("-M: entered StopEngine");
  EngineMode = Idle;
  SearchStartClock = 0;
  StopFlag = 1;
  // The thread sets the event at the top of its loop once the search has seen StopFlag and
  // returned.
  EngineStoppedEvent.Wait();
  DiagnosticLog.Line("-M: exited StopEngine");
}

InputEvent StopEngineConditional(InputEvent (*wait)(uint32_t waitMs)) {
  DiagnosticLog.Line("-M: entered StopEngineConditional");
  // Read before the mode changes. A negative value, a failing-low search, lets FailLowExtension
  // grant extra milliseconds.
  int32_t aspirationFail = AspirationFailFlag.load();
  EngineMode = Idle;
  InputEvent event = InputEvent::None;
  uint32_t extra = 0;
  if (FailLowExtension(aspirationFail < 0, ClockMs() - MoveStartClock, &extra)) {
    DiagnosticLog.Line("-M: FL - Extra time");
    if (wait != nullptr) {
      event = wait(extra);
    } else {
      // Ends early if the thread goes idle by itself.
      EngineStoppedEvent.WaitFor(extra);
    }
  }
  StopFlag = 1;
  SearchStartClock = 0;
  DiagnosticLog.Line("-----WAIT INF C:");
  EngineStoppedEvent.Wait();
  DiagnosticLog.Line("-M: exited StopEngineConditional");
  return event;
}

void ShutdownEngine() {
  StopEngine();
  EngineMode = Quitting;
  // The thread wakes, sees Quitting, acknowledges and ends.
  StartEngine(128);
  JoinEngineThread();
}
