/*
 * Feeds hand-made archive directories, path strings and folder trees to the vfs functions and
 * compares the results with values worked out by hand. The first tests call the directory parser,
 * the path join and the name check directly, without folders. The Folders and GameData tests build
 * real trees below the fixture's temporary folder, then look at the folder list, the index or the
 * digest check. The vfs keeps its folder list and index between calls, so a test that changes the
 * environment, or needs a second index, calls vfs_reset() before asking again.
 */
#include "files/vfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "data_folders.h"
#include "support/digest.h"
#include "platform/log.h"
#include "support/tmpdir.h"

namespace {

using Row = std::tuple<std::string, int, int>;  // name, offset, size

// Parses the bytes as an archive through an in-memory stream and returns the entries in the order
// the parser appended them. The path "test.arq" and the rank 7 are markers that each entry must
// carry back unchanged. A damaged directory shows as an empty result.
std::vector<Row> archive_rows(const std::string& bytes) {
    GrowArray<VfsEntry> index;
    grow_array_init(&index);
    // fmemopen takes a pointer to non-const memory and reads from that buffer directly, so the
    // copy has to live until fclose.
    std::string copy = bytes;
    FILE* f = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
    std::vector<Row> rows;
    if (f) {
        vfs_index_archive(f, "test.arq", 7, &index);
        fclose(f);
    }
    for (const VfsEntry& e : index) {
        rows.emplace_back(e.name, e.offset, e.size);
        EXPECT_STREQ(e.file_path, "test.arq");
        EXPECT_EQ(e.source_rank, 7);
        // The name is a heap block that belongs to the entry. The row already holds its own
        // std::string copy, so it can be released here.
        free(const_cast<char*>(e.name));
    }
    grow_array_free(&index);
    return rows;
}

// Offsets count from the start of the archive. In the first case the directory takes 9 + 11 + 2 =
// 22 bytes, so a.txt lies at 22 and b/c.txt at 22 + 10 = 32. A bad size or a missing "-" line
// refuses the whole archive. A name that can't be used loses just its own row, and its bytes still
// count: four refused members of one byte after a 49-byte directory put ok/..x at 53.
TEST(ArchiveDirectory, GoodAndDamagedDirectories) {
    std::string long_name(1021, 'x');  // "3 " + 1021 characters: the line reaches 1023 before its LF
    // One character shorter than the name above: 2 + 1020 = 1022 characters and the LF make 1023,
    // and after "-\n" the member's bytes begin at 1025. The two cases hold the line limit from
    // both sides.
    std::string longest_name(1020, 'y');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Row> rows;
    } cases[] = {
        {"two members, a run of slashes", "10 a.txt\n5 b//c.txt\n-\n" + std::string(15, '.'),
         {{"a.txt", 22, 10}, {"b/c.txt", 32, 5}}},
        {"last line without LF", "10 a.txt\n-", {}},
        {"no dash line", "10 a.txt\n0123456789", {}},
        {"two dashes", "1 a\n--\nx", {}},
        {"CRLF endings", "1 a\r\n-\r\nx", {}},
        {"negative size", "-5 a\n5 b\n-\n" + std::string(5, '.'), {}},
        {"size past the end", "3 a\n100 b\n-\nabc", {}},
        {"size that overflows", "99999999999999999999 a\n-\n", {}},
        {"text instead of a size", "a 3\n-\nabc", {}},
        {"empty name takes its bytes", "3\n4 b\n-\n" + std::string(7, '.'), {{"b", 11, 4}}},
        {"names leaving the data folders", "1 ../x\n1 /etc/passwd\n1 \\x\n1 a/../../b\n2 ok/..x\n-\n" + std::string(6, '.'),
         {{"ok/..x", 53, 2}}},
        {"a NUL in a name", std::string("1 a\0b\n2 c\n-\n...", 15), {{"c", 13, 2}}},
        {"blanks and a sign before the size, another separator", "  +3:a b\n-\nabc", {{"a b", 11, 3}}},
        {"empty member", "0 e\n-\n", {{"e", 6, 0}}},
        {"empty archive", "-\n", {}},
        {"line of 1023 characters", "3 " + long_name + "\n-\nabc", {}},
        {"line of 1022 characters", "3 " + longest_name + "\n-\nabc", {{longest_name, 1025, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(archive_rows(c.bytes), c.rows) << c.what;
}

// Backslashes become slashes before runs are collapsed, so "C:\games\rl\" joined with "/" ends in
// one slash, not two. The result is a heap string that the caller frees; a null on either side
// gives null.
TEST(PathJoin, BackslashesAndRunsOfSlashes) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"/home/u/.local/share", "/Rutline/", "/home/u/.local/share/Rutline/"},
        {"C:\\games\\rl\\", "/", "C:/games/rl/"},
        {"a//b", "//c", "a/b/c"},
        {"", "/", "/"},
    };
    for (const Case& c : cases) {
        char* j = vfs_path_join(c.a, c.b);
        ASSERT_NE(j, nullptr);
        EXPECT_STREQ(j, c.joined);
        free(j);
    }
    EXPECT_EQ(vfs_path_join(nullptr, "x"), nullptr);
    EXPECT_EQ(vfs_path_join("x", nullptr), nullptr);
}

// Two dots are refused where they form a whole path component, with either kind of slash as the
// separator. "x/..y" and "..a/b" merely contain dots and pass, while "a/../b" is refused even
// though it would resolve to a place inside the folder.
TEST(NameIsSafe, OnlyNamesInsideTheFolders) {
    for (const char* ok : {"config", "tracks/a/terrain.hf", "a..b", "..a/b", "tracks/.../x", "x/..y"})
        EXPECT_EQ(vfs_name_is_safe(ok), 1) << ok;
    for (const char* bad : {"", "/etc/passwd", "\\x", "..", "../x", "a/../b", "a/..", "a\\..\\b", "tracks/..\\x"})
        EXPECT_EQ(vfs_name_is_safe(bad), 0) << bad;
}

using Folders = DataFolders;

// Folder 0 is the writable home and folder 1 comes from RL_HOME; the first index past the end
// gives null, which is how a caller finds the end of the list.
TEST_F(Folders, HomeThenRlHome) {
    EXPECT_EQ(vfs_data_folder(0), home());
    EXPECT_EQ(vfs_data_folder(1), data());
    EXPECT_EQ(vfs_data_folder(2), nullptr);
    EXPECT_EQ(vfs_home_folder(), home());
}

TEST_F(Folders, RlHomeWithATrailingBackslashEndsInOneSlash) {
    setenv("RL_HOME", (tmp.file("data") + "\\").c_str(), 1);
    // The reset has to follow setenv: it drops the remembered folders, so that the next lookup
    // reads the changed variable.
    vfs_reset();
    EXPECT_EQ(vfs_data_folder(1), data());
}

TEST_F(Folders, WithoutXdgTheHomeIsUnderHome) {
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", tmp.file("user").c_str(), 1);
    vfs_reset();
    EXPECT_EQ(vfs_data_folder(0), tmp.file("user") + "/.local/share/Rutline/");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    vfs_reset();
    EXPECT_EQ(vfs_data_folder(0), tmp.file("user") + "/.local/share/Rutline/");
}

TEST_F(Folders, WithoutRlHomeTheExecutablesFolder) {
    // The cast gives both list elements the type const char*; with a bare nullptr the loop's list
    // would have no single element type to deduce.
    for (const char* value : {(const char*)nullptr, ""}) {
        if (value)
            setenv("RL_HOME", value, 1);
        else
            unsetenv("RL_HOME");
        vfs_reset();
        // /proc/self/exe links to the running test program. parent_path() drops the final slash,
        // which the vfs keeps on its folders, so it is put back for the comparison.
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
        EXPECT_EQ(vfs_data_folder(1), exe);
    }
}

// With no home the RL_HOME folder moves up to index 0 instead of leaving a gap. Index 0 is
// therefore not proof of a home folder; vfs_home_folder() tells the two apart by returning null.
TEST_F(Folders, NoHomeFolderLeavesTheListCompact) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    vfs_reset();
    EXPECT_EQ(vfs_data_folder(0), data());
    EXPECT_EQ(vfs_data_folder(1), nullptr);
    EXPECT_EQ(vfs_home_folder(), nullptr);
}

// The index rows in lookup order, as "name rank offset size".
std::vector<std::string> index_rows() {
    std::vector<std::string> rows;
    for (const VfsEntry& e : vfs_index())
        rows.push_back(std::string(e.name) + " " + std::to_string(e.source_rank) + " " + std::to_string(e.offset) +
                       " " + std::to_string(e.size));
    return rows;
}

// Rows sort by name and then by rising rank. Loose files take the rank of their folder, 0 or 1,
// and archives follow with 2 plus their ordinal: a.arq has 2, b.arq 3 and sub/c.arq 4. A loose
// file therefore comes before an archive member of the same name, as terrain.hf shows with ranks 1
// and 3.
TEST_F(Folders, IndexOrderAcrossFoldersArchivesAndLooseFiles) {
    write_file(home() + "config", "home");
    write_file(data() + "config", "second!");
    write_file(data() + "tracks/a/terrain.hf", "loose");
    // Archives in name order get ordinals 0, 1, 2; a damaged one still takes its own.
    write_file(data() + "a.arq", "1 x\n");  // no "-" line
    // The directory takes 22 + 9 + 2 = 33 bytes, so terrain.hf starts at 33 and, after its 6
    // bytes, shared at 39.
    write_file(data() + "b.arq", make_archive({{"tracks/a/terrain.hf", "member"}, {"shared", "b"}}));
    // An archive inside an archive is listed as a plain member and not opened: the expected rows
    // hold inner.arq but no "deep".
    write_file(data() + "sub/c.arq", make_archive({{"shared", "c"}, {"inner.arq", make_archive({{"deep", "d"}})}}));
    write_file(data() + ".arq", "-\n");  // too short a name to be an archive

    ASSERT_EQ(vfs_build_index(), 1);
    std::vector<std::string> expected = {
        ".arq 1 0 2",
        "a.arq 1 0 4",
        "b.arq 1 0 " + std::to_string(make_archive({{"tracks/a/terrain.hf", "member"}, {"shared", "b"}}).size()),
        "config 0 0 4",
        "config 1 0 7",
        "inner.arq 4 25 " + std::to_string(make_archive({{"deep", "d"}}).size()),
        "shared 3 39 1",
        "shared 4 24 1",
        "sub/c.arq 1 0 " + std::to_string(read_file(data() + "sub/c.arq").size()),
        "tracks/a/terrain.hf 1 0 5",
        "tracks/a/terrain.hf 3 33 6",
    };
    EXPECT_EQ(index_rows(), expected);

    // The name list ends with a null pointer and gives a name once, however many rows share it:
    // config, shared and terrain.hf have two rows each.
    std::vector<std::string> names;
    for (const char* const* n = vfs_list_names(); *n; n++) names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{".arq", "a.arq", "b.arq", "config", "inner.arq", "shared",
                                               "sub/c.arq", "tracks/a/terrain.hf"}));
}

// A second build reports success without scanning again, so a file added in between stays unknown
// until vfs_reset().
TEST_F(Folders, IndexIsBuiltOncePerRun) {
    write_file(data() + "first", "1");
    ASSERT_EQ(vfs_build_index(), 1);
    write_file(data() + "later", "2");
    EXPECT_EQ(vfs_build_index(), 1);
    EXPECT_EQ(index_rows(), std::vector<std::string>{"first 1 0 1"});
}

TEST_F(Folders, LinkLoopsAndOddFilesDoNotHangTheScan) {
    write_file(data() + "tracks/a/desc", "A\n");
    std::filesystem::create_directory_symlink(data() + "tracks", data() + "tracks/a/loop");
    std::filesystem::create_directory_symlink(data(), data() + "root");
    std::filesystem::create_symlink(data() + "missing", data() + "dangling");
    // Opening a FIFO for reading waits for a writer, and none comes here, so a scan that opened it
    // would hang the test.
    ASSERT_EQ(mkfifo((data() + "pipe").c_str(), 0600), 0);
    ASSERT_EQ(vfs_build_index(), 1);
    std::vector<std::string> names;
    for (const VfsEntry& e : vfs_index()) names.push_back(e.name);
    // The loops end where they would come back; a pipe and a dangling link are
    // not data files.
    EXPECT_EQ(names, std::vector<std::string>{"tracks/a/desc"});
}

// A process id that no process has any more: a child that has ended.
pid_t ended_process_id() {
    pid_t child = fork();
    // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
    // copied from the test program.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child still occupies its process id and would look alive to
    // a check by id.
    waitpid(child, nullptr, 0);
    return child;
}

// A temporary is named by ".tmp-", a process id, "-" and a number. Such names stay out of the
// index in both folders, but a file is deleted only in the home and only when its process has
// ended. The one carrying this process's own id could be a save still being written, so it stays.
// "notes.tmp-draft" doesn't fit the pattern and is indexed like other files.
TEST_F(Folders, SaveTemporariesAreNeverIndexedAndStaleOnesInTheHomeGo) {
    const std::string dead = std::to_string(ended_process_id());
    const std::string own = std::to_string(getpid());
    write_file(home() + "config", "settings");
    write_file(home() + "config.tmp-" + dead + "-0", "an interrupted save");
    write_file(home() + "tracks/a/terrain.hf.tmp-" + dead + "-12", "an interrupted save");
    write_file(home() + "config.tmp-" + own + "-3", "a save in progress");
    write_file(data() + "shipped.tmp-" + dead + "-0", "not ours to remove");
    write_file(data() + "notes.tmp-draft", "an ordinary name");
    ASSERT_EQ(vfs_build_index(), 1);
    std::vector<std::string> names;
    for (const VfsEntry& e : vfs_index()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"config", "notes.tmp-draft"}));
    EXPECT_FALSE(std::filesystem::exists(home() + "config.tmp-" + dead + "-0"));
    EXPECT_FALSE(std::filesystem::exists(home() + "tracks/a/terrain.hf.tmp-" + dead + "-12"));
    EXPECT_TRUE(std::filesystem::exists(home() + "config.tmp-" + own + "-3"));
    EXPECT_TRUE(std::filesystem::exists(data() + "shipped.tmp-" + dead + "-0"));
}

// The index keeps offsets and sizes in 32 bits: members that end past
// 2^31 - 1 bytes are refused with the whole archive instead of being cut to
// 32 bits (where 4294967396 reads as 100 and points at other bytes).
TEST_F(Folders, ArchiveMembersPast2GiBAreRefused) {
    // The limit applies to where a member ends. In the second case the 21-byte directory puts b at
    // 2147483621 and its end at 2147483721, above 2147483647, so a goes too. In the third case b
    // ends at 2147483121 and both are kept.
    struct Case {
        const char* what;
        std::vector<std::pair<long long, const char*>> members;
        std::vector<std::string> indexed;
    } cases[] = {
        {"a member of 2^32 + 100 bytes", {{100, "a"}, {4294967396LL, "big"}, {100, "c"}}, {}},
        {"a member that starts past 2^31", {{2147483600LL, "a"}, {100, "b"}}, {}},
        {"members that end just inside", {{2147483000LL, "a"}, {100, "b"}}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index is built once and then kept, so without this the later cases would see the
        // first one's rows.
        vfs_reset();
        std::string directory;
        // The sum of the sizes gives the file its full declared length, so that a refusal can't
        // come from a member running past the end of the file.
        long long body = 0;
        for (const auto& [size, name] : c.members) {
            directory += std::to_string(size) + " " + name + "\n";
            body += size;
        }
        directory += "-\n";
        std::string path = data() + "big.arq";
        write_file(path, directory);
        ASSERT_EQ(truncate(path.c_str(), off_t(directory.size() + body)), 0);  // sparse: no blocks written
        ASSERT_EQ(vfs_build_index(), 1);
        std::vector<std::string> names;
        // The archive is itself a loose file in the data folder; its own row is skipped so that
        // just the members are compared.
        for (const VfsEntry& e : vfs_index())
            if (strcmp(e.name, "big.arq") != 0) names.push_back(e.name);
        EXPECT_EQ(names, c.indexed);
        std::filesystem::remove(path);
    }
}

// Adds a log reset on both sides of the test, because the digest check also points the log into
// the home folder, which is a different temporary folder for each test.
class GameData : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        unsetenv("KOBL_LOGFILE");
        kobl_log_reset();
        // Varied bytes with a period of 251, which does not divide 1 MiB, so the contents depend
        // on position and a shifted read would give another digest.
        for (size_t i = 0; i < game.size(); i++) game[i] = char(i * 31 % 251);
    }
    void TearDown() override {
        kobl_log_reset();
        DataFolders::TearDown();
    }
    // Builds the null-terminated array that the check expects. The pointers refer to the caller's
    // strings, which outlive the call; an empty vector gives a list of just the null.
    int check(const std::vector<std::string>& digests) {
        std::vector<const char*> list;
        for (const std::string& d : digests) list.push_back(d.c_str());
        list.push_back(nullptr);
        return vfs_find_game_data(list.data());
    }
    // 1 MiB plus a tail of 1000 bytes, so that the tests can change bytes on both sides of the
    // hashed part.
    std::string game = std::string(1048576 + 1000, '\0');
};

// The check fails here for want of digests, yet it still creates the home folder and directs the
// log there. SetUp makes only the data folder, so the directory found afterwards is the check's
// own work.
TEST_F(GameData, CreatesTheHomeFolderAndNamesTheLog) {
    EXPECT_EQ(check({}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(home()));
    kobl_log("after the check\n");
    std::string log = read_file(home() + "lastlog.txt");
    EXPECT_NE(log.find("after the check"), std::string::npos);
}

// One matching digest anywhere in the list is enough, and the file may lie in either folder. The
// data copy is removed before the home copy is written, so the later result rests on the home
// folder alone.
TEST_F(GameData, AMatchInEitherFolderPasses) {
    std::string digest = digest_hex(game.substr(0, 1048576));
    write_file(data() + "zzzz.arq", game);
    EXPECT_EQ(check({digest}), 1);
    EXPECT_EQ(check({"0000000000000000000000000000000000000000", digest}), 1);
    std::filesystem::remove(data() + "zzzz.arq");
    write_file(home() + "zzzz.arq", game);
    EXPECT_EQ(check({digest}), 1);
    EXPECT_EQ(check({"0000000000000000000000000000000000000000"}), 0);
}

// The byte at 1048586 lies past the hashed part and may change freely; 1048575 is the last hashed
// byte, and flipping one bit of it makes the match fail.
TEST_F(GameData, OnlyTheFirstMebibyteCounts) {
    std::string digest = digest_hex(game.substr(0, 1048576));
    std::string changed_tail = game;
    changed_tail[1048576 + 10] ^= 1;
    write_file(data() + "zzzz.arq", changed_tail);
    EXPECT_EQ(check({digest}), 1);
    std::string changed_head = game;
    changed_head[1048575] ^= 1;
    write_file(data() + "zzzz.arq", changed_head);
    EXPECT_EQ(check({digest}), 0);
}

// The home folder comes first in the search, so the check meets the pipe before the real file and
// must go on to the second folder without waiting for a writer.
TEST_F(GameData, ANamedPipeInTheHomeFolderIsPassedOver) {
    std::filesystem::create_directories(home());
    const std::string fifo = home() + "zzzz.arq";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(data() + "zzzz.arq", game);
    // Neither result of the check is -1, so a call that never stored its result would show. The
    // worker thread is joined before the value is read.
    int found = -1;
    EXPECT_TRUE(returns_without_blocking(fifo, [&] { found = check({digest_hex(game.substr(0, 1048576))}); }));
    EXPECT_EQ(found, 1);
}

// With fewer than 1 MiB in the file the digest covers the 5000 bytes that are there, without
// padding.
TEST_F(GameData, AShortFileIsHashedWhole) {
    std::string small = game.substr(0, 5000);
    write_file(data() + "zzzz.arq", small);
    EXPECT_EQ(check({digest_hex(game.substr(0, 1048576))}), 0);
    EXPECT_EQ(check({digest_hex(small)}), 1);
}

// The digest of no bytes is the one that would match if a missing file or an unreadable folder
// were taken for an empty data set. A null list fails like an empty one.
TEST_F(GameData, NoDataOrAFolderNamedLikeIt) {
    std::string digest = digest_hex("");
    EXPECT_EQ(check({digest}), 0);
    std::filesystem::create_directories(data() + "zzzz.arq");
    EXPECT_EQ(check({digest}), 0);  // a folder reads as empty, but it is not the data set
    EXPECT_EQ(vfs_find_game_data(nullptr), 0);
}

}  // namespace
