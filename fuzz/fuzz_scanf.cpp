// dfile_scanf over any text with the formats the game's readers use; the
// first byte chooses the format.
#include <cstdint>
#include <string>

#include "files/datastream.h"
#include "fuzz_support.h"

static int scan_once(DataStream* s, int which) {
    int i = 0, j = 0;
    short sh = 0;
    long l = 0;
    long long ll = 0;
    float a = 0, b = 0, c = 0, d = 0;
    double x = 0;
    long double big = 0;
    // Each array holds its format's width and, for words and sets, the ending 0: %15s needs
    // word[16], %63[ needs line[64].
    char word[16], line[64], one[2], chars[4];
    // A first byte of 23 gives 11, the default case.
    switch (which % 12) {
        case 0: return dfile_scanf(s, " %1[#]%*[^\n]", one);
        case 1: return dfile_scanf(s, " [ %f %f %f ] %f ", &a, &b, &c, &d);
        case 2: return dfile_scanf(s, "%d %d", &i, &j);
        case 3: return dfile_scanf(s, "%15s", word);
        case 4: return dfile_scanf(s, "%lf %Lf", &x, &big);
        case 5: return dfile_scanf(s, "%i %x %o", &i, &j, &i);
        case 6: return dfile_scanf(s, "%c%3c", one, chars);
        case 7: return dfile_scanf(s, "%hd %ld %lld%n", &sh, &l, &ll, &i);
        case 8: return dfile_scanf(s, "%*s %63[^\n]", line);
        // By scanf's rules a leading ] and a trailing - belong to the set, and %% matches one
        // percent sign: "ab]%1.5" fills both and returns 2.
        case 9: return dfile_scanf(s, "%3[]a-z^-]%%%f", word, &a);
        case 10: return dfile_scanf(s, " %63[^:]:%d", line, &i);
        default: return dfile_scanf(s, "RL05 %d %d %d %d\n", &i, &j, &i, &j);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path = fuzz_write_file("text", data + 1, size - 1);
    DataStream* s = dfile_open_new(path.c_str(), "rb");
    if (!s) return 0;
    // Stops when a scan converts nothing or the text ends, and after 64 scans at the latest.
    for (int n = 0; n < 64 && scan_once(s, data[0]) > 0; n++) {
    }
    dfile_close(s);
    return 0;
}
