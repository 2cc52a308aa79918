// dfile_scanf: the program's own scanf over a DataStream. Its rules are fixed
// (every text format of the game is read through them), so it is written out
// here rather than left to the runtime's scanf.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>

#include "files/datastream.h"
#include "files/datastream_internal.h"
#include "platform/log.h"

namespace {

// Stands in for a width that was not given, and also caps the one parsed from the format: scan()
// stops adding digits once it is reached, so the largest is 9999999 and a long cannot overflow.
constexpr long kNoWidth = 1000000;

enum Size { SIZE_DEFAULT, SIZE_CHAR, SIZE_SHORT, SIZE_LONG, SIZE_LONG_LONG, SIZE_LONG_DOUBLE };

// Passed by reference everywhere, so that each va_arg in a helper advances the one argument list
// and every character taken is counted for %n.
struct Scan {
    DataStream* stream;
    va_list args;
    long consumed;  // characters taken since the call began (%n)
};

int peek(Scan& sc) { return dfile_peek(sc.stream); }
void consume(Scan& sc) {
    dfile_consume(sc.stream);
    sc.consumed++;
}

void skip_space(Scan& sc) {
    for (int c = peek(sc); c >= 0 && isspace(c); c = peek(sc)) consume(sc);
}

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base in use, so the single test d >= base ends a number at punctuation as well
    // as at a letter too large for the base ('g' is 16 and ends a hexadecimal number).
    return 99;
}

// Stores an integer at the pointer the caller passed for this size.
void store_int(Scan& sc, Size size, uint64_t v) {
    switch (size) {
        case SIZE_CHAR: *va_arg(sc.args, signed char*) = (signed char)v; break;
        case SIZE_SHORT: *va_arg(sc.args, short*) = (short)v; break;
        case SIZE_LONG: *va_arg(sc.args, long*) = (long)v; break;
        case SIZE_LONG_LONG:
        case SIZE_LONG_DOUBLE: *va_arg(sc.args, long long*) = (long long)v; break;
        // Keeps the low 32 bits: 4294967295 is stored as -1.
        default: *va_arg(sc.args, int*) = (int)(uint32_t)v; break;
    }
}

// An optional "-" or "+", which takes one from the width; true for "-".
bool take_sign(Scan& sc, long* width) {
    int c = peek(sc);
    if (c != '-' && c != '+') return false;
    consume(sc);
    (*width)--;
    return c == '-';
}

// 0: no digit, 1: converted. The value wraps (an int receives the 32-bit
// wrapped value).
int dfile_scan_int(Scan& sc, int base, long width, bool suppress, Size size) {
    if (width == 0) width = kNoWidth;
    bool negative = take_sign(sc, &width);
    int digits = 0;
    // Base 0 (%i) picks the base from the prefix. In "0x1F" the 0 first counts as a digit, then
    // the x cancels it, so digits must follow. In "08" the 0 selects octal and stays a digit: the
    // result is 0 and the 8 is left in the stream.
    if (base == 0 && width > 0) {
        int c = peek(sc);
        if (c == '0') {
            consume(sc);
            width--;
            digits = 1;
            c = peek(sc);
            if ((c == 'x' || c == 'X') && width > 0) {
                consume(sc);
                width--;
                digits = 0;
                base = 16;
            } else {
                base = 8;
            }
        } else {
            base = 10;
        }
    }
    uint64_t value = 0;
    while (width > 0) {
        int c = peek(sc);
        if (c < 0) break;
        int d = digit_value(c);
        if (d >= base) break;
        consume(sc);
        value = value * uint64_t(base) + uint64_t(d);
        digits++;
        width--;
    }
    if (digits == 0) return 0;
    // Negation modulo 2^64: 1 becomes 64 one bits, which store_int cuts to -1 in every size.
    if (negative) value = 0 - value;
    if (!suppress) store_int(sc, size, value);
    return 1;
}

// 10^(2^k) for k = 0..12.
const long double kPow10[13] = {1e1L,  1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

// Builds 10^|exponent| from the binary digits of the exponent: 13 = 8 + 4 + 1 gives 1e8 x 1e4 x
// 1e1. The first loop takes off whole 4096s, which the table's last entry covers, and stops early
// once the scale is infinite. A negative exponent takes the reciprocal, so an infinite scale turns
// into 0.
long double scale_for(long exponent) {
    long e = exponent < 0 ? -exponent : exponent;
    long double scale = 1.0L;
    while (e >= 4096 && scale <= LDBL_MAX) {
        scale *= kPow10[12];
        e -= 4096;
    }
    for (int k = 12; k >= 0; k--)
        if (e & (1L << k)) scale *= kPow10[k];
    return exponent < 0 ? 1.0L / scale : scale;
}

// For example 1e39 read into a float lies above FLT_MAX (about 3.4e38) and becomes infinity.
template <class T>
T narrow(long double v, T max) {
    if (v > max) return T(max) * 2;  // infinity: an out-of-range conversion is undefined
    if (v < -max) return -T(max) * 2;
    return T(v);
}

// The decimal conversion of %f, in extended precision.
int scan_decimal(Scan& sc, long width, bool suppress, Size size) {
    if (width == 0) width = kNoWidth;
    bool negative = take_sign(sc, &width);
    int c;
    long double mantissa = 0;
    long exponent = 0;
    bool seen = false, fraction = false;
    // Digits gather in the mantissa as if there were no point, and each one after the point lowers
    // the exponent: "12.5" gives 125 and -1. A second point ends the number.
    while (width > 0) {
        c = peek(sc);
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (fraction) exponent--;
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
        consume(sc);
        seen = true;
        width--;
    }
    c = peek(sc);
    if (width > 0 && (c == 'e' || c == 'E')) {
        consume(sc);
        width--;
        // The width is tested first, so that no sign is taken past it: "%2f" on "1e-5" takes "1e"
        // and leaves "-5".
        bool exp_negative = width > 0 && take_sign(sc, &width);
        long e = 0;
        while (width > 0 && (c = peek(sc)) >= '0' && c <= '9') {
            // Holds e to at most 999999 so that it cannot overflow; further digits are still
            // consumed, as they belong to the number.
            if (e < 100000) e = e * 10 + (c - '0');
            consume(sc);
            width--;
        }
        // Joins both exponents: "1.25e3" has mantissa 125 and -2 + 3 = 1, which makes 1250.
        exponent += exp_negative ? -e : e;
    }
    if (!seen) return 0;
    // A zero mantissa is 0 whatever the exponent: 0 x an infinite scale
    // ("0e5000") would be NaN. A mantissa of more digits than the range
    // holds times a vanishing scale is as meaningless, and reads as 0 too.
    long double v = 0.0L;
    if (mantissa != 0) {
        v = mantissa * scale_for(exponent);
        if (std::isnan(v)) v = 0.0L;
    }
    if (negative) v = -v;
    // Must come before any va_arg: a suppressed conversion has no pointer in the argument list.
    if (suppress) return 1;
    switch (size) {
        case SIZE_LONG: *va_arg(sc.args, double*) = narrow<double>(v, DBL_MAX); break;
        case SIZE_LONG_LONG:
        case SIZE_LONG_DOUBLE: *va_arg(sc.args, long double*) = v; break;
        default: *va_arg(sc.args, float*) = narrow<float>(v, FLT_MAX); break;
    }
    return 1;
}

// Reads the set of a "%[" conversion into member[]; returns the format
// position after the closing "]", or null when the format ends inside it.
const unsigned char* parse_set(const unsigned char* f, bool member[256]) {
    bool negate = false;
    if (*f == '^') {
        negate = true;
        f++;
    }
    bool in[256] = {};
    bool first = true;
    // A "]" in first place, also right after "^", is a member and does not close the set: "[]a]"
    // accepts "]" and "a".
    while (*f && (first || *f != ']')) {
        first = false;
        unsigned char lo = *f++;
        // A "-" just before the closing "]" is no range; the next round adds it as a plain
        // character.
        if (*f == '-' && f[1] && f[1] != ']') {
            unsigned char hi = f[1];
            f += 2;
            if (lo <= hi) {
                for (int c = lo; c <= hi; c++) in[c] = true;
            } else {
                // A reversed range such as "z-a" stands for its three characters.
                in[lo] = in[(unsigned char)'-'] = in[hi] = true;
            }
        } else {
            in[lo] = true;
        }
    }
    if (!*f) return nullptr;
    for (int c = 0; c < 256; c++) member[c] = in[c] != negate;
    return f + 1;
}

// Takes the characters `in` accepts, up to the width (0: unlimited), into out
// when assigning, terminated once one was taken. The number taken.
template <class Accepts>
long take_run(Scan& sc, char* out, long width, Accepts in) {
    long n = 0;
    // The test c >= 0 must precede in(c), since the set test indexes an array with c. The
    // character that ends the run is only peeked at and stays for the next conversion.
    for (int c = peek(sc); (width == 0 || n < width) && c >= 0 && in(c); c = peek(sc)) {
        if (out) out[n] = char(c);
        n++;
        consume(sc);
    }
    // The terminator comes on top of the width, so "%15s" needs a buffer of 16. When nothing was
    // taken, the buffer is left untouched.
    if (out && n > 0) out[n] = '\0';
    return n;
}

void refuse_unbounded(const char* format) {
    kobl_log("dfile_scanf: \"%%s\" or \"%%[\" without a width in \"%.200s\"\n", format);
}

// Returns the number of conversions stored. Input that ends before a conversion gives -1 if none
// was stored yet, and input that does not fit a conversion gives the count so far: for "%d", empty
// input returns -1 and "abc" returns 0. A literal mismatch returns -1 even after stored values:
// "%d,%d" on "5;6" stores 5 and returns -1.
int scan(Scan& sc, const char* format) {
    const unsigned char* f = reinterpret_cast<const unsigned char*>(format);
    int count = 0;
    auto ended = [&count] { return count > 0 ? count : -1; };
    while (*f) {
        // Matches any amount of whitespace, including none, so the end of the input is no failure
        // here.
        if (isspace(*f)) {
            skip_space(sc);
            f++;
            continue;
        }
        if (*f != '%') {
            int c = peek(sc);
            if (c < 0 || c != *f) return -1;
            consume(sc);
            f++;
            continue;
        }
        f++;
        long width = 0;
        bool suppress = false;
        int h = 0, l = 0;
        bool big = false;
        // Width, "*" and size letters are accepted in any order up to the first other character,
        // which is the conversion.
        for (;; f++) {
            if (*f >= '0' && *f <= '9') {
                if (width < kNoWidth) width = width * 10 + (*f - '0');
            } else if (*f == '*') {
                suppress = true;
            } else if (*f == 'h') {
                h++;
            } else if (*f == 'l') {
                l++;
            } else if (*f == 'L' || *f == 'q') {
                big = true;
            } else {
                break;
            }
        }
        Size size = big ? SIZE_LONG_DOUBLE
                    : l >= 2 ? SIZE_LONG_LONG
                    : l == 1 ? SIZE_LONG
                    : h >= 2 ? SIZE_CHAR
                    : h == 1 ? SIZE_SHORT
                             : SIZE_DEFAULT;
        unsigned char conversion = *f;
        if (!conversion) return count;
        f++;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'o':
            case 'x':
            case 'X':
            case 'f': {
                skip_space(sc);
                if (peek(sc) < 0) return ended();
                int base = conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
                int r = conversion == 'f' ? scan_decimal(sc, width, suppress, size)
                                          : dfile_scan_int(sc, base, width, suppress, size);
                if (r == 0) return count;
                if (!suppress) count++;
                break;
            }
            case 's': {
                // Checked before input or an argument is taken: without a width, the input alone
                // would decide how far the buffer is written.
                if (!suppress && width == 0) {
                    refuse_unbounded(format);
                    return count;
                }
                skip_space(sc);
                if (peek(sc) < 0) return ended();
                char* out = suppress ? nullptr : va_arg(sc.args, char*);
                // The result needs no check: the next character is known to exist and not to be a
                // space, so at least one is taken.
                take_run(sc, out, width, [](int c) { return !isspace(c); });
                if (out) count++;
                break;
            }
            case 'c': {
                // %c takes exactly this many characters, whitespace included, and adds no
                // terminator.
                if (width == 0) width = 1;
                char* out = suppress ? nullptr : va_arg(sc.args, char*);
                for (long n = 0; n < width; n++) {
                    int c = peek(sc);
                    if (c < 0) return ended();
                    if (out) out[n] = char(c);
                    consume(sc);
                }
                if (out) count++;
                break;
            }
            case '[': {
                bool member[256];
                f = parse_set(f, member);
                if (!f) return count;
                if (!suppress && width == 0) {
                    refuse_unbounded(format);
                    return count;
                }
                if (peek(sc) < 0) return ended();
                char* out = suppress ? nullptr : va_arg(sc.args, char*);
                // Whitespace is not skipped first, so a set can match or refuse it; an empty match
                // ends the scan.
                if (take_run(sc, out, width, [&member](int c) { return member[c]; }) == 0) return count;
                if (out) count++;
                break;
            }
            case 'n':
                // Not added to the count. Skipped whitespace is included: "%d%n" on " 42" stores
                // 3.
                if (!suppress) store_int(sc, size, uint64_t(sc.consumed));
                break;
            case '%': {
                if (peek(sc) != '%') return -1;
                consume(sc);
                break;
            }
            default:
                return count;
        }
    }
    return count;
}

}  // namespace

int dfile_scanf(DataStream* stream, const char* format, ...) {
    // va_start and va_end must be in the same function, so scan() can return from anywhere while
    // the list is still ended here.
    Scan sc;
    sc.stream = stream;
    sc.consumed = 0;
    va_start(sc.args, format);
    int r = scan(sc, format);
    va_end(sc.args);
    return r;
}
