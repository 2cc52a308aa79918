// Lines files as damaged disks and other versions leave them: the file is
// read into the store of a small track (one first-lap and two per-lap
// segments), crowded segments are thinned as race start does (the planning
// after it reads no input and would only slow the runs), and what is kept is
// written, read back and written again: the second file must be the first,
// byte for byte.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "race/lines.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

constexpr int kSegments = 3;

LineSlot store[kSegments * LINE_SLOTS_PER_SEGMENT];
int line_sets[3 * kSegments];

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_track_folder("t");
    g_track.name = "t";
    g_track.first_splits = 1;
    g_track.normal_splits = 2;
    g_track.line_store = store;
    g_track.line_sets = line_sets;
    lines_store_empty();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up_once();
    fuzz_write_file("data/t/lines_novice", data, size);
    vfs_reset();
    lines_store_empty();
    if (!lines_load("lines_novice")) return 0;
    lines_thin_first_lap();
    const std::string first = fuzz_scratch() + "/data/t/lines_amateur";
    if (!lines_write_file(first.c_str())) abort();
    lines_store_empty();
    if (!lines_load("lines_amateur")) abort();
    const std::string second = fuzz_scratch() + "/second";
    if (!lines_write_file(second.c_str())) abort();
    if (read_file(first) != read_file(second)) abort();
    lines_store_empty();
    return 0;
}
