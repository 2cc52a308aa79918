// Measures of the readback driver's stereo output (8-bit, 128 silence): one
// side as signed values, its mean level, and the lag at which it repeats best.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

// The left (0) or right (1) side from frame `from` on.
inline std::vector<double> sound_side(const std::vector<uint8_t>& out, int channel, size_t from) {
    std::vector<double> s;
    for (size_t i = 2 * from + size_t(channel); i < out.size(); i += 2) s.push_back(out[i] - 128.0);
    return s;
}

inline double sound_mean_level(const std::vector<double>& s) {
    double sum = 0;
    for (double x : s) sum += std::fabs(x);
    return s.empty() ? 0.0 : sum / double(s.size());
}

// Normalised autocorrelation of n values at the lag.
inline double sound_correlation(const std::vector<double>& s, size_t lag, size_t n) {
    double m = 0;
    for (size_t i = 0; i < n + lag; i++) m += s[i];
    m /= double(n + lag);
    double num = 0, a = 0, b = 0;
    for (size_t i = 0; i < n; i++) {
        num += (s[i] - m) * (s[i + lag] - m);
        a += (s[i] - m) * (s[i] - m);
        b += (s[i + lag] - m) * (s[i + lag] - m);
    }
    return num / std::sqrt(a * b);
}

// The lag of the strongest repeat in [lo, hi], and how strong it is.
inline size_t sound_best_lag(const std::vector<double>& s, size_t lo, size_t hi, size_t n, double* strength) {
    size_t best = lo;
    *strength = -2;
    for (size_t lag = lo; lag <= hi; lag++) {
        double r = sound_correlation(s, lag, n);
        if (r > *strength) {
            *strength = r;
            best = lag;
        }
    }
    return best;
}
