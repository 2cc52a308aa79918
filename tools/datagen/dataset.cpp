/*
 * Hands out the paths the generator's parts write to, and packs the staged files into the archive.
 * Asking for a member's path also registers it, so each registered member must be written before
 * packing, which reads them back in that order. Failures are told on stderr and returned as 0.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "datagen.h"
#include "files/datastream.h"
#include "files/vfs.h"

std::string dataset_member(DataSet& set, const std::string& name) {
    set.members.push_back(name);
    return set.stage_dir + "/" + name;
}

std::string dataset_file(DataSet& set, const std::string& path) { return set.game_dir + "/" + path; }

int dataset_write_bytes(const std::string& path, const std::string& bytes) {
    DataStream* s = dfile_open_new(path.c_str(), "wb");
    if (!s) {
        fprintf(stderr, "datagen: can't open '%s'\n", path.c_str());
        return 0;
    }
    dfile_write(s, bytes.data(), bytes.size());
    // Closing reports whether the file was written, so success is known only here.
    if (!dfile_close(s)) {
        fprintf(stderr, "datagen: can't write '%s'\n", path.c_str());
        return 0;
    }
    return 1;
}

static bool read_bytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *bytes = ss.str();
    return true;
}

int dataset_write_archive(const DataSet& set, const std::string& path) {
    std::string directory, body;
    for (const std::string& name : set.members) {
        // A newline would split the name's directory line in two.
        if (!vfs_name_is_safe(name.c_str()) || name.find('\n') != std::string::npos || name.size() > 1000) {
            fprintf(stderr, "datagen: member name '%s' can't go into an archive\n", name.c_str());
            return 0;
        }
        std::string bytes;
        if (!read_bytes(set.stage_dir + "/" + name, &bytes)) {
            fprintf(stderr, "datagen: member '%s' was not written\n", name.c_str());
            return 0;
        }
        // A 5-byte member "a.txt" adds "5 a.txt"; its offset in the body is the sum of the sizes
        // listed before it.
        directory += std::to_string(bytes.size()) + " " + name + "\n";
        body += bytes;
    }
    return dataset_write_bytes(path, directory + "-\n" + body);
}
