// The editor's save and the POV-Ray scene export. The save writes every
// track file into a staging folder beside the track's home folder first and
// moves them in only when all were written; a move that fails puts back every
// file already moved, so the track folder holds either the whole new save or
// the whole old one. A save cut short (the program ended during it) leaves
// the staging folder, from which the next start puts the track folder back
// whole.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/datastream.h"
#include "files/message.h"
#include "files/vfs.h"
#include "platform/log.h"
#include "render/model.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

const char* const kSavedFiles[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "decals", "statues"};

const char kStagingSuffix[] = ".saving";

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A name a save leaves in its staging folder: a staged file, the old file it
// replaced, or a writer's temporary.
bool staging_name(const std::string& entry) {
    for (const char* f : kSavedFiles) {
        const std::string file = f;
        if (entry == file || entry == file + ".old" || entry.compare(0, file.size() + 5, file + ".tmp-") == 0)
            return true;
    }
    return false;
}

// The staging folder emptied of what a save left behind, and removed.
void clear_staging(const std::string& staging) {
    if (DIR* d = opendir(staging.c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = readdir(d))
            if (staging_name(e->d_name)) names.push_back(e->d_name);
        closedir(d);
        for (const std::string& n : names) unlink((staging + "/" + n).c_str());
    }
    rmdir(staging.c_str());
}

// Puts back whole the track folder `target` of a save that was cut short.
// The moves begin only once every file is staged, and each one puts the old
// file aside (as ".old") before the new one goes in; a failed save undoes
// them in reverse, the new file back first. So an old file aside means the
// moves had begun and every staged file is whole: the staged files left go
// in, and the track folder holds the whole new save. Otherwise they had not
// begun, or were all undone: the staging folder goes, the old files stay.
// 0 when a move fails (the staging folder is then kept for the next try).
int recover_staging(const std::string& staging, const std::string& target, const char* track) {
    struct stat st;
    if (stat(staging.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
    bool moving = false;
    for (const char* f : kSavedFiles) moving = moving || exists(staging + "/" + f + ".old");
    if (moving) {
        vfs_make_folders(target.c_str());
        for (const char* f : kSavedFiles) {
            const std::string staged = staging + "/" + f;
            if (exists(staged) && rename(staged.c_str(), (target + f).c_str()) != 0) {
                kobl_log("Track \"%s\": an interrupted save could not be finished ('%s' stays in \"%s\")\n", track,
                         f, staging.c_str());
                return 0;
            }
        }
    }
    clear_staging(staging);
    kobl_log(moving ? "Track \"%s\": an interrupted save was finished, every file of it in place\n"
                    : "Track \"%s\": an interrupted save was dropped, the track's files as they were before it\n",
             track);
    return 1;
}

int write_staged(const std::string& staging) {
    const char* folder = staging.c_str();
    return track_write_billboards(folder) && track_write_timing_gates(folder) && terrain_save_to(g_terrain, folder) &&
           track_write_statues(folder);
}

struct Moved {
    std::string file;
    bool had_old;
};

// Moves every staged file over its target, the old one kept aside; on a
// failure every move so far is undone.
int move_into_place(const std::string& staging, const std::string& target) {
    std::vector<Moved> moved;
    for (const char* f : kSavedFiles) {
        const std::string staged = staging + "/" + f, dest = target + f, old = staged + ".old";
        if (!exists(staged)) continue;
        const bool had_old = exists(dest);
        bool ok = !had_old || rename(dest.c_str(), old.c_str()) == 0;
        if (ok && rename(staged.c_str(), dest.c_str()) != 0) {
            if (had_old) rename(old.c_str(), dest.c_str());
            ok = false;
        }
        if (!ok) {
            msg_printf("Error writing '%s'", f);
            // The new file back into the staging folder before the old one
            // returns: cut short anywhere, the folders still tell which way
            // to put the track back whole.
            for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
                const std::string d = target + m->file, s = staging + "/" + m->file;
                rename(d.c_str(), s.c_str());
                if (m->had_old) rename((s + ".old").c_str(), d.c_str());
            }
            return 0;
        }
        moved.push_back({f, had_old});
    }
    return 1;
}

}  // namespace

int editor_save() {
    std::string data_folder;
    const char* home = vfs_home_folder();
    if (!track_writable_folder("terrain.hf", &data_folder) || !home || !g_terrain->heights) return 0;
    const std::string target = std::string(home) + g_track.name + "/";
    const std::string staging = std::string(home) + g_track.name + kStagingSuffix;
    // What a save cut short left is put back first, never thrown away.
    if (!recover_staging(staging, target, g_track.name)) {
        msg_printf("Can't save: \"%s%s\" is left from an earlier save", g_track.name, kStagingSuffix);
        return 0;
    }
    vfs_make_folders(target.c_str());
    vfs_make_folders((staging + "/").c_str());
    int ok = write_staged(staging) && move_into_place(staging, target);
    clear_staging(staging);
    return ok;
}

void editor_recover_saves() {
    const char* home = vfs_home_folder();
    DIR* d = home ? opendir(home) : nullptr;
    if (!d) return;
    std::vector<std::string> tracks;
    const size_t suffix = strlen(kStagingSuffix);
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kStagingSuffix) == 0)
            tracks.push_back(name.substr(0, name.size() - suffix));
    }
    closedir(d);
    for (const std::string& t : tracks)
        recover_staging(std::string(home) + t + kStagingSuffix, std::string(home) + t + "/", t.c_str());
}

// ---- POV-Ray export ----

namespace {

// The identifier of a file name: from after the last "/" to the last ".",
// "_" before a leading digit, every other character than a letter or digit
// as "_".
std::string identifier_of(const char* name) {
    if (name[0] == '@') name++;
    const char* start = strrchr(name, '/');
    start = start ? start + 1 : name;
    const char* end = strrchr(start, '.');
    if (!end) end = start + strlen(start);
    std::string out;
    if (start < end && *start >= '0' && *start <= '9') out += '_';
    for (const char* c = start; c < end; c++)
        out += ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) ? *c : '_';
    if (out.empty()) out = "_";
    return out;
}

// One identifier per file name, distinct for names that differ only in
// punctuation ("tree-2" and "tree_2"), and none of the scene's own names.
struct Identifiers {
    std::map<std::string, std::string> by_name;
    std::set<std::string> used{"statues", "billboards", "ground"};
    const std::string& of(const char* name) {
        auto it = by_name.find(name);
        if (it != by_name.end()) return it->second;
        const std::string base = identifier_of(name);
        std::string id = base;
        for (int k = 2; used.count(id); k++) id = base + "_" + std::to_string(k);
        used.insert(id);
        return by_name[name] = id;
    }
};

void write_statues(DataStream* s, const std::string& folder, Identifiers* ids) {
    const GrowArray<Statue>& statues = g_track.objects.statues;
    std::set<std::string> declared;
    for (const Statue& st : statues) {
        const char* name = st.model ? st.model_name : nullptr;
        if (!name || declared.count(name)) continue;
        declared.insert(name);
        dfile_printf(s, "#declare %s = ", ids->of(name).c_str());
        model_export_pov(st.model, s);
    }
    dfile_puts(s, "#declare statues = union {\n");
    for (const Statue& st : statues) {
        const char* name = st.model ? st.model_name : nullptr;
        if (!name) continue;
        dfile_printf(s, "\tobject {\n\t\t%s\n", ids->of(name).c_str());
        const char* texture = st.texture_name;
        if (texture) {
            const char* plain = texture[0] == '@' ? texture + 1 : texture;
            const size_t n = strlen(texture);
            const char* type = n >= 5 && strcmp(texture + n - 4, ".ppm") == 0 ? "ppm" : "png";
            // Only a picture that lies beside the scene can be found by it.
            if (exists(folder + plain))
                dfile_printf(s, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n", type,
                             plain);
        }
        const float* m = st.orientation;
        dfile_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7], m[2],
                     m[5], m[8]);
        dfile_printf(s, "\t\ttranslate <%f,%f,%f>\n\t}\n", st.x, st.y, st.z);
    }
    dfile_puts(s, "}\n");
}

}  // namespace

void pov_write_identifier(DataStream* stream, const char* name) { dfile_puts(stream, identifier_of(name).c_str()); }

int pov_export() {
    const char* home = vfs_home_folder();
    std::string data_folder;
    if (!home || !g_track.name || !g_terrain->heights || !track_writable_folder("track.pov", &data_folder)) return 0;
    const std::string folder = std::string(home) + g_track.name + "/";
    vfs_make_folders(folder.c_str());
    // The scene names the ground files' "terrain.png", which only the save
    // writes: an export leaves every track file as it was.
    DataStream* s = dfile_open_new((data_folder + "/track.pov").c_str(), "wb");
    if (!s) {
        msg_print("Can't open 'track.pov'");
        return 0;
    }
    Identifiers ids;
    if (g_track.objects.statues.count > 0) write_statues(s, folder, &ids);
    dfile_puts(s, "#declare billboards = union {\n");
    for (const Billboard& b : g_track.objects.billboards) {
        const char* texture = b.texture_name;
        if (!texture || !*texture) continue;
        dfile_printf(s, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", ids.of(texture).c_str(), b.x, b.y, b.z);
    }
    dfile_puts(s, "}\n");
    const Terrain* t = g_terrain;
    dfile_printf(s,
                 "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
                 "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                 t->extent, t->max_height - t->min_height, t->extent, t->min_height);
    if (!dfile_close(s)) {
        msg_print("Error writing 'track.pov'");
        return 0;
    }
    return 1;
}
