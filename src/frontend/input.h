// The command loop's input: standard input behind a queue, so that the main thread can read
// ahead while the engine thinks and still hand every word to the loop in its order.
#pragma once

#include <cstdio>

// The stream the command loop reads; nullptr until OpenCommandInput. Reads take the queued
// bytes first, then block on the descriptor; it is unbuffered, so no byte hides in stdio.
extern FILE* CommandInput;
// Opens CommandInput over the descriptor fd (standard input in the engine) with an empty queue.
FILE* OpenCommandInput(int fd);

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
// of the input counts as GameChanged); a word that check answers with MoveNow is blanked out
// of the queue. Does nothing before OpenCommandInput.
InputEvent WatchInput(WordCheck check);
