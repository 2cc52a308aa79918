// Standard output as the game's own binary stream (the video capture): once
// claimed, only kobl_stdout_write reaches it. Anything else that prints to
// standard output (a library, say) goes to standard error instead, and a
// reader that goes away makes writes fail instead of ending the program.
#pragma once
#include <cstddef>

// Keeps standard output for the stream (broken pipes kept from ending the
// program, as below). 1 when done.
int kobl_stdout_claim();
// Writes all the bytes (retrying short writes). 1 when written; 0 with the
// reason in `error` (a static text) when not.
int kobl_stdout_write(const void* data, size_t count, const char** error);

// From now on a write to a pipe whose reader went away fails (EPIPE) instead
// of ending the program (SIGPIPE ignored).
void kobl_keep_running_on_broken_pipes();
