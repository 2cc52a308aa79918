// The calls the start-up, the main loop and the shut-down make into parts of
// the game that are still being written. Each entry carries the name of the
// function it stands for; an empty entry means that step is skipped (or takes
// the fallback noted beside it), which is what the game does while the part
// does not exist. When a part arrives its entries go and main calls it
// directly.
#pragma once

struct FrontendSeams {
    // Shut-down of the learned lines.
    void (*lines_save_loaded)();
    void (*lines_store_empty)();
};

extern FrontendSeams seams;
