// The command loop's input: standard input behind a queue, so that the main thread can read
// ahead while the engine thinks and still hand every word to the loop in its order; and the
// readers of words, lines and command arguments.
#pragma once

#include <cstdio>

// Capacity of a word, a file name or a "setboard" line, with the terminating NUL.
inline constexpr int WordBufferSize = 256;

// The stream the command loop reads; nullptr until OpenCommandInput. Reads take the queued
// bytes first, then block on the descriptor; it is unbuffered, so no byte hides in stdio.
extern FILE* CommandInput;
// Opens CommandInput over the descriptor fd (standard input in the engine) with an empty queue.
FILE* OpenCommandInput(int fd);

// Reads whatever input is waiting, without blocking, into the queue; true when a whole line (or
// the end of the input) is there, so that reading a line will not block.
bool InputLineReady();

// What a look at the input found.
enum class InputEvent {
  None,        // nothing that concerns the running search
  MoveNow,     // a word asking for the move now
  GameChanged  // a word that changes or leaves the game, or the end of the input
};

// How the word watch sees one word: InputEvent::None to keep it for the loop, MoveNow to take
// it out of the input, GameChanged to leave it for the loop.
using WordCheck = InputEvent (*)(const char* word);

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
bool ReadWord(FILE* in, char* buffer);
// Reads an integer when the next word begins with one; a word that does not is left unread for
// the command loop. False when no integer was read.
bool ReadIntegerIfPresent(FILE* in, int* value);
// Reads the argument of "time" (the engine's clock in centiseconds; "otim" is a command of its
// own) and recomputes the move budget; leaves the budget alone, and the next word unread, when
// no clock can be read.
void ReadTimeCommand(FILE* in);
// Reads the arguments of "level" (moves, base as minutes or minutes:seconds, increment
// seconds) and sets the time control; leaves it alone when the move count cannot be read. A
// missing or unreadable argument is not consumed: the word stays for the command loop.
void ReadLevelCommand(FILE* in);
// Reads the rest of the current line, however long, up to and including its line feed; keeps
// its first 254 characters in buffer (WordBufferSize bytes). Returns false when the line was
// longer (buffer then holds its start). Empty at end of input.
bool ReadRestOfLine(FILE* in, char* buffer);
