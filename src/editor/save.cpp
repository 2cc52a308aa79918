// The editor's save and the POV-Ray scene export. The save writes every
// track file into a staging folder beside the track's home folder first and
// moves them in only when all were written; a move that fails puts back every
// file already moved, so the track folder holds either the whole new save or
// the whole old one.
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
#include "render/model.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

const char* const kSavedFiles[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "decals", "statues"};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The staging folder emptied of what a save left behind, or removed.
void clear_staging(const std::string& staging) {
    for (const char* f : kSavedFiles) {
        unlink((staging + "/" + f).c_str());
        unlink((staging + "/" + f + ".old").c_str());
    }
    rmdir(staging.c_str());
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
            for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
                const std::string d = target + m->file, o = staging + "/" + m->file + ".old";
                if (m->had_old) rename(o.c_str(), d.c_str());
                else unlink(d.c_str());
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
    const std::string staging = std::string(home) + g_track.name + ".saving";
    clear_staging(staging);
    vfs_make_folders(target.c_str());
    vfs_make_folders((staging + "/").c_str());
    int ok = write_staged(staging) && move_into_place(staging, target);
    clear_staging(staging);
    return ok;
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
