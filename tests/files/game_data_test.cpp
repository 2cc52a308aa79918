// The generated data set against the digests the build compiled in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data_folders.h"
#include "files/datastream.h"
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

}  // namespace
