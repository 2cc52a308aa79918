#include "files/datastream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "files/datastream_internal.h"
#include "files/vfs.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

// Length used when the data is the whole file or inflated, where the real size is not known: the
// end is then found by the read itself.
constexpr uint32_t kUnbounded = 2147483647u;
constexpr size_t kInputBytes = 16384;
constexpr size_t kWindowBytes = 1024;
constexpr size_t kDataNameMax = 511;  // data folder + "@" name
constexpr size_t kPathMax = 1023;

}  // namespace

struct DataStream {
    FILE* file = nullptr;
    uint32_t slice_start = 0;
    uint32_t slice_length = kUnbounded;
    // Bytes taken from the data so far, counted from the start of the slice. A byte held in
    // pushback is already included, which dfile_tell corrects.
    uint32_t position = 0;
    // The peeked byte, 0 to 255, or -1 for none.
    int32_t pushback = -1;

    int gzip = 0;  // set once the inflater runs (inflateEnd at the close)
    // For gzip the slice bound applies to the compressed bytes, so it moves here and slice_length
    // becomes kUnbounded.
    uint32_t compressed_length = 0;
    uint32_t compressed_consumed = 0;
    int end = 0;
    z_stream inflater{};
    unsigned char input[kInputBytes];
    unsigned char window[kWindowBytes];
    // Next inflated byte to hand out. The bytes from here up to inflater.next_out are waiting in
    // the window.
    unsigned char* read_ptr = nullptr;

    bool writing = false;
    // Once set it stays set, so one failed write is enough to keep the old file.
    bool write_failed = false;
    std::string target_path;  // write streams: the file to replace on close
    std::string temp_path;
};

namespace {

// "r+" counts as writing, and such a file is created anew like any other written one.
bool is_read_mode(const char* mode) { return strchr(mode, 'r') && !strchr(mode, '+'); }

// Reads the gzip header (RFC 1952) from the first bytes of the data and starts
// raw inflate on the rest; the trailer is not checked.
bool dfile_gzip_begin(DataStream* s) {
    s->compressed_length = s->slice_length;
    s->slice_length = kUnbounded;
    s->compressed_consumed = 0;
    s->end = 0;
    s->read_ptr = s->window;

    size_t want = s->compressed_length < kInputBytes ? s->compressed_length : kInputBytes;
    size_t n = fread(s->input, 1, want, s->file);
    s->compressed_consumed = uint32_t(n);
    const unsigned char* b = s->input;
    // The gzip magic, method 8 (deflate) and no reserved flag bits; the fixed part of the header
    // is 10 bytes.
    if (n < 10 || b[0] != 0x1F || b[1] != 0x8B || b[2] != 8 || b[3] >= 0x20) return false;
    int flags = b[3];
    size_t p = 10;
    if (flags & 4) {
        if (p + 2 > n) return false;
        // The extra field's length is little endian: bytes 4 and 0 give 4, so p goes from 10 to
        // 16.
        size_t extra = size_t(b[p]) | size_t(b[p + 1]) << 8;
        p += 2 + extra;
        if (p > n) return false;
    }
    // The file name (flag 8) and the comment (flag 16) each end with a zero byte and come in this
    // order.
    for (int zero_ended : {8, 16}) {
        if (!(flags & zero_ended)) continue;
        while (p < n && b[p] != 0) p++;
        if (p < n) p++;
    }
    if (flags & 2) {
        p += 2;
        if (p > n) return false;
    }

    s->inflater = z_stream{};
    // The first block usually holds compressed data behind the header, so the inflater starts on
    // what is left of it.
    s->inflater.next_in = s->input + p;
    s->inflater.avail_in = uInt(n - p);
    s->inflater.next_out = s->window;
    s->inflater.avail_out = uInt(kWindowBytes);
    // Negative window bits mean raw deflate, with no zlib header expected, because the gzip header
    // has been skipped by hand. gzip is set only after this succeeds, so dfile_close never ends an
    // inflater that was not started.
    if (inflateInit2(&s->inflater, -15) != Z_OK) return false;
    s->gzip = 1;
    return true;
}

// Hands out inflated bytes through the 1024-byte window. A data error or a
// member cut short ends the stream as if it had ended: the reader gets what
// could be inflated, never an error, and never waits.
size_t dfile_inflate_read(DataStream* s, unsigned char* buffer, size_t count) {
    size_t total = 0;
    z_stream& z = s->inflater;
    // Each turn hands out what waits and then fills the window. For 1500 bytes from a fresh stream
    // with enough data, the turns copy 0, 1024 and 476, and 548 stay waiting for the next call.
    for (;;) {
        size_t waiting = size_t(z.next_out - s->read_ptr);
        size_t n = count - total < waiting ? count - total : waiting;
        memcpy(buffer + total, s->read_ptr, n);
        s->read_ptr += n;
        total += n;
        if (total == count || s->end) return total;
        // Getting here means the waiting bytes did not suffice and are all handed out, so the
        // window can be overwritten.
        if (z.avail_out == 0) {
            s->read_ptr = s->window;
            z.next_out = s->window;
            z.avail_out = uInt(kWindowBytes);
        }
        while (z.avail_out > 0 && !s->end) {
            if (z.avail_in == 0) {
                // Limits the file read to this member, so the bytes of whatever follows it in an
                // archive never reach the inflater.
                uint32_t left = s->compressed_length - s->compressed_consumed;
                size_t want = left < kInputBytes ? left : kInputBytes;
                size_t got = want ? fread(s->input, 1, want, s->file) : 0;
                s->compressed_consumed += uint32_t(got);
                z.next_in = s->input;
                z.avail_in = uInt(got);
            }
            int r = inflate(&z, Z_NO_FLUSH);
            // The normal end, a data error and no progress for lack of input all stop the stream
            // here, which is what keeps this loop from running forever on a truncated file.
            if (r != Z_OK) s->end = 1;
        }
    }
}

// Bytes from the data itself (no pushback), bounded by the slice.
size_t data_read(DataStream* s, unsigned char* buffer, size_t count) {
    // Cannot wrap: reads are clamped to this and dfile_seek refuses offsets past the slice, so
    // position never exceeds slice_length.
    uint32_t left = s->slice_length - s->position;
    if (count > left) count = left;
    if (count == 0) return 0;
    size_t n = s->gzip ? dfile_inflate_read(s, buffer, count) : fread(buffer, 1, count, s->file);
    s->position += uint32_t(n);
    return n;
}

int data_getc(DataStream* s) {
    if (!s->gzip) {
        if (s->position >= s->slice_length) return -1;
        int c = getc(s->file);
        if (c == EOF) return -1;
        s->position++;
        return c;
    }
    unsigned char b;
    return data_read(s, &b, 1) == 1 ? b : -1;
}

// Starts reading the open file: the data is the slice of `length` bytes at
// `start`, inflated when gzip. False, with the file closed, when the seek or
// the gzip header fails.
bool begin_read(DataStream* s, uint32_t start, uint32_t length, bool gzip) {
    s->slice_start = start;
    s->slice_length = length;
    s->position = 0;
    s->pushback = -1;
    if (fseek(s->file, long(start), SEEK_SET) == 0 && (!gzip || dfile_gzip_begin(s))) return true;
    fclose(s->file);
    s->file = nullptr;
    return false;
}

enum class WriteMode { REPLACE_AT_CLOSE, IN_PLACE, WHERE_IT_IS };

WriteMode write_mode_of(const char* mode) {
    if (strchr(mode, 'o')) return WriteMode::WHERE_IT_IS;
    return strchr(mode, 'i') ? WriteMode::IN_PLACE : WriteMode::REPLACE_AT_CLOSE;
}

// The path itself, opened for writing: a named pipe, a device, a link's
// target, or a regular file created or emptied. A pipe without a reader is
// waited for (said once in the log), but never past a quit signal, which a
// blocking open would restart after.
int open_where_it_is(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), flags, 0666);
    for (bool said = false; fd < 0 && errno == ENXIO && !kobl_quit_requested(); said = true) {
        if (!said) kobl_log("Waiting for a reader of \"%.900s\"\n", path.c_str());
        kobl_sleep(0, 50000);
        fd = open(path.c_str(), flags, 0666);
    }
    // Writes wait for a slow reader instead of failing.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A new file beside the path; IN_PLACE renames it over the path at once.
int open_temporary(const std::string& path, WriteMode mode, std::string* temp) {
    static unsigned serial = 0;
    *temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || mode != WriteMode::IN_PLACE) return fd;
    if (rename(temp->c_str(), path.c_str()) != 0) {
        const int e = errno;
        close(fd);
        unlink(temp->c_str());
        errno = e;
        return -1;
    }
    temp->clear();
    return fd;
}

bool open_for_writing(DataStream* s, const std::string& path, WriteMode mode) {
    if (path.size() > kPathMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    vfs_make_folders(path.c_str());
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::string temp;
    const int fd = mode == WriteMode::WHERE_IT_IS ? open_where_it_is(path) : open_temporary(path, mode, &temp);
    if (fd < 0) return false;
    s->file = fdopen(fd, "wb");
    if (!s->file) {
        const int e = errno;
        close(fd);
        if (!temp.empty()) unlink(temp.c_str());
        errno = e;
        return false;
    }
    s->writing = true;
    s->target_path = path;
    s->temp_path = temp;
    return true;
}

// One path of the file system; a read falls back to the path + ".gz".
bool dfile_open_disk(DataStream* s, const std::string& path, const char* mode) {
    if (!is_read_mode(mode)) return open_for_writing(s, path, write_mode_of(mode));
    bool gzip = false;
    s->file = vfs_open_regular(path.c_str());
    if (!s->file && path.size() < 1020) {
        s->file = vfs_open_regular((path + ".gz").c_str());
        gzip = true;
    }
    return s->file && begin_read(s, 0, kUnbounded, gzip);
}

// 1: the index name equals the wanted one, 2: it equals the wanted one + ".gz"
// (letter case ignored), 0: neither.
int index_match(const char* entry, const char* wanted) {
    while (*wanted && tolower((unsigned char)*entry) == tolower((unsigned char)*wanted)) {
        entry++;
        wanted++;
    }
    if (*wanted) return 0;
    if (!*entry) return 1;
    return strcasecmp(entry, ".gz") == 0 ? 2 : 0;
}

bool open_indexed(DataStream* s, const char* name) {
    const GrowArray<VfsEntry>& index = vfs_index();
    for (const VfsEntry& e : index) {
        int match = index_match(e.name, name);
        if (!match) continue;
        s->file = vfs_open_regular(e.file_path);
        // The first matching entry decides; if it fails to open, later ones are not tried.
        return s->file && begin_read(s, uint32_t(e.offset), uint32_t(e.size), match == 2);
    }
    return false;
}

bool dfile_open(DataStream* s, const char* name, const char* mode) {
    vfs_build_index();
    if (name[0] != '@') return dfile_open_disk(s, name, mode);
    const char* data_name = name + 1;
    if (!vfs_name_is_safe(data_name)) {
        kobl_log("Refused data file name \"%.900s\"\n", name);
        return false;
    }
    if (!is_read_mode(mode)) {
        // Only the home folder is written: falling through to the next folder
        // would overwrite the game's data set.
        const char* home = vfs_home_folder();
        if (!home) return false;
        std::string path = std::string(home) + data_name;
        return path.size() <= kDataNameMax && dfile_open_disk(s, path, mode);
    }
    for (int i = 0; const char* folder = vfs_data_folder(i); i++) {
        std::string path = std::string(folder) + data_name;
        // A failed attempt leaves file null and begin_read sets the slice afresh, so the same
        // stream can be tried on the next folder.
        if (path.size() <= kDataNameMax && dfile_open_disk(s, path, mode)) return true;
    }
    return open_indexed(s, data_name);
}

}  // namespace

DataStream* dfile_open_new(const char* name, const char* mode) {
    DataStream* s = new (std::nothrow) DataStream();
    if (!s) return nullptr;
    if (!dfile_open(s, name, mode)) {
        const int e = errno;
        delete s;
        errno = e;
        return nullptr;
    }
    return s;
}

int dfile_close(DataStream* s) {
    if (s->gzip) inflateEnd(&s->inflater);
    int ok = 1;
    if (s->writing) {
        // The flush brings out errors such as a full disk before the rename. fclose stands on the
        // left below so that it runs even when ok is already 0.
        ok = !s->write_failed && fflush(s->file) == 0 && !ferror(s->file);
        ok = (fclose(s->file) == 0) && ok;
        if (!s->temp_path.empty()) {
            if (ok) ok = rename(s->temp_path.c_str(), s->target_path.c_str()) == 0;
            if (!ok) unlink(s->temp_path.c_str());
        }
    } else {
        fclose(s->file);
    }
    delete s;
    return ok;
}

void dfile_discard(DataStream* s) {
    // Makes dfile_close take its failure path, which removes the temporary file. A "wbi" file
    // already has its final name and stays.
    if (s->writing) s->write_failed = true;
    dfile_close(s);
}

int dfile_peek(DataStream* s) {
    // At the end pushback remains -1, so the next peek asks the data again.
    if (s->pushback < 0) s->pushback = data_getc(s);
    return s->pushback;
}

void dfile_consume(DataStream* s) { s->pushback = -1; }

int dfile_getc(DataStream* s) {
    if (s->pushback >= 0) {
        int c = s->pushback;
        s->pushback = -1;
        return c;
    }
    return data_getc(s);
}

char* dfile_gets(DataStream* s, char* buffer, int size) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = dfile_getc(s);
        if (c < 0) break;
        buffer[n++] = char(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    // With size 1 there is no room for a byte, so the result is an empty string and nothing is
    // read; null is kept for the end of the data.
    return n == 0 && size > 1 ? nullptr : buffer;
}

size_t dfile_read(DataStream* s, void* buffer, size_t count) {
    if (count == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t stored = 0;
    // The peeked byte comes first, and data_read then fills the rest, so position is not advanced
    // twice for it.
    if (s->pushback >= 0) {
        out[stored++] = (unsigned char)s->pushback;
        s->pushback = -1;
    }
    return stored + data_read(s, out + stored, count - stored);
}

int dfile_putc(DataStream* s, int byte) {
    if (fputc(byte, s->file) == EOF) {
        s->write_failed = true;
        return 0;
    }
    return 1;
}

int dfile_puts(DataStream* s, const char* text) {
    int r = fputs(text, s->file);
    if (r < 0) s->write_failed = true;
    return r;
}

size_t dfile_write(DataStream* s, const void* data, size_t count) {
    size_t n = fwrite(data, 1, count, s->file);
    if (n != count) s->write_failed = true;
    return n;
}

int dfile_printf(DataStream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = vfprintf(s->file, format, args);
    va_end(args);
    if (r < 0) s->write_failed = true;
    return r;
}

int dfile_flush(DataStream* s) {
    int r = fflush(s->file);
    if (r != 0 && s->writing) s->write_failed = true;
    return r;
}

// After 10 bytes read and one peeked, position is 11 and this gives 10.
long dfile_tell(DataStream* s) { return long(s->position) - (s->pushback >= 0 ? 1 : 0); }

int dfile_seek(DataStream* s, long offset) {
    // Offsets count from the start of the slice. For a whole file the bound is kUnbounded, so an
    // offset past its real end is accepted and the next read finds the end.
    if (s->gzip || offset < 0 || uint64_t(offset) >= s->slice_length) return 0;
    s->pushback = -1;
    s->position = uint32_t(offset);
    return fseek(s->file, long(s->slice_start) + offset, SEEK_SET) == 0;
}
