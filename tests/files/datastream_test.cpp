/*
 * Puts the data stream calls through reading, seeking, writing and failing, against real files
 * built afresh for each test. A name with "@" is looked up in the home folder, the second data
 * folder and the archives there; a name without it is a plain path. The tests build loose files,
 * archives and gzip members, open them by name and compare the bytes that come back. What a lookup
 * has learned outlives the stream, so a test that rewrites a data file or changes the environment
 * calls vfs_reset before the next open.
 */
#include "files/datastream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_folders.h"
#include "support/tmpdir.h"

namespace {

using Stream = DataFolders;

// The buffer size does not divide 1024, so reads from the start straddle that boundary: the fourth
// one covers bytes 999 to 1331.
std::string read_all(DataStream* s) {
    std::string out;
    char buf[333];
    size_t n;
    while ((n = dfile_read(s, buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
}

std::string read_name(const std::string& name) {
    DataStream* s = dfile_open_new(name.c_str(), "rb");
    if (!s) return "<none>";
    std::string out = read_all(s);
    dfile_close(s);
    return out;
}

// Letters only, no newline, and the sequence repeats after 182 letters. As 1024 is no multiple of
// 182, a block dropped or read twice shows: letter 0 is 'a', letter 1024 is 'm'.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += char('a' + (i * i + i / 7) % 26);
    return s;
}

TEST_F(Stream, LookupOrder) {
    write_file(home() + "config", "home config");
    write_file(data() + "config.gz", make_gzip("second config"));
    write_file(data() + "only.gz", make_gzip("inflated"));
    // The member "only" competes with the loose "only.gz" above, while "packed.gz" has no loose
    // rival and must be found by its name without the ending, then inflated.
    write_file(data() + "zzzz.arq", make_archive({{"Tracks/A/Desc", "member desc\n"},
                                                  {"packed.gz", make_gzip("packed member")},
                                                  {"only", "member loses to the loose .gz"}}));
    write_file(home() + "Mixed.TXT", "loose, other capitals");

    EXPECT_EQ(read_name("@config"), "home config");
    EXPECT_EQ(read_name("@only"), "inflated");
    EXPECT_EQ(read_name("@tracks/a/desc"), "member desc\n");  // case ignored in the index
    EXPECT_EQ(read_name("@mixed.txt"), "loose, other capitals");
    EXPECT_EQ(read_name("@packed"), "packed member");
    EXPECT_EQ(read_name("@PACKED"), "packed member");
    EXPECT_EQ(read_name("@missing"), "<none>");
    EXPECT_EQ(read_name(data() + "config"), "second config");  // a plain path with the ".gz" fallback
    // The archive can also be opened as a file itself. Its first line gives the size of the first
    // member, 12 bytes counting the newline.
    EXPECT_EQ(read_name("@zzzz.arq").substr(0, 16), "12 Tracks/A/Desc");
}

TEST_F(Stream, NamesThatLeaveTheDataFoldersNeverOpen) {
    write_file(tmp.file("secret"), "outside");
    write_file(home() + "x/inner", "inside");
    // The home folder lies two levels below the temporary folder, so "@../../secret" would reach
    // the file written above if ".." were followed. The last name is empty after the "@".
    for (const char* bad : {"@../../secret", "@/etc/hostname", "@\\etc\\hostname", "@x/../../../secret", "@"})
        EXPECT_EQ(dfile_open_new(bad, "rb"), nullptr) << bad;
    for (const char* bad : {"@../escape", "@x/../../escape", "@/tmp/escape"})
        EXPECT_EQ(dfile_open_new(bad, "wb"), nullptr) << bad;
    // From the home folder, both "@../escape" and "@x/../../escape" would land here.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("xdg/escape")));
    EXPECT_EQ(read_name("@x/inner"), "inside");
}

// "tracks" is a folder in both places, so the lookup has to pass over it and go on to "tracks.gz".
// Opening for writing must refuse a folder's name too.
TEST_F(Stream, AFolderIsNotADataFile) {
    std::filesystem::create_directories(home() + "tracks/a");
    std::filesystem::create_directories(data() + "tracks/a");
    write_file(data() + "tracks.gz", make_gzip("the gz form"));
    EXPECT_EQ(dfile_open_new("@tracks/a", "rb"), nullptr);
    EXPECT_EQ(read_name("@tracks"), "the gz form");
    EXPECT_EQ(dfile_open_new("@tracks/a", "wb"), nullptr);
}

// Opening a FIFO for reading normally waits for a writer, and none comes here. By "@" name the
// lookup moves on to the second folder; by plain path there is no other folder to try.
TEST_F(Stream, ANamedPipeIsRefusedWithoutBlocking) {
    std::filesystem::create_directories(home());
    write_file(data() + "x.arq", "-\n");
    const std::string fifo = home() + "x.arq";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    EXPECT_TRUE(returns_without_blocking(fifo, [&] { read = read_name("@x.arq"); }));
    EXPECT_EQ(read, "-\n");  // the next folder's file
    EXPECT_TRUE(returns_without_blocking(fifo, [&] { read = read_name(fifo); }));
    EXPECT_EQ(read, "<none>");
}

TEST_F(Stream, TooLongPathsFailInsteadOfNamingAnotherFile) {
    // Folders of 50 characters, then a file name that brings the path to 511.
    std::string name;
    while (home().size() + name.size() < 511 - 60) name += std::string(50, 'd') + "/";
    // The loop stops with the path at 451 to 501 characters, which leaves 10 to 60 for the file
    // name. A home path of 40 gives 40 + 9 * 51 = 499, so 12 letters are added.
    name += std::string(511 - home().size() - name.size(), 'f');
    ASSERT_EQ((home() + name).size(), 511u);
    write_file(home() + name, "fits");
    EXPECT_EQ(read_name("@" + name), "fits");
    // Cut to 511 characters, this path would be the file just written, so a truncating open would
    // read or replace that file instead of failing.
    std::string too_long = name + "x";
    EXPECT_EQ(dfile_open_new(("@" + too_long).c_str(), "wb"), nullptr);
    EXPECT_EQ(dfile_open_new(("@" + too_long).c_str(), "rb"), nullptr);
}

TEST_F(Stream, GzipMembersWholeInPiecesAndTruncated) {
    std::string text = pattern(20000);
    // The bits add optional header fields: 2 a header CRC, 4 an extra field, 8 a name, 16 a
    // comment. Each moves the start of the deflate data, which the reader must find by skipping
    // them in order.
    for (int flags : {0, 2, 4, 8, 16, 4 | 8 | 16 | 2}) {
        write_file(data() + "zzzz.arq",
                   make_archive({{"before", "xx"}, {"big.gz", make_gzip(text, flags)}, {"after", "yy"}}));
        // The rewritten archive has its members at other offsets and sizes, so the index of the
        // round before no longer fits.
        vfs_reset();
        DataStream* s = dfile_open_new("@big", "rb");
        ASSERT_NE(s, nullptr) << flags;
        std::string got(20000, '\0');
        EXPECT_EQ(dfile_read(s, &got[0], 20000), 20000u);
        EXPECT_EQ(got, text) << flags;
        EXPECT_EQ(dfile_getc(s), -1);
        EXPECT_EQ(dfile_read(s, &got[0], 10), 0u);
        EXPECT_EQ(dfile_seek(s, 0), 0);  // a gzip stream is not seekable
        dfile_close(s);
    }

    // In pieces: getc, gets and reads of odd sizes across the 1024-byte window.
    DataStream* s = dfile_open_new("@big", "rb");
    ASSERT_NE(s, nullptr);
    std::string got;
    got += char(dfile_getc(s));
    char line[100];
    // With no newline in the text, the size ends this read: 49 letters and the terminator.
    // Together with the getc, 50 letters are gone before read_all starts.
    ASSERT_NE(dfile_gets(s, line, 50), nullptr);
    got += line;
    std::string rest = read_all(s);
    EXPECT_EQ(got + rest, text);
    dfile_close(s);

    // Truncated or damaged: the bytes that inflate, then the end; never a hang.
    std::string gz = make_gzip(text);
    // The first cut takes off only the 8-byte trailer, so the full 20000 letters may still come
    // out. The others lose deflate data; 12 bytes are the 10-byte header and 2 more.
    for (size_t cut : {gz.size() - 8, gz.size() / 2, size_t(12)}) {
        write_file(data() + "cut.gz", gz.substr(0, cut));
        vfs_reset();
        std::string partial = read_name("@cut");
        ASSERT_NE(partial, "<none>");
        EXPECT_LT(partial.size(), cut == gz.size() - 8 ? 20001u : 20000u);
        EXPECT_EQ(partial, text.substr(0, partial.size()));
    }
    std::string damaged = gz;
    // Only the end of the stream is checked for this file, because changed deflate bits can
    // inflate to wrong letters before an error is noticed.
    damaged[damaged.size() / 2] ^= 0x55;
    write_file(data() + "bad.gz", damaged);
    vfs_reset();
    DataStream* bad = dfile_open_new("@bad", "rb");
    ASSERT_NE(bad, nullptr);
    read_all(bad);  // whatever inflates before the damage shows; then the end
    EXPECT_EQ(dfile_getc(bad), -1);
    dfile_close(bad);
}

// The cases are spliced from a good member whose plain header is 10 bytes: magic in 0 and 1,
// method in 2, flags in 3. The extra field claims 65535 bytes with none following, and the header
// CRC has one byte of its two.
TEST_F(Stream, BadGzipHeadersFailTheOpen) {
    std::string good = make_gzip("data");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "\x1f\x8c" + good.substr(2)},
        {"not deflate", good.substr(0, 2) + "\x07" + good.substr(3)},
        {"reserved flag", good.substr(0, 3) + "\x20" + good.substr(4)},
        {"short header", good.substr(0, 9)},
        {"extra field past the end", good.substr(0, 3) + "\x04" + good.substr(4, 6) + "\xff\xff"},
        {"header CRC missing", good.substr(0, 3) + "\x02" + good.substr(4, 6) + "\x01"},
    };
    for (const Case& c : cases) {
        write_file(data() + "h.gz", c.bytes);
        vfs_reset();
        EXPECT_EQ(dfile_open_new("@h", "rb"), nullptr) << c.what;
    }
    // A file name that runs to the end of the bytes is not a failure: the stream is just empty.
    write_file(data() + "h.gz", good.substr(0, 3) + "\x08" + good.substr(4, 6) + "name-without-end");
    vfs_reset();
    EXPECT_EQ(read_name("@h"), "");
}

TEST_F(Stream, SlicesPushbackAndSeek) {
    write_file(data() + "zzzz.arq", make_archive({{"a", "first"}, {"b", "second line\nthird"}, {"c", "!"}}));
    DataStream* s = dfile_open_new("@b", "rb");
    ASSERT_NE(s, nullptr);
    char line[8];
    EXPECT_STREQ(dfile_gets(s, line, sizeof line), "second ");  // 7 bytes fill the buffer
    EXPECT_STREQ(dfile_gets(s, line, sizeof line), "line\n");
    int v = 0;
    EXPECT_EQ(dfile_scanf(s, "%d", &v), 0);  // "t" is left in the pushback
    char word[3];
    // The pushed back "t" has to come first, followed by "hi" from the slice.
    EXPECT_EQ(dfile_read(s, word, 3), 3u);
    EXPECT_EQ(std::string(word, 3), "thi");
    EXPECT_EQ(read_all(s), "rd");  // the slice ends before the next member
    EXPECT_EQ(dfile_getc(s), -1);
    EXPECT_EQ(dfile_gets(s, line, sizeof line), nullptr);

    // Seeking must also work after the end was reached, clearing that state.
    EXPECT_EQ(dfile_seek(s, 0), 1);
    EXPECT_EQ(read_all(s), "second line\nthird");
    EXPECT_EQ(dfile_seek(s, 7), 1);
    EXPECT_EQ(dfile_getc(s), 'l');
    // The slice is 17 bytes long, so 16 is the last offset accepted. The 'i' read below shows that
    // the position stayed at 8 after both refusals.
    EXPECT_EQ(dfile_seek(s, 17), 0);  // at the end of the slice: refused, nothing changes
    EXPECT_EQ(dfile_seek(s, -1), 0);
    EXPECT_EQ(dfile_getc(s), 'i');
    EXPECT_EQ(dfile_close(s), 1);
}

TEST_F(Stream, WritesGoToTheHomeFolderAndCreateItsFolders) {
    write_file(data() + "tracks/new/terrain.hf", "the shipped file");
    DataStream* s = dfile_open_new("@tracks/new/terrain.hf", "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dfile_printf(s, "%d %s\n", 42, "edited"), 10);
    EXPECT_EQ(dfile_putc(s, 'x'), 1);
    EXPECT_GE(dfile_puts(s, "yz"), 0);
    EXPECT_EQ(dfile_write(s, "\0\1", 2), 2u);
    EXPECT_EQ(dfile_flush(s), 0);
    EXPECT_EQ(dfile_close(s), 1);
    // The length is given because the text holds a zero byte: 10 from the printf, 1 from putc, 2
    // from puts and 2 from write make 15.
    EXPECT_EQ(read_file(home() + "tracks/new/terrain.hf"), std::string("42 edited\nxyz\0\1", 15));
    EXPECT_EQ(read_file(data() + "tracks/new/terrain.hf"), "the shipped file");
    // Without a home folder there is nowhere to write, and the data set is never the place.
    unsetenv("XDG_DATA_HOME");
    // HOME goes as well, since it is the usual fallback when XDG_DATA_HOME is unset. The fixture
    // restores both.
    unsetenv("HOME");
    vfs_reset();
    EXPECT_EQ(dfile_open_new("@config", "wb"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(data() + "config"));
}

TEST_F(Stream, AFailedSaveKeepsTheOldFile) {
    write_file(home() + "config", "old settings");
    DataStream* s = dfile_open_new("@config", "wb");
    ASSERT_NE(s, nullptr);
    dfile_puts(s, "half of the new");
    EXPECT_EQ(read_file(home() + "config"), "old settings");  // nothing replaced until the close
    dfile_discard(s);
    EXPECT_EQ(read_file(home() + "config"), "old settings");

    // A write error (here: the file size limit) is reported by the close, and
    // the old file stays.
    s = dfile_open_new("@config", "wb");
    ASSERT_NE(s, nullptr);
    // Neither result of a close, so the check below also proves that the close ran.
    int closed = -1;
    with_file_size_limit(1000, [&] {
        std::string big(1 << 16, 'x');
        dfile_write(s, big.data(), big.size());
        // The close stays under the limit because buffered bytes may reach the disk only here,
        // which is also why the result of the write is not checked.
        closed = dfile_close(s);
    });
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(read_file(home() + "config"), "old settings");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(home())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"config"});  // no temporary left behind
}

}  // namespace
