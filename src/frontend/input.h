// The command loop's input: standard input behind a queue, so that the main thread can read
// ahead while the engine thinks and still hand every word to the loop in its order; and the
// readers of words, lines and command arguments. The system layer reads standard input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Capacity of a word, a file name or a "setboard" line, with the terminating NUL.
inline constexpr int WordBufferSize = 256;

// What a look at the input found.
enum class InputEvent {
  None,        // nothing that concerns the running search
  MoveNow,     // a word asking for the move now
  GameChanged  // a word that changes or leaves the game, or the end of the input
};

// How the word watch sees one word: InputEvent::None to keep it for the loop, MoveNow to take
// it out of the input, GameChanged to leave it for the loop.
using WordCheck = InputEvent (*)(const char* word);

// A stream of command text that the loop reads through a queue, which the watch can look into
// ahead of the loop: standard input (OpenCommandInput), or a fixed text.
class CommandStream {
 public:
  // Bytes the queue holds.
  static constexpr size_t QueueSize = 1 << 16;

  // A stream of the text (at most QueueSize bytes are kept), which ends after it.
  explicit CommandStream(const std::string& text);
  CommandStream(const CommandStream&) = delete;
  CommandStream& operator=(const CommandStream&) = delete;

  // The next byte (as an unsigned char), waiting for input while none is queued; EOF at the
  // end of the input.
  int Get();
  // Puts back the byte the last Get returned (not EOF).
  void Unget() { --head_; }
  // Reads up to and including a line feed, at most size - 1 bytes, and ends them with a NUL;
  // false, with nothing read, at the end of the input.
  bool GetLine(char* buffer, int size);

  // See InputLineReady.
  bool LineReady();
  // See WatchInput.
  InputEvent Watch(WordCheck check);
  // See WatchQueuedWordsAgain.
  void WatchAgain() { scanned_ = head_; }

 private:
  friend CommandStream* OpenCommandInput();
  CommandStream() = default;

  // Moves the unread bytes to the front of the queue, then appends what standard input has
  // ready; when wait is set, waits until something arrives or the input ends.
  void Fill(bool wait);

  // Bytes arrived and not yet taken by the loop: queue_[head_, tail_). Words before scanned_
  // have been looked at by the watch.
  char queue_[QueueSize];
  size_t head_ = 0;
  size_t tail_ = 0;
  size_t scanned_ = 0;
  // Every byte of the input is in the queue or taken: the input has ended.
  bool ended_ = false;
};

// The stream the command loop reads; nullptr until OpenCommandInput.
extern CommandStream* CommandInput;
// Opens CommandInput over standard input, with an empty queue; once only (a second call returns
// the first stream).
CommandStream* OpenCommandInput();

// Reads whatever input is waiting, without blocking, into the queue; true when a whole line (or
// the end of the input) is there, so that reading a line will not block. True before
// OpenCommandInput.
bool InputLineReady();

// Reads whatever input is waiting, without blocking, into the queue, then passes each complete
// word not yet looked at to check, in order. Returns the first event other than None (the end
// of the input is None: what came before it still runs); a word that check answers with
// MoveNow is blanked out of the queue. Does nothing before OpenCommandInput.
InputEvent WatchInput(WordCheck check);
// Makes the watch look again at every word the loop has not read yet: a search that a queued
// word starts must see the words queued behind it, which an earlier watch has already passed.
void WatchQueuedWordsAgain();

// Reads one blank-separated word of at most 255 characters into buffer (WordBufferSize bytes);
// a longer word leaves its rest for the next read. False, with buffer empty, at end of input.
bool ReadWord(CommandStream* in, char* buffer);
// Reads an integer when the next word begins with one; a word that does not is left unread for
// the command loop. False when no integer was read.
bool ReadIntegerIfPresent(CommandStream* in, int* value);
// Reads the argument of "time" (the engine's clock in centiseconds; "otim" is a command of its
// own) and recomputes the move budget; leaves the budget alone, and the next word unread, when
// no clock can be read.
void ReadTimeCommand(CommandStream* in);
// Reads the arguments of "level" (moves, base as minutes or minutes:seconds, increment
// seconds) and sets the time control; leaves it alone when the move count cannot be read. A
// missing or unreadable argument is not consumed: the word stays for the command loop.
void ReadLevelCommand(CommandStream* in);
// Reads the rest of the current line, however long, up to and including its line feed; keeps
// its first 254 characters in buffer (WordBufferSize bytes). Returns false when the line was
// longer (buffer then holds its start). Empty at end of input.
bool ReadRestOfLine(CommandStream* in, char* buffer);
