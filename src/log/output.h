// Replies on standard output, one whole piece at a time: the one path by which every layer prints
// to the interface (or the shell). It sits below every layer and includes nothing of the project.
#pragma once

// Writes the formatted text to standard output in one piece and flushes it, under the lock
// that every reply and thinking line takes, so that lines from the two threads never mix. When
// the output has been closed (the write fails with EPIPE) the program ends with status 0.
void Reply(const char* format, ...) __attribute__((format(printf, 1, 2)));
