// log_lines: the demo's standard error checked against the lines it logs: its own text
// exactly, and the libraries' text by its shape.
#pragma once

#include <string>
#include <vector>

// Stands for the driver's own compile or link log in an expected list of log lines: one
// SDL_Log line, which may run on over several lines of text.
extern const char *const DRIVER_LOG;
// Stands for libpng's own warnings and errors, which it writes to standard error itself:
// any number of lines that start with "libpng warning: " or "libpng error: ". Their wording
// and count are libpng's, and may differ between its versions and even between runs.
extern const char *const LIBPNG_LINES;
// The demo's standard error without the stack's own diagnostics, which the libraries write
// there themselves: told apart from the program's lines (SDL_Log's "INFO: …", and the
// driver's log within one) by their shape. Mesa's EGL loader warns of what the X server or
// the compositor lacks (some of its warnings end in a blank line of their own), and Mesa's
// drivers (zink among them) and lavapipe have lines of their own; their wording is theirs,
// and differs between releases.
std::vector<std::string> withoutStackDiagnostics(const std::vector<std::string> &lines);
// An expected log line that ends in a library's own reason (SDL's error text, say): the
// program's part must match exactly, and the library's must begin with `reasonStart`;
// what a library adds after that (SDL 2.32 adds the system's error) is its own.
std::string withLibraryReason(const std::string &programPart, const std::string &reasonStart);
// The demo's line for an image it could not load, with SDL_image's reason.
std::string imageLoadFailed(const std::string &reasonStart);
// The same line where the reason is the demo's own, matched exactly.
std::string imageRefused(const std::string &reason);
// Checks the demo's standard error against the texts it passed to SDL_Log, in order.
void expectLogLines(const std::vector<std::string> &actual,
                    const std::vector<std::string> &expected);
