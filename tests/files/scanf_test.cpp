/*
 * Runs dfile_scanf over a table of inputs and checks three things per row: the return value, the
 * values stored through the pointers, and how far the stream was read. A row's lambda makes the
 * call and passes its result and variables to out, which turns them into one line of text to
 * compare with the expected line. The loop at the end writes the input to a file, opens it, runs
 * the lambda and then reads one more character from the same stream. Several rows expect results
 * that differ from the C library's scanf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "data_folders.h"
#include "files/datastream.h"
#include "support/tmpdir.h"

namespace {

// "return value stored values..." for the table.
template <class... T>
std::string out(int r, const T&... values) {
    // Default stream formatting decides how the expected texts look: 1000.0 prints as 1000 and
    // negative zero as -0. A char prints as the character itself, which is why the row that reads
    // a blank converts it to int and expects 32.
    std::ostringstream o;
    o << r;
    ((o << " " << values), ...);
    return o.str();
}

// The format, the variables and their types live inside the lambda, since dfile_scanf takes
// pointers of differing types that one table column could not hold.
struct Case {
    const char* input;
    // Variables start from a recognisable value such as 7 or "unset" where a row checks that a
    // failed conversion stores nothing: "x" with %d gives "0 7", the 7 still in place.
    std::function<std::string(DataStream*)> scan;
    // A return of -1 does not mean that nothing was stored. For "[1 2 3 4" the missing ] gives -1
    // after three floats were written, while "5" with "%d %d" runs out of input and gives the
    // count so far, 1.
    const char* expected;  // return value, then the stored values
    // Shows what a failed or partial match has used up. "- 3" with %d stores nothing, but the sign
    // is gone and the blank comes next; "1e;" gives 1 and has read past the e.
    int next;              // the character read after the call (-1: the end)
};

using Scanf = DataFolders;

// Integers are cut to the width of their target: 4294967297 is 2^32 + 1 and becomes 1 through %d
// but stays whole through %ld, and 65537 becomes 1 through %hd.
TEST_F(Scanf, Table) {
    // Without a width, a storing %s or %[ returns 0 and reads nothing, so formats need one, as in
    // %15s. %u is refused the same way, and %x stops in 0x1f after the 0. Starred conversions and
    // %n are not counted: "abc def" with "%*s %3s%n" returns 1 and sets n to 7.
    const Case cases[] = {
        // Literals, whitespace and the end of input.
        {"[1 2 3] 4", [](DataStream* s) { float a = 0, b = 0, c = 0, d = 0; int r = dfile_scanf(s, " [ %f %f %f ] %f ", &a, &b, &c, &d); return out(r, a, b, c, d); }, "4 1 2 3 4", -1},
        {"[1 2 3 4", [](DataStream* s) { float a = 0, b = 0, c = 0, d = 0; int r = dfile_scanf(s, " [ %f %f %f ] %f ", &a, &b, &c, &d); return out(r, a, b, c); }, "-1 1 2 3", '4'},
        {"5", [](DataStream* s) { int a = 0, b = 0; int r = dfile_scanf(s, "%d %d", &a, &b); return out(r, a); }, "1 5", -1},
        {"100%!", [](DataStream* s) { int a = 0; int r = dfile_scanf(s, "%d%%", &a); return out(r, a); }, "1 100", '!'},
        {"100x", [](DataStream* s) { int a = 0; int r = dfile_scanf(s, "%d%%", &a); return out(r, a); }, "-1 100", 'x'},
        // Integers.
        {"  -12x", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "1 -12", 'x'},
        {"x", [](DataStream* s) { int v = 7; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "0 7", 'x'},
        {"", [](DataStream* s) { int v = 7; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "-1 7", -1},
        {"   ", [](DataStream* s) { int v = 7; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "-1 7", -1},
        {"+7;", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "1 7", ';'},
        {"- 3", [](DataStream* s) { int v = 7; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "0 7", ' '},
        {"12345", [](DataStream* s) { int a = 0, b = 0; int r = dfile_scanf(s, "%3d%d", &a, &b); return out(r, a, b); }, "2 123 45", -1},
        {"0x1fg", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%i", &v); return out(r, v); }, "1 31", 'g'},
        {"017 9", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%i", &v); return out(r, v); }, "1 15", ' '},
        {"0x1f", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%x", &v); return out(r, v); }, "1 0", 'x'},
        {"-ffZ", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%X", &v); return out(r, v); }, "1 -255", 'Z'},
        {"7778", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%o", &v); return out(r, v); }, "1 511", '8'},
        {"4294967297", [](DataStream* s) { int v = 0; int r = dfile_scanf(s, "%d", &v); return out(r, v); }, "1 1", -1},
        {"4294967297", [](DataStream* s) { long v = 0; int r = dfile_scanf(s, "%ld", &v); return out(r, v); }, "1 4294967297", -1},
        {"-9000000000", [](DataStream* s) { long long v = 0; int r = dfile_scanf(s, "%lld", &v); return out(r, v); }, "1 -9000000000", -1},
        {"65537 -2", [](DataStream* s) { short a = 0, b = 0; int r = dfile_scanf(s, "%hd%hd", &a, &b); return out(r, a, b); }, "2 1 -2", -1},
        {"1 2 3", [](DataStream* s) { int a = 0, b = 0; int r = dfile_scanf(s, "%d%*d%d", &a, &b); return out(r, a, b); }, "2 1 3", -1},
        // Decimals.
        {"1e3", [](DataStream* s) { float v = 0; int r = dfile_scanf(s, "%f", &v); return out(r, v); }, "1 1000", -1},
        {"-.5", [](DataStream* s) { float v = 0; int r = dfile_scanf(s, "%f", &v); return out(r, v); }, "1 -0.5", -1},
        {". x", [](DataStream* s) { float v = 9; int r = dfile_scanf(s, "%f", &v); return out(r, v); }, "1 0", ' '},
        {"1.5e-2,", [](DataStream* s) { double v = 0; int r = dfile_scanf(s, "%lf", &v); return out(r, v); }, "1 0.015", ','},
        {"2E+2", [](DataStream* s) { long double v = 0; int r = dfile_scanf(s, "%Lf", &v); return out(r, double(v)); }, "1 200", -1},
        {"1e;", [](DataStream* s) { float v = 0; int r = dfile_scanf(s, "%f", &v); return out(r, v); }, "1 1", ';'},
        {"12.5", [](DataStream* s) { float a = 0, b = 0; int r = dfile_scanf(s, "%3f%f", &a, &b); return out(r, a, b); }, "2 12 5", -1},
        {"-x", [](DataStream* s) { float v = 9; int r = dfile_scanf(s, "%f", &v); return out(r, v); }, "0 9", 'x'},
        {"1e39 1e-50", [](DataStream* s) { float a = 0, b = 1; int r = dfile_scanf(s, "%f%f", &a, &b); return out(r, std::isinf(a), b); }, "2 1 0", -1},
        // A zero mantissa is 0 whatever its exponent, not 0 times an infinite scale.
        {"0e5000 -0.0e99999 0e-5000", [](DataStream* s) { double a = 9, b = 9; float c = 9; int r = dfile_scanf(s, "%lf%lf%f", &a, &b, &c); return out(r, a, b, c); }, "3 0 -0 0", -1},
        {"0.1", [](DataStream* s) { double v = 0; int r = dfile_scanf(s, "%lf", &v); return out(r, v == 0.1); }, "1 1", -1},
        // Strings, characters and sets.
        {"abcdefghijklmnopqrst", [](DataStream* s) { char w[16] = {}; int r = dfile_scanf(s, "%15s", w); return out(r, w); }, "1 abcdefghijklmno", 'p'},
        {"  word next", [](DataStream* s) { char w[16] = {}; int r = dfile_scanf(s, "%15s", w); return out(r, w); }, "1 word", ' '},
        {"word", [](DataStream* s) { char w[16] = "unset"; int r = dfile_scanf(s, "%s", w); return out(r, w); }, "0 unset", 'w'},
        {"abc def", [](DataStream* s) { char w[4] = {}; int n = 0; int r = dfile_scanf(s, "%*s %3s%n", w, &n); return out(r, w, n); }, "1 def 7", -1},
        {"abc", [](DataStream* s) { char c[3] = {}; int r = dfile_scanf(s, "%2c", c); return out(r, c); }, "1 ab", 'c'},
        {" a", [](DataStream* s) { char c = 0; int r = dfile_scanf(s, "%c", &c); return out(r, int(c)); }, "1 32", 'a'},
        {"a", [](DataStream* s) { char c[3] = {}; int r = dfile_scanf(s, "%2c", c); return out(r); }, "-1", -1},
        {"5x", [](DataStream* s) { int v = 0; char c = 0; int r = dfile_scanf(s, "%d%c", &v, &c); return out(r, v, c); }, "2 5 x", -1},
        {"# a comment\n12", [](DataStream* s) { char h[2] = {}; int r = dfile_scanf(s, " %1[#]%*[^\n]", h); return out(r, h); }, "1 #", '\n'},
        {"  \n 123\n", [](DataStream* s) { char h[2] = "-"; int r = dfile_scanf(s, " %1[#]%*[^\n]", h); return out(r, h); }, "0 -", '1'},
        {"]]x", [](DataStream* s) { char w[4] = {}; int r = dfile_scanf(s, "%3[]]", w); return out(r, w); }, "1 ]]", 'x'},
        {"a-b", [](DataStream* s) { char w[4] = {}; int r = dfile_scanf(s, "%3[a-]", w); return out(r, w); }, "1 a-", 'b'},
        {"d-z", [](DataStream* s) { char w[4] = {}; int r = dfile_scanf(s, "%3[a-e]", w); return out(r, w); }, "1 d", '-'},
        {"abcabc", [](DataStream* s) { char w[8] = {}; int r = dfile_scanf(s, "%7[^c]", w); return out(r, w); }, "1 ab", 'c'},
        {"zzz", [](DataStream* s) { char w[8] = "unset"; int r = dfile_scanf(s, "%7[abc]", w); return out(r, w); }, "0 unset", 'z'},
        {"abc", [](DataStream* s) { char w[8] = "unset"; int r = dfile_scanf(s, "%[abc]", w); return out(r, w); }, "0 unset", 'a'},
        {"abc", [](DataStream* s) { char w[8] = "unset"; const char* unclosed = "%3[abc"; int r = dfile_scanf(s, unclosed, w); return out(r, w); }, "0 unset", 'a'},
        {"", [](DataStream* s) { char w[8] = "unset"; int r = dfile_scanf(s, "%3[abc]", w); return out(r, w); }, "-1 unset", -1},
        {"7", [](DataStream* s) { unsigned u = 0; int r = dfile_scanf(s, "%u", &u); return out(r, u); }, "0 0", '7'},
    };
    // Numbers the files input0, input1 and so on, so no row reads what another one wrote.
    int i = 0;
    for (const Case& c : cases) {
        std::string path = tmp.file("input" + std::to_string(i++));
        write_file(path, c.input);
        DataStream* s = dfile_open_new(path.c_str(), "rb");
        // The lambda would get the null stream next, so a failed open ends the whole test and not
        // just this row.
        ASSERT_NE(s, nullptr);
        // The left side is a std::string, so this compares text and not addresses. It has to run
        // before dfile_getc, which reads from wherever the scan stopped.
        EXPECT_EQ(c.scan(s), c.expected) << "input \"" << c.input << "\"";
        EXPECT_EQ(dfile_getc(s), c.next) << "input \"" << c.input << "\"";
        dfile_close(s);
    }
}

}  // namespace
