#include "files/vfs.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/hash.h"
#include "files/message.h"
#include "files/util.h"
#include "platform/log.h"

extern char** environ;

namespace {

constexpr int kMaxFolders = 2;
constexpr int kPathMax = 1023;           // longest path the data check and the log accept
constexpr int kLineBuffer = 1024;        // archive directory lines: at most 1023 bytes with the LF
constexpr long kGameDataBytes = 1048576;

struct VfsState {
    bool folders_built = false;
    char* folders[kMaxFolders] = {};
    int folder_count = 0;
    bool has_home = false;

    bool index_built = false;
    GrowArray<VfsEntry> index;
    const char** names = nullptr;
};
VfsState g_vfs;

std::string env_text(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// $XDG_DATA_HOME (an absolute path, as the base directory rules ask), else
// $HOME/.local/share.
std::string local_data_folder() {
    std::string xdg = env_text("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    std::string home = env_text("HOME");
    if (home.empty()) return "";
    return home + "/.local/share";
}

std::string executable_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path) return "";
    std::string p(path, size_t(n));
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    return p.substr(0, slash);
}

void add_folder(const std::string& base, const char* tail) {
    char* joined = vfs_path_join(base.c_str(), tail);
    if (joined) g_vfs.folders[g_vfs.folder_count++] = joined;
}

void build_folders() {
    g_vfs.folders_built = true;
    std::string local = local_data_folder();
    if (!local.empty()) {
        add_folder(local, "/Rutline/");
        g_vfs.has_home = g_vfs.folder_count == 1;
    }
    // An empty RL_HOME would make the whole file system a data folder.
    std::string rl_home = env_text("RL_HOME");
    if (!rl_home.empty()) {
        add_folder(rl_home, "/");
    } else {
        std::string exe = executable_folder();
        if (!exe.empty()) add_folder(exe, "/");
    }
}

int compare_entries(const void* a, const void* b) {
    const VfsEntry* x = static_cast<const VfsEntry*>(a);
    const VfsEntry* y = static_cast<const VfsEntry*>(b);
    int c = strcmp(x->name, y->name);
    if (c != 0) return c;
    return (x->source_rank > y->source_rank) - (x->source_rank < y->source_rank);
}

void sort_index() {
    util_heap_sort(g_vfs.index.data, g_vfs.index.count, sizeof(VfsEntry), compare_entries);
}

// A save's temporary file, "<name>.tmp-<pid>-<serial>" (the data stream's
// writer names them so): *pid receives the writer's process id.
bool is_save_temporary(const char* name, long* pid) {
    const char* tag = nullptr;
    for (const char* at = strstr(name, ".tmp-"); at; at = strstr(at + 1, ".tmp-")) tag = at;
    if (!tag) return false;
    char* end = nullptr;
    const char* digits = tag + 5;
    if (!isdigit((unsigned char)*digits)) return false;
    *pid = strtol(digits, &end, 10);
    if (*end != '-' || !isdigit((unsigned char)end[1])) return false;
    for (const char* c = end + 1; *c; c++)
        if (!isdigit((unsigned char)*c)) return false;
    return true;
}

// A save interrupted before its rename leaves its temporary file behind; it is
// never a data file, and in the home folder it is removed once the process
// that wrote it is gone (another running game may still be saving).
bool skip_save_temporary(const std::string& path, const char* name, bool in_home) {
    long pid = 0;
    if (!is_save_temporary(name, &pid)) return false;
    if (in_home && pid > 0 && pid != long(getpid()) && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        if (unlink(path.c_str()) == 0) kobl_log("Removed \"%.900s\", left by an interrupted save\n", path.c_str());
    }
    return true;
}

struct DirId {
    dev_t dev;
    ino_t ino;
};

// Scans one folder of a data folder. Directory links are followed, but a
// directory already on the way down is not entered again, so a link loop
// cannot hang start-up. Returns false when memory ran out (the scan of this
// data folder ends; rows already added stay).
bool scan_folder(const std::string& dir, size_t root_length, int32_t rank, std::vector<DirId>& path_ids) {
    const bool in_home = g_vfs.has_home && rank == 0;
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return true;
    bool ok = true;
    while (ok) {
        dirent* e = readdir(d);
        if (!e) break;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string full = dir + "/" + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            bool seen = false;
            for (const DirId& id : path_ids) seen = seen || (id.dev == st.st_dev && id.ino == st.st_ino);
            if (seen) continue;
            path_ids.push_back({st.st_dev, st.st_ino});
            ok = scan_folder(full, root_length, rank, path_ids);
            path_ids.pop_back();
        } else if (S_ISREG(st.st_mode) && !skip_save_temporary(full, e->d_name, in_home)) {
            // Only regular files: opening a pipe or a device would block or worse.
            char* file_path = strdup(full.c_str());
            if (!file_path) {
                ok = false;
                break;
            }
            int64_t size = st.st_size > INT32_MAX ? INT32_MAX : int64_t(st.st_size);
            VfsEntry row{file_path, file_path + root_length, 0, int32_t(size), rank};
            if (grow_array_push(&g_vfs.index, row) < 0) {
                free(file_path);
                ok = false;
            }
        }
    }
    closedir(d);
    return ok;
}

void scan_data_folder(int i) {
    std::string root = g_vfs.folders[i];
    size_t root_length = root.size();
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::vector<DirId> path_ids;
    struct stat st;
    if (stat(root.empty() ? "/" : root.c_str(), &st) == 0) path_ids.push_back({st.st_dev, st.st_ino});
    scan_folder(root, root_length, int32_t(i), path_ids);
}

void index_archives() {
    int loose_rows = g_vfs.index.count;
    int ordinal = 0;
    for (int i = 0; i < loose_rows; i++) {
        const VfsEntry& e = g_vfs.index[i];
        if (strlen(e.name) <= 4 || !util_ends_with(e.name, ".arq")) continue;
        int32_t rank = int32_t(g_vfs.folder_count + ordinal);
        ordinal++;
        const char* path = e.file_path;  // stays valid while the index grows
        FILE* f = vfs_open_regular(path);
        if (!f) continue;
        vfs_index_archive(f, path, rank, &g_vfs.index);
        fclose(f);
    }
}

bool build_name_list() {
    const GrowArray<VfsEntry>& idx = g_vfs.index;
    g_vfs.names = static_cast<const char**>(malloc(sizeof(char*) * size_t(idx.count + 1)));
    if (!g_vfs.names) return false;
    int n = 0;
    for (int i = 0; i < idx.count; i++)
        if (i == 0 || strcmp(idx[i].name, idx[i - 1].name) != 0) g_vfs.names[n++] = idx[i].name;
    g_vfs.names[n] = nullptr;
    return true;
}

// One directory line with its LF: its length in bytes, LF included, or -1
// when no LF comes within 1023 bytes or the file ends first.
int read_directory_line(FILE* f, char line[kLineBuffer]) {
    int n = 0;
    while (n < kLineBuffer - 1) {
        int c = getc(f);
        if (c == EOF) return -1;
        line[n++] = char(c);
        if (c == '\n') return n;
    }
    return -1;
}

// The size at the start of a member line, as strtol reads it: leading
// whitespace, a sign, decimal digits. Returns the characters used (0: no
// number); the value saturates instead of overflowing.
int parse_size(const char* line, int length, int64_t* value) {
    int i = 0;
    while (i < length && isspace((unsigned char)line[i])) i++;
    bool negative = false;
    if (i < length && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    int digits_start = i;
    int64_t v = 0;
    while (i < length && line[i] >= '0' && line[i] <= '9') {
        if (v < (int64_t(1) << 40)) v = v * 10 + (line[i] - '0');
        i++;
    }
    if (i == digits_start) return 0;
    *value = negative ? -v : v;
    return i;
}

struct PendingMember {
    std::string name;
    int64_t size;
    bool usable;  // a refused name still takes its bytes
};

void archive_refused(const char* path, const char* reason) {
    msg_printf("Bad archive '%.900s': %s\n", path, reason);
}

}  // namespace

char* vfs_path_join(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    size_t n = strlen(a) + strlen(b);
    char* out = static_cast<char*>(malloc(n + 1));
    if (!out) return nullptr;
    size_t k = 0;
    for (const char* part : {a, b}) {
        for (const char* p = part; *p; p++) {
            char c = *p == '\\' ? '/' : *p;
            if (c == '/' && k > 0 && out[k - 1] == '/') continue;
            out[k++] = c;
        }
    }
    out[k] = '\0';
    return out;
}

int vfs_name_is_safe(const char* name) {
    if (!name[0] || name[0] == '/' || name[0] == '\\') return 0;
    const char* part = name;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return 0;
            if (*p == '\0') return 1;
            part = p + 1;
        }
    }
}

void vfs_make_folders(const char* path) {
    std::string p(path);
    for (size_t i = 1; i < p.size(); i++)
        if (p[i] == '/' && p[i - 1] != '/') mkdir(p.substr(0, i).c_str(), 0777);
}

FILE* vfs_open_regular(const char* path) {
    // Opened without blocking, so that a named pipe or a device in a data
    // folder is refused here instead of stopping the program in open().
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

const char* vfs_data_folder(int i) {
    if (!g_vfs.folders_built) build_folders();
    return i >= 0 && i < g_vfs.folder_count ? g_vfs.folders[i] : nullptr;
}

const char* vfs_home_folder() {
    const char* first = vfs_data_folder(0);
    return g_vfs.has_home ? first : nullptr;
}

int vfs_index_archive(FILE* archive, const char* file_path, int32_t source_rank, GrowArray<VfsEntry>* index) {
    std::vector<PendingMember> members;
    int64_t directory_length = 0;
    char line[kLineBuffer];
    for (;;) {
        int n = read_directory_line(archive, line);
        if (n < 0) {
            archive_refused(file_path, "directory line without its end");
            return 0;
        }
        directory_length += n;
        int length = n - 1;  // without the LF
        int64_t size = 0;
        int used = parse_size(line, length, &size);
        if (used == 0) {
            if (length == 1 && line[0] == '-') break;
            archive_refused(file_path, "directory line without a size");
            return 0;
        }
        if (size < 0) {
            archive_refused(file_path, "negative member size");
            return 0;
        }
        PendingMember m{std::string(), size, true};
        for (int i = used + 1; i < length; i++) {
            if (line[i] == '/' && !m.name.empty() && m.name.back() == '/') continue;
            m.name.push_back(line[i]);
        }
        m.usable = memchr(m.name.data(), '\0', m.name.size()) == nullptr && vfs_name_is_safe(m.name.c_str());
        members.push_back(std::move(m));
    }

    // Every member must lie inside the file: a size past its end would give
    // later members offsets that overflow or point nowhere.
    int64_t archive_size = -1;
    if (fseek(archive, 0, SEEK_END) == 0) archive_size = ftell(archive);
    int64_t offset = directory_length;
    for (const PendingMember& m : members) {
        if (archive_size < 0 || m.size > archive_size - offset) {
            archive_refused(file_path, "member past the end of the file");
            return 0;
        }
        // The index keeps offsets and sizes in 32 bits: a member that ends
        // past 2^31 - 1 bytes cannot be read back through it.
        if (m.size > INT32_MAX - offset) {
            archive_refused(file_path, "member past 2 GiB");
            return 0;
        }
        offset += m.size;
    }

    int added = 0;
    offset = directory_length;
    for (const PendingMember& m : members) {
        if (!m.usable) {
            archive_refused(file_path, "member name leaves the data folders");
        } else if (char* name = strdup(m.name.c_str())) {
            VfsEntry row{file_path, name, int32_t(offset), int32_t(m.size), source_rank};
            if (grow_array_push(index, row) < 0)
                free(name);
            else
                added++;
        }
        offset += m.size;
    }
    return added;
}

int vfs_build_index() {
    if (g_vfs.index_built) return g_vfs.names != nullptr;
    g_vfs.index_built = true;
    vfs_data_folder(0);
    grow_array_init(&g_vfs.index);
    for (int i = 0; i < g_vfs.folder_count; i++) scan_data_folder(i);
    sort_index();
    index_archives();
    sort_index();
    return build_name_list();
}

const GrowArray<VfsEntry>& vfs_index() {
    vfs_build_index();
    return g_vfs.index;
}

const char* const* vfs_list_names() {
    vfs_build_index();
    return g_vfs.names;
}

int vfs_find_game_data(const char* const* accepted_digests) {
    const char* home = vfs_home_folder();
    std::string log_path;
    if (home) {
        vfs_make_folders(home);
        log_path = std::string(home) + "lastlog.txt";
    }
    // A name that would have to be cut names another file: then no log
    // here (KOBL_LOGFILE can still name one).
    kobl_log_name_file(!log_path.empty() && log_path.size() <= size_t(kPathMax) ? log_path.c_str() : nullptr);

    for (int i = 0; const char* folder = vfs_data_folder(i); i++) {
        std::string path = std::string(folder) + "zzzz.arq";
        unsigned char digest[20];
        if (path.size() > size_t(kPathMax) || !vfs_game_data_digest(path.c_str(), digest)) continue;
        for (const char* const* d = accepted_digests; d && *d; d++)
            if (strlen(*d) == 40 && rmd160_equals_hex(*d, digest)) return 1;
    }
    return 0;
}

int vfs_game_data_digest(const char* path, unsigned char digest[20]) {
    FILE* f = vfs_open_regular(path);
    if (!f) return 0;
    Rmd160Context ctx;
    rmd160_init(&ctx);
    unsigned char piece[256];
    long hashed = 0;
    while (hashed < kGameDataBytes) {
        size_t n = fread(piece, 1, sizeof piece, f);
        if (n == 0) break;
        rmd160_update(&ctx, piece, n);
        hashed += long(n);
    }
    fclose(f);
    rmd160_final(&ctx);
    memcpy(digest, ctx.digest, sizeof ctx.digest);
    return 1;
}

int vfs_open_home_folder() {
    const char* home = vfs_home_folder();
    if (!home) {
        kobl_log("There is no home folder to open\n");
        return 0;
    }
    vfs_make_folders(home);
    std::string folder(home);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Started directly, never through a shell: the path is an argument, not
    // part of a command line.
    char program[] = "xdg-open";
    char* argv[] = {program, &folder[0], nullptr};
    pid_t pid;
    int err = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (err != 0) {
        kobl_log("Can't start xdg-open: %s\n", strerror(err));
        return 0;
    }
    // xdg-open may run as long as the file manager; reap it off the main thread.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return 1;
}

void vfs_reset() {
    for (int i = 0; i < g_vfs.index.count; i++) {
        VfsEntry& e = g_vfs.index[i];
        if (e.source_rank < g_vfs.folder_count)
            free(const_cast<char*>(e.file_path));  // a loose row owns its path; its name points into it
        else
            free(const_cast<char*>(e.name));
    }
    grow_array_free(&g_vfs.index);
    free(g_vfs.names);
    for (char*& f : g_vfs.folders) {
        free(f);
        f = nullptr;
    }
    g_vfs = VfsState();
}
