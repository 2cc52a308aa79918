/*
 * Each case runs one argument list through cmdline_read on fresh option structs and checks the
 * return code, the exact text on stderr and the fields that were set. The run helper does the call
 * and keeps the argument strings together with the results, because the parsed file, track and
 * host names are pointers into them. One table holds the lists that must be accepted in silence,
 * another those that must fail with one message. Two further tests cover an option that only warns
 * and one that stops the reading early.
 */
#include "frontend/cmdline.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "frontend/app.h"

namespace {

// The words travel with the structs because the pointers in app and ml die with them. Moving an
// Outcome keeps the vector's strings where they are, so the pointers stay good; a copy would still
// point into the strings of the original.
struct Outcome {
    std::vector<std::string> words;  // the argument texts the results point into
    CmdlineResult result;
    std::string err;
    RunOptions ro;
    AppContext app;
    MainLocals ml;
};

// The list passed on holds no program name: argv[0] is already the first option, and the count is
// the number of words.
Outcome run(std::vector<std::string> words) {
    Outcome o{};
    o.words = std::move(words);
    std::vector<char*> argv;
    // The pointers are taken only after words has its final size, since a growing vector would
    // move its strings. &w[0] gives writable, zero-terminated text, as a real argv does.
    for (std::string& w : o.words) argv.push_back(&w[0]);
    o.ro = RunOptions{};
    o.app = AppContext{};
    o.ml = MainLocals{};
    // Google Test allows one stderr capture at a time, so every start here needs its matching
    // GetCapturedStderr before the function returns.
    testing::internal::CaptureStderr();
    o.result = cmdline_read(int(argv.size()), argv.data(), &o.ro, &o.app, &o.ml);
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// Comparing two char pointers with EXPECT_EQ would compare addresses. Going through std::string
// compares the text, and a null pointer, which std::string must not be built from, becomes a
// visible word.
std::string str(const char* s) { return s ? s : "(none)"; }

// The arguments of a case as a trace line, one pair of brackets each.
std::string label(const std::vector<std::string>& args) {
    // The brackets keep the two ways to give a value apart in a failure: {"--fake-lag", "250"}
    // becomes "[--fake-lag][250]", the joined form "[--fake-lag=250]".
    std::string text;
    for (const std::string& a : args) text += "[" + a + "]";
    return text;
}

// The check gets the whole Outcome by reference and must not keep pointers from it, since the loop
// drops it after each case.
struct GoOnCase {
    std::vector<std::string> args;
    std::function<void(const Outcome&)> check;
};

TEST(Cmdline, OptionsSetTheirFields) {
    // Out-of-range numbers are mostly clamped, but --rotate-lineup wraps at 40: -1 gives 39, and
    // 85 gives 85 - 80 = 5. --fake-lag is given in milliseconds and stored in seconds, so 250
    // becomes 0.25, while 2500 is held at 1.0. A value in a word of its own may begin with a dash,
    // as "-5" after --fake-loss does.
    const std::vector<GoOnCase> cases = {
        {{"--track=rabbithill"}, [](const Outcome& o) { EXPECT_EQ(str(o.ml.track_name), "rabbithill"); }},
        {{"--track"}, [](const Outcome& o) { EXPECT_EQ(o.ml.track_name, nullptr); }},
        {{"--password"}, [](const Outcome& o) { EXPECT_EQ(o.ml.password, nullptr); }},
        {{"--record-audio"}, [](const Outcome& o) { EXPECT_EQ(o.ml.record_audio, nullptr); }},
        {{"--", "-x"},
         [](const Outcome& o) {
             // After "--" a word with a dash is a file name, and flat_shading staying 0 shows it
             // was not also read as an option.
             EXPECT_EQ(str(o.app.demo_file), "-x");
             EXPECT_EQ(o.ro.flat_shading, 0);
         }},
        {{"--", "--fugly"},
         [](const Outcome& o) {
             EXPECT_EQ(str(o.app.demo_file), "--fugly");
             EXPECT_EQ(o.ro.flat_shading, 0);
         }},
        {{"--"}, [](const Outcome& o) { EXPECT_EQ(o.app.demo_file, nullptr); }},
        {{"--fugly", "race.rldemo", "--nosound"},
         [](const Outcome& o) {
             // The file name may stand between options: --nosound after it still takes effect.
             EXPECT_EQ(o.ro.flat_shading, 1);
             EXPECT_EQ(o.ml.no_sound, 1);
             EXPECT_EQ(str(o.app.demo_file), "race.rldemo");
         }},
        {{"--texture-detail", "9"},
         [](const Outcome& o) {
             // One option sets two fields, and 9 is held to the upper limit of 4 in both.
             EXPECT_EQ(o.ro.model_texture_skip, 4);
             EXPECT_EQ(o.ro.ground_texture_min_level, 4);
         }},
        {{"--ground-texture-detail=-3"}, [](const Outcome& o) { EXPECT_EQ(o.ro.ground_texture_min_level, 0); }},
        {{"--roostfrequency", "5000"}, [](const Outcome& o) { EXPECT_EQ(o.ro.roost_frequency, 1000); }},
        {{"--erode=2.5"}, [](const Outcome& o) { EXPECT_FLOAT_EQ(o.ro.erosion, 1.0f); }},
        // "%f" reads "nan"; the clamp takes it to the low end, not into the ground.
        {{"--erode=nan"}, [](const Outcome& o) { EXPECT_EQ(o.ro.erosion, 0.0f); }},
        {{"--fake-lag", "nan"}, [](const Outcome& o) { EXPECT_EQ(o.ro.fake_lag, 0.0); }},
        {{"--detail", "0.5"}, [](const Outcome& o) { EXPECT_FLOAT_EQ(o.ro.ground_detail, 0.5f); }},
        {{"--lod-scale", "0"}, [](const Outcome& o) { EXPECT_FLOAT_EQ(o.ro.lod_scale, 1e-6f); }},
        {{"--lod-bias=-7"}, [](const Outcome& o) { EXPECT_FLOAT_EQ(o.ro.lod_bias, -7.0f); }},
        {{"--fake-lag", "2500"}, [](const Outcome& o) { EXPECT_DOUBLE_EQ(o.ro.fake_lag, 1.0); }},
        {{"--fake-lag", "250"}, [](const Outcome& o) { EXPECT_NEAR(o.ro.fake_lag, 0.25, 1e-9); }},
        {{"--fake-loss", "-5"}, [](const Outcome& o) { EXPECT_EQ(o.ro.fake_loss, 0); }},
        {{"--lock-fps", "60"}, [](const Outcome& o) { EXPECT_FLOAT_EQ(o.ml.lock_fps, 60.0f); }},
        {{"--lock-fps=-1"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 0.0f); }},
        // The locked rate stays where a frame's sleep and ticks stay short:
        // 1e-30 would be a period of 1e30 s, 1e30 a frame that never ticks.
        {{"--lock-fps", "1e-30"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 1.0f); }},
        {{"--lock-fps", "0.001"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 1.0f); }},
        {{"--lock-fps", "1e30"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 1000.0f); }},
        {{"--lock-fps", "inf"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 1000.0f); }},
        {{"--lock-fps", "nan"}, [](const Outcome& o) { EXPECT_EQ(o.ml.lock_fps, 0.0f); }},
        // Integers past the int range saturate before the option's clamp (a
        // wrapped 4294967297 would be 1, and 4294967312 would be 16 bits).
        {{"--texture-detail", "4294967297"}, [](const Outcome& o) { EXPECT_EQ(o.ro.model_texture_skip, 4); }},
        {{"--roostfrequency", "99999999999999999999999"}, [](const Outcome& o) { EXPECT_EQ(o.ro.roost_frequency, 1000); }},
        {{"--fake-loss=-4294967200"}, [](const Outcome& o) { EXPECT_EQ(o.ro.fake_loss, 0); }},
        {{"--width", "4294968936"}, [](const Outcome& o) { EXPECT_EQ(o.ro.xres, INT_MAX); }},
        {{"--draw-fps", "4294967296"}, [](const Outcome& o) { EXPECT_EQ(o.ro.draw_fps, INT_MAX); }},
        {{"--track="}, [](const Outcome& o) { EXPECT_EQ(o.ml.track_name, nullptr); }},
        {{"--track", "rabbithill"}, [](const Outcome& o) { EXPECT_EQ(str(o.ml.track_name), "rabbithill"); }},
        {{"--debug", "--super-debug"}, [](const Outcome& o) { EXPECT_EQ(o.ro.debug_level, 2); }},
        {{"--super-debug", "--debug"}, [](const Outcome& o) { EXPECT_EQ(o.ro.debug_level, 1); }},
        {{"--connect", "rutline:race.example.org:19800"},
         [](const Outcome& o) { EXPECT_EQ(str(o.ml.connect_target), "race.example.org:19800"); }},
        {{"--connect=race.example.org"}, [](const Outcome& o) { EXPECT_EQ(str(o.ml.connect_target), "race.example.org"); }},
        {{"--width", "800", "--height=600"},
         [](const Outcome& o) {
             // Both spellings of a value, the next word and the part after the equals sign, must
             // give the same kind of result.
             EXPECT_EQ(o.ro.xres, 800);
             EXPECT_EQ(o.ro.yres, 600);
         }},
        {{"--width", "wide"}, [](const Outcome& o) { EXPECT_EQ(o.ro.xres, 640); }},
        {{"--height"}, [](const Outcome& o) { EXPECT_EQ(o.ro.yres, 480); }},
        {{"--depth=24"}, [](const Outcome& o) { EXPECT_EQ(o.ml.colour_bits, 24); }},
        {{"--depth"}, [](const Outcome& o) { EXPECT_EQ(o.ml.colour_bits, 16); }},
        {{"--draw-fps", "1", "--draw-time=1", "--draw-ping", "0", "--draw-render-stats", "x"},
         [](const Outcome& o) {
             EXPECT_EQ(o.ro.draw_fps, 1);
             EXPECT_EQ(o.ro.draw_time, 1);
             EXPECT_EQ(o.ro.draw_ping, 0);
             // "x" is no number, yet for this option it reads as 0 without an error, unlike
             // "--texture-detail fine", which fails.
             EXPECT_EQ(o.ro.draw_render_stats, 0);
         }},
        {{"--rotate-lineup", "-1"}, [](const Outcome& o) { EXPECT_EQ(o.ro.rotate_lineup, 39); }},
        {{"--rotate-lineup=85"}, [](const Outcome& o) { EXPECT_EQ(o.ro.rotate_lineup, 5); }},
        {{"--rotate-lineup=x"}, [](const Outcome& o) { EXPECT_EQ(o.ro.rotate_lineup, 0); }},
        {{"--chase-center", "1,2.5,-3"},
         [](const Outcome& o) {
             // All three numbers are required: the list "1,2" is among the error cases.
             EXPECT_FLOAT_EQ(o.ml.chase_center[0], 1.0f);
             EXPECT_FLOAT_EQ(o.ml.chase_center[1], 2.5f);
             EXPECT_FLOAT_EQ(o.ml.chase_center[2], -3.0f);
         }},
        {{"--max-detail-distance=300", "--editor", "--practice", "--nolearn", "--warp", "--glfinish",
          "--record-video", "--hidden-hud", "--hidden-pause", "--novertexarrays"},
         [](const Outcome& o) {
             EXPECT_EQ(o.ro.editor_enabled, 1);
             EXPECT_EQ(o.ro.practice, 1);
             // --nolearn is the one flag of this row that clears its field; the others checked
             // here set theirs to 1.
             EXPECT_EQ(o.ro.learn, 0);
             EXPECT_EQ(o.ml.warp, 1);
             EXPECT_EQ(o.ml.glfinish, 1);
             EXPECT_EQ(o.ml.record_video, 1);
             EXPECT_EQ(o.ml.hud_hidden, 1);
             EXPECT_EQ(o.ml.pause_hidden, 1);
             EXPECT_EQ(o.ro.no_vertex_arrays, 1);
         }},
    };
    for (const GoOnCase& c : cases) {
        SCOPED_TRACE(label(c.args));
        Outcome o = run(c.args);
        EXPECT_EQ(o.result, CMDLINE_GO_ON);
        // Clamping and falling back to a default are silent, so even "--width wide", which leaves
        // 640, must print nothing.
        EXPECT_EQ(o.err, "");
        c.check(o);
    }
}

// The message is the complete stderr text with its newline, so a second message after the first
// would fail the case.
struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
};

TEST(Cmdline, ErrorsPrintTheirMessageAndExitWithOne) {
    // Options match by their whole name, so "--tracks" is not taken for "--track", and a plain
    // flag such as --fugly refuses a value. Unlike the clamped numbers, a depth out of range is an
    // error: 4294967312 is 2^32 + 16 and must not wrap to an acceptable 16.
    const std::vector<ErrorCase> cases = {
        {{"--fugly=x"}, "bad option '--fugly=x'\n"},
        {{"-x"}, "bad option '-x'\n"},
        {{"--tracks=a"}, "bad option '--tracks=a'\n"},
        {{"one.rldemo", "two.rldemo"}, "Too many files!\n"},
        {{"--", "one.rldemo", "-two"}, "Too many files!\n"},
        {{"--texture-detail", "fine"}, "Bad arg for --texture-detail\n"},
        {{"--ground-texture-detail"}, "Bad arg for --ground-texture-detail\n"},
        {{"--roostfrequency=lots"}, "Bad arg for --roostfrequency\n"},
        {{"--erode", "x"}, "Bad arg for --erode\n"},
        {{"--detail"}, "Bad arg for --detail\n"},
        {{"--max-detail-distance", "far"}, "Bad arg for --max-detail-distance\n"},
        {{"--lod-scale="}, "Bad arg for --lod-scale\n"},
        {{"--lod-bias", "x"}, "Bad arg for --lod-bias\n"},
        {{"--lock-fps", "fast"}, "Bad arg for --lock-fps\n"},
        {{"--fake-lag"}, "Bad arg for --fake-lag\n"},
        {{"--fake-loss", "some"}, "Bad arg for --fake-loss\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--chase-center"}, "Bad arg for --chase-center\n"},
        {{"--depth", "256"}, "Bad arg for --depth\n"},
        {{"--depth=-1"}, "Bad arg for --depth\n"},
        {{"--depth=4294967312"}, "Bad arg for --depth\n"},
        {{"--fugly", "--detail", "x", "--nosound"}, "Bad arg for --detail\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(label(c.args));
        Outcome o = run(c.args);
        EXPECT_EQ(o.result, CMDLINE_ERROR);  // main ends with status 1
        EXPECT_EQ(o.err, c.message);
    }
}

TEST(Cmdline, BikesOnlyWarns) {
    // The option takes the next word as its value if there is one, and may also stand last without
    // one. The vector type is spelled out because auto cannot be deduced from nested braces.
    for (auto args : {std::vector<std::string>{"--bikes", "8", "--fugly"},
                      std::vector<std::string>{"--fugly", "--bikes"}}) {
        Outcome o = run(args);
        EXPECT_EQ(o.result, CMDLINE_GO_ON);
        EXPECT_EQ(o.err, "--bikes doesn't do anything anymore\n");
        // --fugly stands after the option in one list and before it in the other, so the warning
        // neither ends the reading nor undoes what was read.
        EXPECT_EQ(o.ro.flat_shading, 1);
        EXPECT_EQ(o.app.demo_file, nullptr);  // "8" was the option's value
    }
}

TEST(Cmdline, OpenHomeStopsWithZeroBeforeLaterArguments) {
    // The unknown option at the end would give CMDLINE_ERROR and a "bad option" line if it were
    // reached. The result and the empty stderr together show that reading ended at --open-home.
    Outcome o = run({"--fugly", "--open-home", "--no-such-option"});
    EXPECT_EQ(o.result, CMDLINE_OPEN_HOME);
    EXPECT_EQ(o.err, "");
}

}  // namespace
