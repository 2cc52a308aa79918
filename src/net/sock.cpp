/*
 * Resolves host names and moves datagrams over IPv4 UDP sockets that never block. The calls that
 * open, resolve, send, receive or close first clear one shared error name, and a failing socket
 * call then fills it through take_errno. The name therefore describes only the latest of these
 * calls and must be read before the next one. Failed name lookups return 0 and leave it null.
 */
#include "net/sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* g_error_name = nullptr;

// Would-block and interrupted are no errors to report: the caller simply
// tries again at its next step.
void take_errno() {
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) {
        g_error_name = nullptr;
        return;
    }
    // strerrorname_np gives the symbol, such as "ECONNREFUSED", as a static string, so the pointer
    // can be kept; an unknown number gives null.
    const char* name = strerrorname_np(e);
    g_error_name = name ? name : "Programmer too lazy error";
}

// "host:99999" and "host:80abc" name no port: digits only, 1..65535.
int is_digits(const char* text) {
    // No digits is no port, so "host:" is looked up whole, colon included.
    if (!*text) return 0;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

}  // namespace

const char* sock_error_name() { return g_error_name; }

int sock_resolve(NetAddress* out, const char* text, int default_port) {
    g_error_name = nullptr;
    memset(out, 0, sizeof *out);
    std::string host = text;
    int port = default_port;
    const char* colon = strrchr(text, ':');
    if (colon && is_digits(colon + 1)) {
        // The length test keeps atoi within int: "00080" gives 80, while six or more digits become
        // 0 and fail the range test below.
        port = strlen(colon + 1) <= 5 ? atoi(colon + 1) : 0;
        if (port < 1 || port > 65535) return 0;
        host.assign(text, size_t(colon - text));
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    out->length = sizeof(sockaddr_in);
    // The AF_INET hint makes this cast valid, and the copy must come before freeaddrinfo releases
    // the list.
    out->in = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out->in.sin_port = htons(uint16_t(port));
    freeaddrinfo(found);
    return 1;
}

int sock_open_udp() {
    g_error_name = nullptr;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        take_errno();
        return -1;
    }
    int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        // The error is taken before close, which may change errno.
        take_errno();
        close(s);
        return -1;
    }
    return s;
}

int sock_sendto(int socket, const void* bytes, int length, const NetAddress* to) {
    g_error_name = nullptr;
    ssize_t n = sendto(socket, bytes, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to->in),
                       socklen_t(to->length));
    if (n < 0) {
        take_errno();
        return -1;
    }
    return int(n);
}

int sock_recvfrom(int socket, void* buffer, int size, NetAddress* from) {
    g_error_name = nullptr;
    memset(from, 0, sizeof *from);
    socklen_t length = sizeof from->in;
    ssize_t n = recvfrom(socket, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&from->in), &length);
    // Zero is a success: UDP allows empty datagrams. One longer than size is cut to fit, with no
    // error.
    if (n < 0) {
        take_errno();
        return -1;
    }
    from->length = int(length);
    return int(n);
}

void sock_close(int socket) {
    g_error_name = nullptr;
    if (socket >= 0) close(socket);
}

void sock_shutdown() {}

// Two zero-filled addresses do not match, because their family is not AF_INET.
int sock_same_address(const NetAddress* a, const NetAddress* b) {
    return a->in.sin_family == AF_INET && b->in.sin_family == AF_INET &&
           a->in.sin_addr.s_addr == b->in.sin_addr.s_addr && a->in.sin_port == b->in.sin_port;
}
