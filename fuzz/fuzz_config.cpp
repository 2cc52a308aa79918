// The settings reader over any bytes: the input is read as "config", then the
// settings are written back and that file read again, as the next start
// would read it.
#include <cstdint>
#include <string>

#include "frontend/config.h"
#include "frontend/lists.h"
#include "frontend/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int lists_built = [] {
        fuzz_scratch();
        video_mode_choices_build(nullptr);
        skin_lists_build();
        return 1;
    }();
    (void)lists_built;
    const std::string in = fuzz_write_file("config", data, size);
    cfg_read_from(in.c_str());
    const std::string out = fuzz_scratch() + "/config.out";
    if (cfg_write_to(out.c_str())) cfg_read_from(out.c_str());
    return 0;
}
