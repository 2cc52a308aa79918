/*
 * Settings text goes through the config reader and writer in temporary folders, and the results
 * are checked both in the global settings and in the text written back. Those globals outlive each
 * test, so the ConfigFile fixture keeps the text of the untouched defaults and reads it back after
 * every test. Further tests check the stability preset against a table of its values. The last
 * fixture builds a bike in a physics world and checks how the settings arrive there in the bike's
 * own units; its test puts the changed settings back by hand.
 */
#include "frontend/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/data_folders.h"
#include "files/message.h"
#include "support/config_text.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "platform/window.h"
#include "sim/bike_build.h"
#include "sim/bike_settings.h"
#include "sim/sim_world.h"

namespace {

using namespace config_text;

// Walks to the end of the longer text, so a missing or surplus line shows up as "(none)" against
// its partner, and each differing line is reported with its number.
void expect_same_lines(const std::string& got, const std::string& want) {
    std::vector<std::string> g = lines_of(got), w = lines_of(want);
    for (size_t i = 0; i < std::max(g.size(), w.size()); i++)
        EXPECT_EQ(i < g.size() ? g[i] : "(none)", i < w.size() ? w[i] : "(none)") << "line " << i + 1;
}

// A home and data folder of their own, the run-time choice lists built as
// start-up builds them (no display modes, no skins unless a test adds
// them), and every setting back at its default afterwards.
class ConfigFile : public DataFolders {
protected:
    // The folders come first because path() lies inside them, and the choice lists must exist
    // before settings are written or read by option name.
    void SetUp() override {
        DataFolders::SetUp();
        video_mode_choices_build(nullptr);
        skin_lists_build();
        // Only the first test of the process fills this, before any test body has changed a
        // setting through this fixture. A failed assertion here makes Google Test skip the test
        // body.
        if (pristine().empty()) {
            ASSERT_TRUE(cfg_write_to(path().c_str()));
            pristine() = read_file(path());
        }
    }
    // The lists are rebuilt without the test's video modes before the defaults are read, since
    // option names are looked up in them. The base class comes last because read() still needs the
    // temporary folder for its file.
    void TearDown() override {
        vfs_reset();
        video_mode_choices_build(nullptr);
        skin_lists_build();
        read(pristine());
        DataFolders::TearDown();
    }
    // Google Test makes a new fixture object for each test, so the text lives in a function static
    // to be shared by them all. It is returned by reference so that SetUp can fill it.
    static std::string& pristine() {
        static std::string text;
        return text;
    }
    std::string path() const { return tmp.file("config"); }
    // Reading changes only the settings the text names; the rest keep their present values, so a
    // test that needs a known start reads pristine() first. The assertion leaves only this helper,
    // not the test that called it.
    void read(const std::string& text) {
        write_file(path(), text);
        ASSERT_TRUE(cfg_read_from(path().c_str()));
    }
    // EXPECT is used here because the ASSERT forms work only in functions that return void.
    std::string written() {
        EXPECT_TRUE(cfg_write_to(path().c_str()));
        return read_file(path());
    }
};

TEST_F(ConfigFile, DefaultsAreWrittenInTheTablesOrderAndFormats) {
    // The line-by-line check comes first to show where the texts differ; the next one then demands
    // that the whole text match exactly.
    expect_same_lines(written(), kDefaults);
    EXPECT_EQ(written(), kDefaults);
}

TEST_F(ConfigFile, StartUpReadsAndShutDownWritesTheHomeFoldersConfig) {
    write_file(home() + "config", "laps=12\nskill=Amateur\n");
    cfg_read();
    EXPECT_EQ(setting_laps.value, 12);
    EXPECT_EQ(setting_skill.index, 1);
    cfg_write();
    // The file is rewritten in full: the two lines it began with are now among all the defaults,
    // and "12" has taken the six-decimal format.
    EXPECT_EQ(read_file(home() + "config"), with({"laps=12.000000", "skill=Amateur"}));
}

TEST_F(ConfigFile, MissingFileKeepsEveryDefault) {
    EXPECT_FALSE(cfg_read_from(tmp.file("absent").c_str()));
    EXPECT_EQ(written(), kDefaults);
}

TEST_F(ConfigFile, EveryKindOfSettingReadsBackWhatWasWritten) {
    // The entry of zeros ends the list, so two modes are offered and "800x600" is a name the
    // reader can find.
    KoblVideoMode modes[] = {{1024, 768, 32}, {800, 600, 32}, {0, 0, 0}};
    video_mode_choices_build(modes);
    // The skin files must be there before the lists are rebuilt, because "blue" and "gold" are
    // accepted only as entries of those lists.
    write_file(data() + "bikes/kx250f-blue.png", "x");
    write_file(data() + "wheels-gold.png", "x");
    vfs_reset();
    skin_lists_build();
    // The longest host name that fits its field, with one place left for the terminating zero.
    const std::string long_host(NET_SERVER_TEXT - 1, 'h');
    // The fractions are binary ones with few digits, such as 0.0625 and 0.9375, so six decimals
    // hold them exactly and the text can come back unchanged. "Ann = Fast" shows that only the
    // first equals sign divides key from value.
    const std::vector<std::string> changed = {
        "xres=1024",
        "spy=1",
        "skill=Expert",
        "laps=12.000000",
        "slot05=Robot (4 stroke)",
        "bike=kx250f(2008)",
        "name=Ann = Fast",
        "number=7",
        "bike_texture=blue",
        "wheel_texture=gold",
        "land_damping_falloff=0.062500",
        "stop_wheelies=Front Only",
        "video_mode=800x600",
        "server_name=race.example.org",
        "server_name_hist02=" + long_host,
        "billboard_optimize_lookahead=3",
        "throttle_key=(k)right shift",
        "left_key=(0.062500,0.937500)Joystick1.axis[0]",
    };
    std::string text = with(changed);
    read(text);
    EXPECT_EQ(run_options.xres, 1024);
    EXPECT_EQ(app_context.spy, 1);
    // The number in the key is the array index: slot05 is gate 5, just as server_name_hist02 below
    // is history entry 2.
    EXPECT_EQ(setting_gates[5].index, 4);
    EXPECT_STREQ(setting_name.text, "Ann = Fast");
    EXPECT_STREQ(net_session.server_history[2], long_host.c_str());
    EXPECT_STREQ(setting_video_mode.options[setting_video_mode.index], "800x600");
    EXPECT_EQ(billboard_optimize_lookahead, 3);
    EXPECT_STREQ(setting_throttle_key.key_name, "right shift");
    // A control holds a key or an axis, so reading the axis form must clear the key it had by
    // default.
    EXPECT_EQ(setting_left_key.key_name, nullptr);
    EXPECT_STREQ(setting_left_key.axis_name, "Joystick1.axis[0]");
    EXPECT_FLOAT_EQ(setting_left_key.axis_min, 0.0625f);
    EXPECT_FLOAT_EQ(setting_left_key.axis_max, 0.9375f);
    expect_same_lines(written(), text);

    // An unbound control writes no line; read back it keeps its default.
    setting_dab_key = MenuKeyBinding{"Sit/Dab", nullptr, 0, nullptr, nullptr, 0, 1};
    std::string unbound = written();
    EXPECT_EQ(unbound.find("dab_key="), std::string::npos);
    // Without this step the control would still be unbound, and reading a text with no line for it
    // would leave it so.
    read(pristine());
    read(unbound);
    EXPECT_STREQ(setting_dab_key.key_name, "right ctrl");
}

TEST_F(ConfigFile, TheOldBikeNamesChooseThe2008ModelsAndItsGraphics) {
    write_file(data() + "crf250-red.png", "x");
    write_file(data() + "kx250f-blue.png", "x");
    vfs_reset();
    skin_lists_build();
    read("bike=crf250\nbike_texture=red\n");
    EXPECT_STREQ(setting_bike.options[setting_bike.index], "crf250(2008)");
    // Entry 0 plus "red": the kx250f file is left out because the bike line built the list for its
    // own model. The assertion stops the test before the options are indexed.
    ASSERT_EQ(setting_bike_texture.count, 2);
    EXPECT_STREQ(setting_bike_texture.options[setting_bike_texture.index], "red");
    // Another model's graphics are not in the list the bike line built.
    read("bike=kx250f(2009)\nbike_texture=red\n");
    // The bike line rebuilt the list with "blue" alone after entry 0, so "red" matches nothing and
    // the choice rests on entry 0.
    EXPECT_EQ(setting_bike_texture.index, 0);
    EXPECT_STREQ(setting_bike_texture.options[1], "blue");
}

// An empty changed list means that the damaged lines must leave no trace at all.
struct DamagedCase {
    const char* what;
    std::string lines;
    std::vector<std::string> changed;  // beyond the laps and volume lines around the case
};

// Each case sits between two good lines: "laps=7" before it, "volume=3"
// after it; both must survive, and nothing but the named lines may change.
TEST_F(ConfigFile, DamagedLinesKeepTheLastGoodValueAndLoseNothingElse) {
    const std::string over_long_name = "name=" + std::string(2000, 'x') + "\n";
    // The piece after the first 1023 characters would read as a line of its own.
    const std::string laps_in_the_tail = std::string(1023, '#') + "laps=9\n";
    // Real numbers out of range are clamped, so laps=120 gives 50, but nan, inf and values too
    // large for a float are dropped. Whole numbers out of range are dropped rather than clamped,
    // as spy=2 shows. Option names are matched with their case, so "expert" names nothing. After
    // "laps=3" a damaged second value leaves 3, the last good one, not the 7 from before the case.
    const DamagedCase cases[] = {
        {"unknown key", "nosuchkey=5\n", {}},
        {"no equals sign", "laps 9\n", {}},
        {"ignored old key", "ground_texture_distance=3\n", {}},
        {"nan", "laps=nan\n", {}},
        {"inf", "laps=inf\n", {}},
        {"minus inf", "laps=-inf\n", {}},
        {"beyond single precision", "laps=1e400\n", {}},
        {"empty real", "laps=\n", {}},
        {"real clamped high", "laps=120\n", {"laps=50.000000"}},
        {"real clamped low", "fov=5\n", {"fov=10.000000"}},
        {"real with trailing text", "laps=9 laps\n", {"laps=9.000000"}},
        {"zero width", "xres=0\n", {}},
        {"negative height", "yres=-480\n", {}},
        {"huge width", "xres=99999999999\n", {}},
        {"height too large", "yres=100000\n", {}},
        {"width not a number", "xres=wide\n", {}},
        {"flag out of range", "spy=2\n", {}},
        {"look-ahead too large", "billboard_optimize_lookahead=100000\n", {}},
        {"look-ahead negative", "billboard_optimize_lookahead=-1\n", {}},
        {"look-ahead in range", "billboard_optimize_lookahead=32\n", {"billboard_optimize_lookahead=32"}},
        {"over-long line", over_long_name, {}},
        {"over-long line's tail", laps_in_the_tail, {}},
        {"binding to nothing", "throttle_key=\n", {}},
        {"binding to no key name", "throttle_key=(k)\n", {}},
        {"binding of blanks", "throttle_key=   \n", {}},
        {"axis without a name", "left_key=(0,1)\n", {}},
        {"axis with a nan range", "left_key=(nan,1)Joystick1.axis[0]\n", {}},
        {"key named twice", "skill=Amateur\nskill=Expert\n", {"skill=Expert"}},
        {"second value damaged", "laps=3\nlaps=lots\n", {"laps=3.000000"}},
        {"option that names nothing", "skill=expert\n", {}},
        {"video mode no longer offered", "video_mode=800x600\n", {}},
        {"carriage return", "skill=Expert\r\n", {"skill=Expert"}},
        {"history line too long", "server_name_hist03=" + std::string(128, 'h') + "\n", {}},
        {"text cut to its field", "number=12345\n", {"number=123"}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, or a change accepted in one case would show up in
        // the next.
        read(pristine());
        read("laps=7\n" + c.lines + "volume=3\n");
        std::vector<std::string> expected = {"laps=7.000000", "volume=3.000000"};
        // The case's own lines go after the two common ones so that they win: for laps=120 the
        // list holds laps=7.000000 and then laps=50.000000, and the second is the one expected.
        expected.insert(expected.end(), c.changed.begin(), c.changed.end());
        expect_same_lines(written(), with(expected));
    }
}

TEST_F(ConfigFile, AKeyNameLikeAnAxisIsAKeyAndTheRangeFormIsAnAxis) {
    // The same binding is parsed three times, so each form must also clear what the one before it
    // left: the key name, the axis name and the range. The label is not part of the text and has
    // to survive.
    MenuKeyBinding b{"Left", nullptr, 0, nullptr, nullptr, 0, 1};
    ASSERT_TRUE(cfg_parse_binding(&b, "Joystick1.axis[0]"));
    EXPECT_STREQ(b.key_name, "Joystick1.axis[0]");
    EXPECT_EQ(b.axis_name, nullptr);
    // Leading blanks are skipped, and the bracketed pair of numbers is what marks an axis; the
    // same name without it was read as a key above.
    ASSERT_TRUE(cfg_parse_binding(&b, "  (0.0625,0.9375)Joystick1.axis[0]"));
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_STREQ(b.axis_name, "Joystick1.axis[0]");
    EXPECT_FLOAT_EQ(b.axis_min, 0.0625f);
    EXPECT_FLOAT_EQ(b.axis_max, 0.9375f);
    ASSERT_TRUE(cfg_parse_binding(&b, "(k)x"));
    EXPECT_STREQ(b.key_name, "x");
    EXPECT_EQ(b.axis_name, nullptr);
    // The key form puts the range back to 0..1 instead of keeping 0.0625..0.9375 from the axis.
    EXPECT_EQ(b.axis_min, 0.0f);
    EXPECT_EQ(b.axis_max, 1.0f);
    EXPECT_STREQ(b.label, "Left");
}

TEST_F(ConfigFile, AFailedSaveIsReportedAndTheOldFileKept) {
    write_file(path(), "laps=9\n");
    msg_clear_all();
    // The full settings text is longer than 100 bytes, so the write fails partway. The old file
    // can survive that only if the new text does not overwrite it directly.
    with_file_size_limit(100, [&] { EXPECT_FALSE(cfg_write_to(path().c_str())); });
    // rfind with start position 0 tests for a prefix. The rest of the message holds the temporary
    // path, which differs from run to run.
    EXPECT_EQ(std::string(msg_line_back(1)).rfind("Can't save the settings to '/", 0), 0u) << msg_line_back(1);
    EXPECT_EQ(read_file(path()), "laps=9\n");
    // A folder where the file should be: the new file cannot take its place.
    std::filesystem::create_directories(tmp.file("folder/config/x"));
    msg_clear_all();
    EXPECT_FALSE(cfg_write_to(tmp.file("folder/config").c_str()));
    EXPECT_EQ(std::string(msg_line_back(1)).rfind("Can't save the settings to '/", 0), 0u) << msg_line_back(1);
}

// The preset's table: one row per advanced setting, its values at
// Stability 0, 20, 40, 60, 80 and 100.
struct PresetRow {
    // Points at the live global setting, so the value read after each preset call is the one just
    // applied.
    MenuSlider* slider;
    double points[6];
};
const PresetRow kPreset[] = {
    {&setting_leveling, {20, 20, 20, 20, 20, 20}},
    {&setting_roll_damping, {40, 50, 60, 70, 75, 80}},
    {&setting_roll_limit_angle, {90, 45, 45, 40, 35, 35}},
    {&setting_roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&setting_steering_damping, {45, 45, 45, 45, 45, 45}},
    {&setting_steering_strength, {75, 75, 75, 75, 75, 75}},
    {&setting_direct_steering, {1, 1, 1, 1, 1, 0}},
    {&setting_max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&setting_slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&setting_slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&setting_land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&setting_land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
};

TEST_F(ConfigFile, StabilityPresetAtItsPointsAndBetweenThem) {
    for (int p = 0; p < 6; p++) {
        cfg_apply_stability_preset(p * 20);
        // Exact comparison is meant here: at its own points the preset must return the table value
        // itself, without rounding from interpolation.
        for (const PresetRow& r : kPreset) EXPECT_EQ(r.slider->value, r.points[p]) << r.slider->label << " at " << p * 20;
    }
    for (int s : {10, 50, 70, 95}) {
        cfg_apply_stability_preset(s);
        // For 50, i is 2 and f is (50 - 40) / 20 = 0.5, so roll damping is 60 + 0.5 * (70 - 60) =
        // 65. For 95, i is 4 and f is 0.75, which takes direct steering from 1 down to 0.25. The
        // stability must stay below 100 here, because points[i + 1] would otherwise run past the
        // row.
        int i = s / 20;
        double f = (s - i * 20) / 20.0;
        for (const PresetRow& r : kPreset)
            EXPECT_NEAR(r.slider->value, r.points[i] + f * (r.points[i + 1] - r.points[i]), 1e-5)
                << r.slider->label << " at " << s;
    }
    // The same stability with results written out as numbers, so that a mistake in the formula
    // above cannot hide one in the preset. The roll limit angle, for example, lies halfway between
    // 45 and 40.
    cfg_apply_stability_preset(50);
    EXPECT_NEAR(setting_roll_damping.value, 65, 1e-5);
    EXPECT_NEAR(setting_roll_limit_angle.value, 42.5, 1e-5);
    EXPECT_NEAR(setting_roll_limit_factor.value, 21, 1e-5);
    EXPECT_NEAR(setting_slow_damping_factor.value, 1.75, 1e-5);
    // Outside 0..100 the ends hold.
    cfg_apply_stability_preset(250);
    EXPECT_EQ(setting_roll_damping.value, 80);
    cfg_apply_stability_preset(-40);
    EXPECT_EQ(setting_roll_limit_angle.value, 90);
}

TEST_F(ConfigFile, StabilityLineRunsThePresetAndSavedAdvancedValuesWin) {
    read("stability=0\n");
    EXPECT_EQ(setting_roll_limit_angle.value, 90);
    EXPECT_EQ(setting_direct_steering.value, 1);
    EXPECT_EQ(setting_land_damping_factor.value, 1);
    // The stability line comes first and sets all the advanced values; the two lines after it then
    // replace theirs. Land damping, which has no line here, keeps the preset's 1.
    read("stability=0\nroll_limit_angle=50\ndirect_steering=0.5\n");
    EXPECT_EQ(setting_roll_limit_angle.value, 50);
    EXPECT_EQ(setting_direct_steering.value, 0.5);
    EXPECT_EQ(setting_land_damping_factor.value, 1);
}

TEST_F(ConfigFile, TheDefaultsAreThePresetAtFullStability) {
    std::vector<double> defaults;
    // The values are copied out before the preset runs, because it overwrites the very sliders
    // they come from.
    for (const PresetRow& r : kPreset) defaults.push_back(r.slider->value);
    cfg_apply_stability_preset(100);
    for (size_t i = 0; i < defaults.size(); i++) EXPECT_EQ(kPreset[i].slider->value, defaults[i]) << kPreset[i].slider->label;
}

// A bike built in a physics world, as race start builds it.
class HandlingSettings : public SimWorld {
protected:
    // The bike's bodies belong to the physics world, so the bike is freed before the base class
    // takes the world down. The pointer is still null if the test ended before a bike was made.
    void TearDown() override {
        if (bike) bike_free(bike);
        SimWorld::TearDown();
    }
    Bike* bike = nullptr;
};

double body_mass(dBodyID b) {
    dMass m;
    dBodyGetMass(b, &m);
    return m.mass;
}

TEST_F(HandlingSettings, ReachTheBikesSettersInTheirUnits) {
    bike = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    // Expected results are worked out from the model's own figures, so the test does not depend on
    // the numbers of this particular bike.
    const BikeModelInfo& m = bike->model;
    // Whole copies of the settings about to change, since this fixture does not restore them. They
    // are put back by position at the end of the test, so the order here and there must stay the
    // same.
    std::vector<MenuSlider> sliders_before = {setting_leveling, setting_roll_limit_angle, setting_direct_steering,
                                              setting_max_dab_speed, setting_front_sprocket_adjustment,
                                              setting_rear_sprocket_adjustment, setting_fork_compression_adjustment,
                                              setting_fork_spring_rate_adjustment, setting_shock_rebound_adjustment,
                                              setting_rider_yspring, setting_rider_zdamping,
                                              setting_rider_mass_distribution, setting_brake_torque};
    std::vector<MenuChoice> choices_before = {setting_stop_wheelies, setting_front_brake, setting_arcade};
    setting_leveling.value = 30;
    setting_roll_limit_angle.value = 90;
    setting_direct_steering.value = 0.5;
    setting_max_dab_speed.value = 15;
    setting_front_sprocket_adjustment.value = 1;
    setting_rear_sprocket_adjustment.value = -2;
    setting_fork_compression_adjustment.value = 100;
    setting_fork_spring_rate_adjustment.value = 0;
    setting_shock_rebound_adjustment.value = 0;
    setting_rider_yspring.value = 20;
    setting_rider_zdamping.value = 90;
    setting_rider_mass_distribution.value = 0.5;
    setting_brake_torque.value = 120;
    setting_stop_wheelies.index = 2;  // "Front Only"
    setting_front_brake.index = 0;    // "Normal"
    setting_arcade.index = 0;

    cfg_apply_handling_settings(bike);
    EXPECT_FLOAT_EQ(bike->leveling, 30);
    // The slider is in degrees and the bike in radians: 90 becomes pi / 2.
    EXPECT_FLOAT_EQ(bike->roll_limit_angle, float(M_PI / 2));
    EXPECT_FLOAT_EQ(bike->direct_steering, 0.5f);
    EXPECT_FLOAT_EQ(bike->max_dab_speed, 22);  // 15 mph in feet per second
    // The sprocket settings are teeth added to the model's own: two fewer at the rear and one more
    // in front, which lowers the ratio.
    EXPECT_FLOAT_EQ(bike->final_drive, (m.rear_sprocket_teeth - 2) / (m.front_sprocket_teeth + 1));
    // The damping adjustments scale the model's value: 100 gives one and a half times as much, and
    // 0, as for the shock's rebound below, gives half.
    EXPECT_FLOAT_EQ(bike->fork_compression_damping, 1.5f * m.fork_compression_damping);
    // The spring rate is picked from the model's table rather than scaled, and an adjustment of 0
    // takes its first entry.
    EXPECT_FLOAT_EQ(bike->fork_spring_rate, m.fork_spring_rate[0]);
    EXPECT_FLOAT_EQ(bike->shock_rebound_damping, 0.5f * m.shock_rebound_damping);
    // Rider springs and dampings are percentages on the slider and fractions on the bike, so 20
    // becomes 0.2.
    EXPECT_FLOAT_EQ(bike->rider_vertical_spring, 0.2f);
    EXPECT_FLOAT_EQ(bike->rider_forward_damping, 0.9f);
    EXPECT_FLOAT_EQ(bike->front_brake_torque, 120);
    // The two wheelie bits start at bit 1, and the menu index is not simply copied into them:
    // "Front Only", index 2, gives 2, while "Yes", index 1, gives 3 further down.
    EXPECT_EQ(bike->options & BIKE_FLAG_STOP_WHEELIES, 2 << 1);
    EXPECT_EQ(bike->options & BIKE_FLAG_FRONT_ANTILOCK, 0);
    EXPECT_EQ(bike->options & BIKE_FLAG_ARCADE, 0);
    // The test changes no setting for automatic shifting, so this bit must be set while the flags
    // around it are cleared.
    EXPECT_EQ(bike->options & BIKE_FLAG_AUTO_SHIFT, BIKE_FLAG_AUTO_SHIFT);
    // With a distribution of 0.5 the rider's body carries half of the model's rider mass.
    EXPECT_NEAR(body_mass(bike->bodies[BIKE_BODY_RIDER]), 0.5 * m.rider_mass, 1e-5);

    setting_stop_wheelies.index = 1;  // "Yes": both stops
    cfg_apply_handling_settings(bike);
    // Applying the settings again to the same bike must replace the earlier bits: 2 << 1 is 4, and
    // with both stops the field becomes 6.
    EXPECT_EQ(bike->options & BIKE_FLAG_STOP_WHEELIES, 3 << 1);

    // Other tests in the process share these globals and would otherwise start from this test's
    // values.
    setting_leveling = sliders_before[0];
    setting_roll_limit_angle = sliders_before[1];
    setting_direct_steering = sliders_before[2];
    setting_max_dab_speed = sliders_before[3];
    setting_front_sprocket_adjustment = sliders_before[4];
    setting_rear_sprocket_adjustment = sliders_before[5];
    setting_fork_compression_adjustment = sliders_before[6];
    setting_fork_spring_rate_adjustment = sliders_before[7];
    setting_shock_rebound_adjustment = sliders_before[8];
    setting_rider_yspring = sliders_before[9];
    setting_rider_zdamping = sliders_before[10];
    setting_rider_mass_distribution = sliders_before[11];
    setting_brake_torque = sliders_before[12];
    setting_stop_wheelies = choices_before[0];
    setting_front_brake = choices_before[1];
    setting_arcade = choices_before[2];
}

}  // namespace
