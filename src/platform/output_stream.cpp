/*
 * Duplicates descriptor 1 into a private one and then points descriptor 1 at standard error, so
 * the claim must come before any write.
 */
#include "platform/output_stream.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

namespace {

int stream_fd = -1;

}  // namespace

void kobl_keep_running_on_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

int kobl_stdout_claim() {
    kobl_keep_running_on_broken_pipes();
    // Text still buffered by stdio would otherwise come out after the switch, on standard error.
    fflush(stdout);
    stream_fd = dup(STDOUT_FILENO);
    if (stream_fd < 0) return 0;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return 1;
}

int kobl_stdout_write(const void* data, size_t count, const char** error) {
    const char* p = static_cast<const char*>(data);
    if (stream_fd < 0) {
        *error = "standard output was not claimed";
        return 0;
    }
    while (count > 0) {
        const ssize_t n = write(stream_fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? strerror(errno) : "nothing written";
            return 0;
        }
        // After 4 of 10 bytes, the next pass writes 6 from offset 4.
        p += n;
        count -= size_t(n);
    }
    return 1;
}
