#include "frontend/input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "frontend/timecontrol.h"
#include "system/system.h"

CommandStream* CommandInput = nullptr;

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

CommandStream::CommandStream(const std::string& text) {
  tail_ = std::min(text.size(), QueueSize);
  std::memcpy(queue_, text.data(), tail_);
  ended_ = true;
}

void CommandStream::Fill(bool wait) {
  if (head_ > 0) {
    std::memmove(queue_, queue_ + head_, tail_ - head_);
    tail_ -= head_;
    scanned_ -= head_;
    head_ = 0;
  }
  if (ended_ || tail_ == QueueSize) return;
  if (wait) {
    const size_t n = ReadInput(queue_ + tail_, QueueSize - tail_);
    if (n == 0) ended_ = true;
    tail_ += n;
    return;
  }
  bool ended = false;
  tail_ += ReadWaitingInput(queue_ + tail_, QueueSize - tail_, &ended);
  if (ended) ended_ = true;
}

int CommandStream::Get() {
  if (head_ == tail_) {
    if (ended_) return EOF;
    Fill(true);
    if (head_ == tail_) return EOF;
  }
  const int c = static_cast<unsigned char>(queue_[head_++]);
  if (scanned_ < head_) scanned_ = head_;
  return c;
}

bool CommandStream::GetLine(char* buffer, int size) {
  int length = 0;
  while (length < size - 1) {
    const int c = Get();
    if (c == EOF) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0;
}

bool CommandStream::LineReady() {
  Fill(false);
  return ended_ || std::memchr(queue_ + head_, '\n', tail_ - head_) != nullptr;
}

InputEvent CommandStream::Watch(WordCheck check) {
  Fill(false);
  size_t i = scanned_;
  for (;;) {
    while (i < tail_ && IsBlank(queue_[i])) ++i;
    size_t end = i;
    while (end < tail_ && !IsBlank(queue_[end])) ++end;
    // A word at the end of what has arrived may still go on.
    if (i == tail_ || (end == tail_ && !ended_)) break;
    // The loop reads words of at most 255 characters; the watch sees what it will see.
    char word[WordBufferSize];
    const size_t length = end - i < sizeof word - 1 ? end - i : sizeof word - 1;
    std::memcpy(word, queue_ + i, length);
    word[length] = '\0';
    scanned_ = end;
    const InputEvent event = check(word);
    if (event == InputEvent::MoveNow) std::memset(queue_ + i, ' ', end - i);
    if (event != InputEvent::None) return event;
    i = end;
  }
  scanned_ = i;
  return InputEvent::None;
}

CommandStream* OpenCommandInput() {
  // The stream lives as long as the process: the loop reads it to the end.
  if (CommandInput == nullptr) CommandInput = new CommandStream();
  return CommandInput;
}

bool InputLineReady() { return CommandInput == nullptr || CommandInput->LineReady(); }

InputEvent WatchInput(WordCheck check) {
  return CommandInput == nullptr ? InputEvent::None : CommandInput->Watch(check);
}

void WatchQueuedWordsAgain() {
  if (CommandInput != nullptr) CommandInput->WatchAgain();
}

namespace {

// Reads an integer as scanf's "%d" does: blanks, a sign, digits; false when no digit came (the
// byte that is not one stays unread; a sign before it is read over). Out-of-range values are
// held at the int's limits.
bool ReadInteger(CommandStream* in, int* value) {
  int c = in->Get();
  while (c != EOF && IsBlank(static_cast<char>(c))) c = in->Get();
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = in->Get();
  }
  if (!(c >= '0' && c <= '9')) {
    if (c != EOF) in->Unget();
    return false;
  }
  long long magnitude = 0;
  for (; c >= '0' && c <= '9'; c = in->Get()) {
    if (magnitude <= 1LL << 32) magnitude = magnitude * 10 + (c - '0');
  }
  if (c != EOF) in->Unget();
  const long long signedValue = negative ? -magnitude : magnitude;
  *value = static_cast<int>(std::clamp<long long>(signedValue, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

bool ReadWord(CommandStream* in, char* buffer) {
  int c = in->Get();
  while (c != EOF && IsBlank(static_cast<char>(c))) c = in->Get();
  int length = 0;
  for (; c != EOF && !IsBlank(static_cast<char>(c)); c = in->Get()) {
    buffer[length++] = static_cast<char>(c);
    if (length == WordBufferSize - 1) {
      c = EOF;
      break;
    }
  }
  // The blank after the word stays unread, as the rest of a line reads it.
  if (c != EOF) in->Unget();
  buffer[length] = '\0';
  return length > 0;
}

bool ReadIntegerIfPresent(CommandStream* in, int* value) {
  int c = in->Get();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = in->Get();
  if (c == EOF) return false;
  in->Unget();
  if (!(c >= '0' && c <= '9') && c != '-' && c != '+') return false;
  return ReadInteger(in, value);
}

void ReadTimeCommand(CommandStream* in) {
  int own = 0;
  if (ReadIntegerIfPresent(in, &own)) SetClockBudget(own, 0);
}

void ReadLevelCommand(CommandStream* in) {
  int moves = 0;
  int base = 0;
  int increment = 0;
  if (!ReadIntegerIfPresent(in, &moves)) return;
  // The base is minutes ("5") or minutes:seconds ("0:30"); a third part ("1:30:00") is read
  // over, so that the increment after it is read whatever its form.
  int baseSeconds = 0;
  if (ReadIntegerIfPresent(in, &base)) {
    baseSeconds = base * 60;
    int c = in->Get();
    for (int part = 1; c == ':'; ++part) {
      int value = 0;
      if (!ReadInteger(in, &value)) break;
      if (part == 1) baseSeconds += value;
      c = in->Get();
    }
    if (c != EOF && c != ':') in->Unget();
    if (!ReadIntegerIfPresent(in, &increment)) increment = 0;
  }
  SetLevel(moves, baseSeconds, increment);
}

bool ReadRestOfLine(CommandStream* in, char* buffer) {
  int length = 0;
  bool whole = true;
  for (int c = in->Get(); c != EOF; c = in->Get()) {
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
