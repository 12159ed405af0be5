#pragma once
// The paragraphs of the program's --help that differ between the systems: when the window opens,
// and what COM1 to COM4 are and how a port is shared.

// Which of the program's forms runs in a window and which at a prompt, and where the temporary
// files go.
const char* WindowHelpText();
// COM1 to COM4, --comN, --port and --list-ports; a port another program or copy holds.
const char* PortHelpText();
