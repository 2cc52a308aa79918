// ".series" files as players write them by hand: the reader takes the file or
// refuses it, and a taken series' round positions are computed over every
// event as if all were completed, so every table index is exercised.
#include <cstdint>

#include "files/datastream.h"
#include "fuzz_support.h"
#include "race/series.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_scratch();
    fuzz_write_file("data/f.series", data, size);
    vfs_reset();
    DataStream* f = dfile_open_new("@f.series", "rb");
    if (!f) return 0;
    static const char* const tracks[] = {"rabbithill", "t"};
    SeriesRecord s;
    const int ok = series_read(f, "f.series", tracks, 2, 0, &s);
    dfile_close(f);
    if (!ok) return 0;
    s.completed_events = s.event_count;
    series_compute_round_positions(&s);
    series_free_record(&s);
    return 0;
}
