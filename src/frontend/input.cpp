#include "frontend/input.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "frontend/timecontrol.h"

FILE* CommandInput = nullptr;

namespace {

// Bytes read from the descriptor and not yet taken by the loop: Queue[Head, Tail). Words before
// Scanned have been looked at by the watch.
constexpr size_t QueueSize = 1 << 16;
char Queue[QueueSize];
size_t Head = 0;
size_t Tail = 0;
size_t Scanned = 0;
int Fd = -1;
// The descriptor has reported the end of input.
bool Ended = false;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

ssize_t ReadQueued(void* /*cookie*/, char* buffer, size_t size) {
  if (Head < Tail) {
    const size_t n = size < Tail - Head ? size : Tail - Head;
    std::memcpy(buffer, Queue + Head, n);
    Head += n;
    if (Scanned < Head) Scanned = Head;
    return static_cast<ssize_t>(n);
  }
  if (Ended) return 0;
  for (;;) {
    const ssize_t n = read(Fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Ended = true;
    return n < 0 ? 0 : n;
  }
}

// Moves the unread bytes to the front of the queue.
void Compact() {
  if (Head == 0) return;
  std::memmove(Queue, Queue + Head, Tail - Head);
  Tail -= Head;
  Scanned -= Head;
  Head = 0;
}

// Appends whatever the descriptor has ready, without blocking.
void FillQueue() {
  Compact();
  while (!Ended && Tail < QueueSize) {
    pollfd ready{Fd, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    const ssize_t n = read(Fd, Queue + Tail, QueueSize - Tail);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Ended = true;
      return;
    }
    Tail += static_cast<size_t>(n);
  }
}

}  // namespace

bool InputLineReady() {
  if (CommandInput == nullptr) return true;
  FillQueue();
  return Ended || std::memchr(Queue + Head, '\n', Tail - Head) != nullptr;
}

FILE* OpenCommandInput(int fd) {
  Fd = fd;
  Head = Tail = Scanned = 0;
  Ended = false;
  if (CommandInput != nullptr) std::fclose(CommandInput);
  CommandInput = fopencookie(nullptr, "r", cookie_io_functions_t{ReadQueued, nullptr, nullptr, nullptr});
  if (CommandInput != nullptr) std::setvbuf(CommandInput, nullptr, _IONBF, 0);
  return CommandInput;
}

InputEvent WatchInput(WordCheck check) {
  if (CommandInput == nullptr) return InputEvent::None;
  FillQueue();
  size_t i = Scanned;
  for (;;) {
    while (i < Tail && IsBlank(Queue[i])) ++i;
    size_t end = i;
    while (end < Tail && !IsBlank(Queue[end])) ++end;
    // A word at the end of what has arrived may still go on.
    if (i == Tail || (end == Tail && !Ended)) break;
    // The loop reads words of at most 255 characters; the watch sees what it will see.
    char word[256];
    const size_t length = end - i < sizeof word - 1 ? end - i : sizeof word - 1;
    std::memcpy(word, Queue + i, length);
    word[length] = '\0';
    Scanned = end;
    const InputEvent event = check(word);
    if (event == InputEvent::MoveNow) std::memset(Queue + i, ' ', end - i);
    if (event != InputEvent::None) return event;
    i = end;
  }
  Scanned = i;
  return InputEvent::None;
}

void WatchQueuedWordsAgain() { Scanned = Head; }

bool ReadWord(FILE* in, char* buffer) {
  if (std::fscanf(in, "%255s", buffer) == 1) return true;
  buffer[0] = '\0';
  return false;
}

bool ReadIntegerIfPresent(FILE* in, int* value) {
  int c = std::fgetc(in);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(in);
  if (c == EOF) return false;
  std::ungetc(c, in);
  if (!(c >= '0' && c <= '9') && c != '-' && c != '+') return false;
  return std::fscanf(in, "%d", value) == 1;
}

void ReadTimeCommand(FILE* in) {
  int own = 0;
  if (ReadIntegerIfPresent(in, &own)) SetClockBudget(own, 0);
}

void ReadLevelCommand(FILE* in) {
  int moves = 0;
  int base = 0;
  int increment = 0;
  if (!ReadIntegerIfPresent(in, &moves)) return;
  // The base is minutes ("5") or minutes:seconds ("0:30"); a third part ("1:30:00") is read
  // over, so that the increment after it is read whatever its form.
  int baseSeconds = 0;
  if (ReadIntegerIfPresent(in, &base)) {
    baseSeconds = base * 60;
    int c = std::fgetc(in);
    for (int part = 1; c == ':'; ++part) {
      int value = 0;
      if (std::fscanf(in, "%d", &value) != 1) break;
      if (part == 1) baseSeconds += value;
      c = std::fgetc(in);
    }
    if (c != EOF && c != ':') std::ungetc(c, in);
    if (!ReadIntegerIfPresent(in, &increment)) increment = 0;
  }
  SetLevel(moves, baseSeconds, increment);
}

bool ReadRestOfLine(FILE* in, char* buffer) {
  int length = 0;
  bool whole = true;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (length < WordBufferSize - 2) {
      buffer[length++] = static_cast<char>(c);
    } else if (c != '\n') {
      whole = false;
    }
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return whole;
}
