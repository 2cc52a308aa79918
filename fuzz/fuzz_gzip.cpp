// gzip members: a ".gz" file of the file system and the same bytes as an
// archive member, read in pieces of several kinds.
#include <cstdint>
#include <string>

#include "files/datastream.h"
#include "fuzz_support.h"

static void read_in_pieces(DataStream* s) {
    unsigned char buf[3000];
    dfile_read(s, buf, 7);
    dfile_getc(s);
    char line[100];
    dfile_gets(s, line, sizeof line);
    while (dfile_read(s, buf, sizeof buf) > 0) {
    }
    if (dfile_getc(s) != -1) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("member.gz", data, size);
    path.resize(path.size() - 3);
    vfs_reset();
    if (DataStream* s = dfile_open_new(path.c_str(), "rb")) {
        read_in_pieces(s);
        dfile_close(s);
    }
    std::string archive = std::to_string(size) + " packed.gz\n-\n" + std::string((const char*)data, size) + "tail";
    fuzz_write_file("data/zzzz.arq", (const uint8_t*)archive.data(), archive.size());
    vfs_reset();
    if (DataStream* s = dfile_open_new("@packed", "rb")) {
        read_in_pieces(s);
        dfile_close(s);
    }
    return 0;
}
