// The generated data set against the digests the build compiled in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "data_folders.h"
#include "files/datastream.h"
#include "files/png_io.h"
#include "files/vfs.h"
#include "platform/log.h"
#include "support/tmpdir.h"

namespace {

class BuiltGameData : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        game_dir = RL_GAME_DIR_PATH;
        unsetenv("KOBL_LOGFILE");
        kobl_log_reset();
    }
    void TearDown() override {
        kobl_log_reset();
        DataFolders::TearDown();
    }
    std::string game_dir;
};

TEST_F(BuiltGameData, TheGeneratedDataSetPassesTheCheck) {
    setenv("RL_HOME", game_dir.c_str(), 1);
    vfs_reset();
    ASSERT_NE(vfs_game_data_digests[0], nullptr);
    EXPECT_EQ(vfs_find_game_data(vfs_game_data_digests), 1);
    DataStream* s = dfile_open_new("@dataset.txt", "rb");
    ASSERT_NE(s, nullptr);
    char line[64];
    ASSERT_NE(dfile_gets(s, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "Rutline game data\n");
    dfile_close(s);
}

TEST_F(BuiltGameData, AFolderWithoutTheDataSetFails) {
    EXPECT_EQ(vfs_find_game_data(vfs_game_data_digests), 0);
    write_file(data() + "zzzz.arq", "-\n");
    EXPECT_EQ(vfs_find_game_data(vfs_game_data_digests), 0);
}

TEST_F(BuiltGameData, TheGeneratorWritesTheSameBytesEveryTime) {
    std::string out = tmp.file("again");
    std::string command = std::string("'") + RL_DATAGEN + "' '" + out + "' '" + tmp.file("stage") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string built = read_file(game_dir + "/zzzz.arq");
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(read_file(out + "/zzzz.arq"), built);
}

// An RGBA picture of the data set (level 0).
struct DataPicture {
    unsigned char* p = nullptr;
    int w = 0, h = 0, channels = 0;
    ~DataPicture() { free(p); }
    const unsigned char* at(int x, int y) const { return p + (size_t(y) * w + x) * channels; }
};

TEST_F(BuiltGameData, TheHudPicturesFitTheHudsLayout) {
    setenv("RL_HOME", game_dir.c_str(), 1);
    vfs_reset();
    // The dial: 2 x 2 units round its centre, y up; the needle turns
    // clockwise from straight up, -135 degrees at 0 rpm, +135 at 16000. A
    // light tick mark lies under the needle's tip at every 1000 rpm, none
    // halfway between two marks of 500.
    DataPicture tach;
    ASSERT_EQ(img_read_png("@tach.png", &tach.p, &tach.w, &tach.h, &tach.channels), 1);
    ASSERT_EQ(tach.channels, 4);
    auto dial = [&](float rpm, float radius) {
        const float a = float(M_PI) / 180 * (rpm * 0.016875f - 135);
        return tach.at(int((radius * std::sin(a) + 1) / 2 * tach.w), int((1 - radius * std::cos(a)) / 2 * tach.h));
    };
    for (int rpm = 0; rpm <= 16000; rpm += 1000) {
        EXPECT_GT(dial(float(rpm), 0.86f)[1], 200) << rpm << " rpm";
        EXPECT_LT(dial(rpm + 250.0f, 0.86f)[1], 100) << rpm + 250 << " rpm";
    }
    // The red line from 13000 rpm, on the right.
    for (float rpm : {13500.0f, 15500.0f}) {
        EXPECT_GT(dial(rpm + 250, 0.85f)[0], 150) << rpm;
        EXPECT_LT(dial(rpm + 250, 0.85f)[1], 80) << rpm;
    }
    EXPECT_LT(dial(2750, 0.85f)[0], 100);
    EXPECT_EQ(tach.at(0, 0)[3], 0);  // clear outside the dial
    // The gear digits: gear g (0..5) in column g mod 3, row g div 3 of a 3 x 3 grid.
    DataPicture shifter;
    ASSERT_EQ(img_read_png("@shifter.png", &shifter.p, &shifter.w, &shifter.h, &shifter.channels), 1);
    for (int cell = 0; cell < 9; cell++) {
        int opaque = 0;
        for (int y = cell / 3 * shifter.h / 3; y < (cell / 3 + 1) * shifter.h / 3; y++)
            for (int x = cell % 3 * shifter.w / 3; x < (cell % 3 + 1) * shifter.w / 3; x++)
                opaque += shifter.at(x, y)[3] > 128;
        if (cell < 6)
            EXPECT_GT(opaque, shifter.w * shifter.h / 30) << "gear " << cell;
        else
            EXPECT_EQ(opaque, 0) << "cell " << cell;
    }
    // The pit board: light behind the HUD's text lines, from (0.23, 0.3) to
    // (0.9, 0.75) in units of the picture, y up.
    DataPicture board;
    ASSERT_EQ(img_read_png("@pitboard.png", &board.p, &board.w, &board.h, &board.channels), 1);
    for (float y : {0.3f, 0.5f, 0.75f})
        for (float x : {0.23f, 0.5f, 0.9f}) {
            const unsigned char* t = board.at(int(x * board.w), int((1 - y) * board.h));
            EXPECT_GT(t[0], 180) << x << ", " << y;
            EXPECT_EQ(t[3], 255) << x << ", " << y;
        }
    vfs_reset();
}

}  // namespace
