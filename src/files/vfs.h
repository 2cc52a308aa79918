// Data folders and the data-file index. The program reads from an ordered
// list of data folders (the home folder, then RL_HOME or the executable's
// folder) and from the ".arq" archives found in them, and writes only into the
// home folder. The index is one sorted table of every loose file and archive
// member, built once per run; the name list holds its distinct names.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/growarray.h"

struct VfsEntry {
    const char* file_path;  // the loose file, or the archive holding the member
    const char* name;       // data file name, "/" separators
    int32_t offset;         // where the data starts in the file
    int32_t size;
    int32_t source_rank;    // folder index; for members, folder count + archive ordinal
};

// The i-th data folder (each ends in one "/"), or null past the end.
const char* vfs_data_folder(int i);
// The home folder (where every write goes), or null when there is none.
const char* vfs_home_folder();

// Builds the index and the name list at the first call. 0 when memory for the
// name list ran out (the list then stays missing for the run).
int vfs_build_index();
// The index in lookup order (loose files of earlier folders first, then
// archive members in archive order); builds it when needed.
const GrowArray<VfsEntry>& vfs_index();
// The distinct data file names in index order, ended by a null pointer; null
// when the list is missing.
const char* const* vfs_list_names();

// Adds the members listed in the archive's directory to the index, with their
// offsets. An archive whose directory is damaged adds nothing and says so.
// Returns the number of rows added.
int vfs_index_archive(FILE* archive, const char* file_path, int32_t source_rank, GrowArray<VfsEntry>* index);

// Creates the home folder, names the log "lastlog.txt" in it, and returns 1
// when a data folder's "zzzz.arq" has one of the accepted digests over its
// first 1048576 bytes (a null-terminated list of 40-digit hex texts).
int vfs_find_game_data(const char* const* accepted_digests);
// The RIPEMD-160 of the first 1048576 bytes of the file (all of a shorter
// one): what the game-data check compares. 0 when the path is not a regular
// file that opens.
int vfs_game_data_digest(const char* path, unsigned char digest[20]);
// Creates the home folder and opens it in the desktop's file manager.
int vfs_open_home_folder();

// a then b, backslashes turned into "/" and runs of "/" collapsed; a new
// string the caller frees, or null.
char* vfs_path_join(const char* a, const char* b);
// A data file name that stays inside the data folders: not empty, no leading
// "/" or "\", no ".." part (either separator counts).
int vfs_name_is_safe(const char* name);
// Creates every folder of the path up to its last "/" (errors ignored).
void vfs_make_folders(const char* path);
// The file at the path opened for binary reading when it is a regular file;
// null otherwise (a folder, a pipe or a device is never a data file).
FILE* vfs_open_regular(const char* path);

// Forgets the data folders, the index and the name list (tests).
void vfs_reset();

// The accepted game-data digests, compiled in by the build (rl_data_digest).
extern const char* const vfs_game_data_digests[];
