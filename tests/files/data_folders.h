// A home folder and a second data folder of their own for each test, with
// builders for the archives and gzip members the tests feed the readers, and
// a file size limit that makes writes fail.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/vfs.h"
#include "support/tmpdir.h"

// XDG_DATA_HOME and RL_HOME point into a fresh temporary folder; the data
// folders and the index are forgotten before and after each test.
class DataFolders : public ::testing::Test {
protected:
    void SetUp() override {
        save("XDG_DATA_HOME");
        save("RL_HOME");
        save("HOME");
        setenv("XDG_DATA_HOME", tmp.file("xdg").c_str(), 1);
        setenv("RL_HOME", tmp.file("data").c_str(), 1);
        std::filesystem::create_directories(tmp.file("data"));
        vfs_reset();
    }
    void TearDown() override {
        vfs_reset();
        for (auto& [name, value] : saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::string home() const { return tmp.file("xdg") + "/Rutline/"; }
    std::string data() const { return tmp.file("data") + "/"; }

    TempDir tmp;

private:
    void save(const char* name) {
        const char* v = getenv(name);
        saved.push_back({name, {v != nullptr, v ? v : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

// Runs the call on a thread of its own and returns whether it came back
// within two seconds. One stuck in open() on the FIFO is set free by opening
// the FIFO's other end, so that the test fails instead of hanging.
template <class Call>
bool returns_without_blocking(const std::string& fifo, Call call) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    for (int i = 0; i < 200 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool in_time = done;
    while (!done) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    return in_time;
}

// An ".arq" archive: the directory of "size name" lines, "-", then the bytes.
inline std::string make_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string directory, body;
    for (const auto& [name, bytes] : members) {
        directory += std::to_string(bytes.size()) + " " + name + "\n";
        body += bytes;
    }
    return directory + "-\n" + body;
}

// A gzip member made with zlib's raw deflate behind a header written here, so
// that the optional header fields can be chosen.
inline std::string make_gzip(const std::string& data, int flags = 0) {
    std::string out = {'\x1f', '\x8b', 8, char(flags), 0, 0, 0, 0, 0, 3};
    if (flags & 4) out += std::string("\x05\x00" "extra", 7);
    if (flags & 8) out += std::string("name.txt\0", 9);
    if (flags & 16) out += std::string("a comment\0", 10);
    if (flags & 2) out += std::string("\x12\x34", 2);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> buf(deflateBound(&z, data.size()) + 16);
    z.next_in = (Bytef*)data.data();
    z.avail_in = uInt(data.size());
    z.next_out = buf.data();
    z.avail_out = uInt(buf.size());
    deflate(&z, Z_FINISH);
    out.append((const char*)buf.data(), z.total_out);
    deflateEnd(&z);
    uLong crc = crc32(0, (const Bytef*)data.data(), uInt(data.size()));
    for (int i = 0; i < 4; i++) out += char(crc >> (8 * i));
    for (int i = 0; i < 4; i++) out += char(data.size() >> (8 * i));
    return out;
}

// Runs f with every file limited to `bytes` (SIGXFSZ ignored, so that a write
// past the limit fails instead of ending the test).
template <class F>
void with_file_size_limit(rlim_t bytes, F f) {
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = bytes;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    f();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
}

// Runs f with the address space held to what the process maps now plus
// `spare` bytes, so that an allocation needing more than that fails (also in
// the sanitizer build, whose allocator then returns null: see
// __asan_default_options in the tests that use this). Memory that earlier
// tests freed stays mapped in the C library's heap and would serve such an
// allocation without new address space: with no room to map, every free
// block of 64 KiB or more is first taken and held until f returns, so what
// ran before in the process makes no difference. (The sanitizer's allocator
// maps large blocks anew each time.)
template <class F>
void with_address_space_limit(rlim_t spare, F f) {
    auto mapped_bytes = [] {
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (statm) {
            if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
            fclose(statm);
        }
        return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    };
    ASSERT_GT(mapped_bytes(), 0u) << "no /proc/self/statm";
    rlimit saved;
    getrlimit(RLIMIT_AS, &saved);
    rlimit small = saved;
    std::vector<void*> held;
#if !defined(__SANITIZE_ADDRESS__)
    held.reserve(1 << 16);
    small.rlim_cur = mapped_bytes();
    setrlimit(RLIMIT_AS, &small);
    for (size_t block = size_t(1) << 30; block >= (size_t(1) << 16) && held.size() < held.capacity();) {
        if (void* p = malloc(block)) held.push_back(p);
        else block /= 2;
    }
#endif
    small.rlim_cur = mapped_bytes() + spare;
    setrlimit(RLIMIT_AS, &small);
    f();
    setrlimit(RLIMIT_AS, &saved);
    for (void* p : held) free(p);
}
