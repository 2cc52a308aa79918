// "_standings" files damaged or edited by hand, read into a series of 39
// robots and then of 2: every position taken stays within the series' slots.
#include <cstdint>
#include <cstdlib>

#include "files/datastream.h"
#include "fuzz_support.h"
#include "race/series.h"

namespace {

void read_into(int robots, int events) {
    DataStream* f = dfile_open_new("@f.series_standings", "rb");
    if (!f) return;
    SeriesRecord s{};
    s.robot_count = robots;
    s.event_count = events;
    s.events = static_cast<SeriesEvent*>(calloc(size_t(events), sizeof(SeriesEvent)));
    for (int e = 0; e < events; e++) s.events[e].round_points[0] = e % 2;
    series_read_standings(f, &s);
    dfile_close(f);
    for (int e = 0; e < s.completed_events; e++)
        for (int slot = 0; slot <= robots; slot++)
            if (s.events[e].finishing_position[slot] < 0 || s.events[e].finishing_position[slot] > robots ||
                s.events[e].round_position[slot] < 0 || s.events[e].round_position[slot] > robots)
                abort();
    free(s.events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_scratch();
    fuzz_write_file("data/f.series_standings", data, size);
    vfs_reset();
    read_into(SERIES_MAX_ROBOTS, 5);
    read_into(2, 12);
    return 0;
}
