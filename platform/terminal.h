#pragma once
// What the headless run asks of the terminal its standard streams are on: whether there is one,
// how wide it is now, and dropping keys typed before a question was on the screen.

enum class StandardStream { Input, Output, Error };

// Whether the stream is on a terminal (not a pipe, a file or nothing).
bool IsTerminal(StandardStream stream);

// The width in columns of the terminal the stream is on, read afresh at every call (a window can
// be resized at any time); 0 when the stream is no terminal or its width is not known.
int TerminalColumns(StandardStream stream);

// Throws away what was typed on standard input's terminal and not read yet, so that only a key
// pressed after the question answers it. Input that is no terminal (a pipe, a file) is an answer
// given on purpose and is left alone.
void DiscardTypedAhead();
