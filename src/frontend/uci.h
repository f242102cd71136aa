// The UCI protocol: the second door to the same engine (setup, search, time arithmetic, book,
// log and thread hand-over), spoken when the interface's first word is "uci" or when the engine
// is started as "quillo --uci".
#pragma once

// Set by "--uci": the engine speaks UCI whatever the first word is.
extern bool UciForced;

// Whether word, read as the interface's first, is one that only UCI has: the engine then
// speaks UCI.
bool IsUciWord(const char* word);

// Runs UCI commands from the command input until "quit" or the end of input, starting with the
// line whose first word (already read) is firstWord. The engine thread must be running; the
// search is stopped when this returns.
void UciLoop(const char* firstWord);
