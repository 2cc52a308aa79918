// A save cut short anywhere. A child process makes the save and ends on the
// spot at one of its renames (a writer's temporary put in place in the
// staging folder, an old file put aside, a new file put in, or a move undone
// after one failed), as a crash would end it; then the start-up's recovery
// must leave the track folder whole: every file of the save before, or every
// file of the new one, and say so in the log.
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/log.h"

namespace {

// Each rename of the process is counted; the one numbered fail_at fails as a
// full disc would fail it, and at the one numbered crash_at the process ends.
int rename_calls = 0, fail_at = -1, crash_at = -1;
constexpr int CRASHED = 42, SAVE_RETURNED = 43;

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    const int call = rename_calls++;
    if (call == crash_at) _exit(CRASHED);
    if (call == fail_at) {
        errno = ENOSPC;
        return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

const char* const kFiles[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                              "shadingx2.ppm", "tilemap", "decals", "statues"};

using Files = std::map<std::string, std::string>;

class EditorSaveCrash : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        setenv("KOBL_LOGFILE", log_path().c_str(), 1);
        kobl_log_reset();
    }
    void TearDown() override {
        fail_at = crash_at = -1;
        kobl_log_reset();
        unsetenv("KOBL_LOGFILE");
        EditorTest::TearDown();
    }
    std::string log_path() const { return tmp.file("log.txt"); }
    std::string folder() const { return home() + "t/"; }
    std::string staging() const { return home() + "t.saving"; }
    Files files() const {
        Files out;
        for (const char* f : kFiles) out[f] = read_file(folder() + f);
        return out;
    }
    void put_back(const Files& files) const {
        std::filesystem::remove_all(staging());
        for (const auto& [name, bytes] : files) write_file(folder() + name, bytes);
    }
    // Every file of the track changed by the tools.
    static void edit_everything() {
        editor_set_mode(EDITOR_RAISE);
        stroke(15.75f, 16, 1);
        editor_set_mode(EDITOR_TILEMAP_EDIT);
        editor.selected_tile_type = 1;
        stroke(14, 14, 1);
        editor_set_mode(EDITOR_TIMING_GATE);
        point_at(10, 10);
        press(KEY_TOOL);
        point_at(12.5f, 14);
        editor_apply_tool();
        release(KEY_TOOL);
        editor_set_mode(EDITOR_BILLBOARDS);
        stroke(8, 8, 0);
        stroke(20, 4, 0);
        editor_set_mode(EDITOR_STATUES);
        stroke(6, 20, 0);
        point_at(14, 26);
        key('d');
        editor_set_mode(EDITOR_DECALS);
        stroke(5, 5, 0);
        stroke(20, 20, 0);
    }
    // The save in a child that ends at rename number `crash`; its exit code.
    static int save_in_child(int crash, int fail = -1) {
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            rename_calls = 0;
            crash_at = crash;
            fail_at = fail;
            editor_save();
            _exit(SAVE_RETURNED);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // After the recovery: which save the track folder holds whole, "old" or
    // "new", else "mixed".
    std::string recovered(const Files& old_files, const Files& new_files) const {
        editor_recover_saves();
        EXPECT_FALSE(std::filesystem::exists(staging()));
        const Files now = files();
        return now == old_files ? "old" : now == new_files ? "new" : "mixed";
    }
};

TEST_F(EditorSaveCrash, TheNextStartPutsTheTrackFolderBackWhole) {
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const Files old_files = files();
    edit_everything();
    rename_calls = 0;
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const int renames = rename_calls;
    const Files new_files = files();
    for (const char* f : kFiles) ASSERT_NE(old_files.at(f), new_files.at(f)) << f << " is the same in both saves";

    // Cut short at every rename in turn: the old save until the first old
    // file was put aside, the new one from then on.
    std::vector<std::string> outcomes;
    int first_new = -1;
    for (int crash = 0; crash < renames; crash++) {
        SCOPED_TRACE(crash);
        put_back(old_files);
        ASSERT_EQ(save_in_child(crash), CRASHED);
        ASSERT_TRUE(std::filesystem::exists(staging()));
        outcomes.push_back(recovered(old_files, new_files));
        if (outcomes.back() == "new" && first_new < 0) first_new = crash;
    }
    ASSERT_GT(first_new, 0);
    for (int crash = 0; crash < renames; crash++)
        EXPECT_EQ(outcomes[size_t(crash)], crash < first_new ? "old" : "new") << crash;
    // The moves: nine old files put aside, nine new ones put in; the first
    // one aside already leads to the new save.
    EXPECT_EQ(renames - (first_new - 1), 2 * 9);
    const std::string log = read_file(log_path());
    EXPECT_NE(log.find("Track \"t\": an interrupted save was dropped, the track's files as they were before it"),
              std::string::npos);
    EXPECT_NE(log.find("Track \"t\": an interrupted save was finished, every file of it in place"),
              std::string::npos);

    // A move that fails undoes those before it; cut short during the undo,
    // the folder still goes back whole one way or the other, and the undo
    // left to finish leaves the old save.
    for (int fail : {first_new, first_new + 6, renames - 1}) {
        for (int crash = fail + 1;; crash++) {
            SCOPED_TRACE(testing::Message() << "fail " << fail << ", crash " << crash);
            put_back(old_files);
            const int code = save_in_child(crash, fail);
            ASSERT_TRUE(code == CRASHED || code == SAVE_RETURNED) << code;
            const std::string outcome = recovered(old_files, new_files);
            EXPECT_NE(outcome, "mixed");
            if (code == SAVE_RETURNED) {
                EXPECT_EQ(outcome, "old");
                break;
            }
            ASSERT_LT(crash, fail + 40);
        }
    }
}

// A recovery that cannot finish keeps the staging folder, old files and all,
// and the save refuses to go on over it rather than throwing them away.
TEST_F(EditorSaveCrash, ASaveNeverThrowsAwayWhatAnEarlierOneLeft) {
    key('s');
    const Files old_files = files();
    edit_everything();
    rename_calls = 0;
    key('s');
    const int renames = rename_calls;
    const Files new_files = files();
    put_back(old_files);
    ASSERT_EQ(save_in_child(renames - 4), CRASHED);  // two new files not yet in
    const Files cut_short = files();
    ASSERT_NE(cut_short, old_files);
    ASSERT_NE(cut_short, new_files);

    rename_calls = 0;
    fail_at = 0;
    key('s');
    EXPECT_EQ(std::string(editor.status), "Save failed!");
    EXPECT_TRUE(std::filesystem::exists(staging() + "/billboards.old"));
    EXPECT_EQ(files(), cut_short);
    fail_at = -1;
    EXPECT_EQ(recovered(old_files, new_files), "new");
}

}  // namespace
