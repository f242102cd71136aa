// The main thread's life: the protocol handshake, then one command word after another from
// standard input until "quit" or the end of input.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "frontend/input.h"
#include "position/position.h"

// 1 while the engine may think on the opponent's time; "hard" sets it, "easy" clears it.
extern uint8_t PonderEnabled;

// The extended protocol mode ("quillo --extended"): ping, post/nopost, "?", st, sd and more
// feature lines. Off by default, when the engine answers only the commands of the base set.
extern bool ExtendedProtocol;
// Extended mode: the depth limit set by "sd" (128 = none), passed to StartEngine.
extern int32_t SearchDepthLimit;

// Makes stdin and stdout unbuffered and opens the command input. A first word "uci" (or
// "--uci") hands the rest of the run to the UCI loop; otherwise runs the xboard handshake, then
// reads and dispatches words until "quit" or the end of input. Shuts the engine thread down
// before returning.
void CommandLoop();
// What a word that arrives while the engine thinks on its own move does to that search: a word
// that changes or leaves the game abandons it (GameChanged), "?" in the extended mode asks for
// the move now (MoveNow, logged here), any other word waits for the loop (None).
InputEvent CheckWordWhileThinking(const char* word);
