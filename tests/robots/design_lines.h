// Lines files for "rabbithill" laid along its designed centre line at a
// steady pace, for tests that need robots on the track before any rider has
// taught them a line.
#pragma once
#include <cstdio>
#include <string>

#include "rabbithill.h"

inline void design_line(FILE* f, float from, float to, float pace, float next_length) {
    const RabbitHill& d = rabbithill_design();
    float length = std::fmod(to - from + 2 * d.length, d.length);
    const float step = pace * 0.25f;
    const int n = int(length / step) + 1;
    const int a = int(length / pace * 128), b = int((length + next_length) / pace * 128);
    fprintf(f, "%d %d %d 0 1000000 1000000 0 0 0\n", n, a, b);
    for (int i = 0; i < n; i++) {
        RabbitHillPoint p = rabbithill_at(from + float(i) * step);
        fprintf(f, "[%f %f %f] %f 0\n", p.x, p.height + 2.5f, p.z, pace);
    }
}

// Segment j of the first lap starts at the starting gates (j = 0) or at
// checkpoint 2 j, and every segment ends at the next even checkpoint.
inline void write_design_lines(const std::string& path, float pace) {
    const RabbitHill& d = rabbithill_design();
    FILE* f = fopen(path.c_str(), "w");
    const int splits = RABBITHILL_CHECKPOINTS / 2;
    fprintf(f, "ct03 %d\n", 2 * splits);
    for (int j = 0; j < 2 * splits; j++) {
        const int k = j % splits;
        const float from = j == 0 ? d.gate_s + 40 : d.checkpoint_s[2 * k];
        const float to = d.checkpoint_s[(2 * k + 2) % RABBITHILL_CHECKPOINTS];
        const float next = std::fmod(d.checkpoint_s[(2 * k + 4) % RABBITHILL_CHECKPOINTS] - to + 2 * d.length, d.length);
        fprintf(f, "1\n");
        design_line(f, from, to, pace, next);
    }
    fclose(f);
}
