// Reading ".vk" files, the model cache and the POV-Ray export.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "render/cache_lookup.h"
#include "render/model.h"
#include "render/render_state.h"

// Owns the models it lists: model_get loads and adds them, model_purge_unused frees them, and
// callers only borrow the pointers. Entries are first blocks; LOD variants hang off their base
// model and get no entry of their own through it.
GrowArray<Mesh*> model_cache;
// Models stamped while this is 0 are spared by the purge until a later request stamps them anew.
int model_generation = 0;

namespace {

constexpr int LOD_DIGITS = 10;

// A block as read, before it is packed into one allocation.
struct BlockData {
    // These defaults are the material of a file without a header, as read_headerless sets neither
    // shininess, specular nor bones.
    float shininess = 32.0f;
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int bones = 0;
    std::vector<float> positions, normals, texcoords, weights;
    std::vector<unsigned> triangles;
};

// Weights of a vertex that sum to 1; all 0 become 1/B each.
void normalise_weights(float* w, int bones) {
    float sum = 0.0f;
    for (int i = 0; i < bones; i++) sum += w[i];
    // Weights 2, 1, 1 become 0.5, 0.25, 0.25. A sum of 0 cannot be divided by, so four such
    // weights become 0.25 each.
    for (int i = 0; i < bones; i++) w[i] = sum != 0.0f ? w[i] / sum : 1.0f / float(bones);
}

// The arrays grow as numbers arrive: a count in a short file costs nothing.
int read_vertices(DataStream* s, int count, BlockData* b) {
    for (int i = 0; i < count; i++) {
        float v[8];
        if (dfile_scanf(s, "%f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
            return 0;
        b->positions.insert(b->positions.end(), v, v + 3);
        b->normals.insert(b->normals.end(), v + 3, v + 6);
        b->texcoords.push_back(v[6]);
        // The file's v runs the other way: 0.25 is stored as 0.75.
        b->texcoords.push_back(1.0f - v[7]);
        // Large enough because read_versioned refuses bone counts above MODEL_MAX_BONES; another
        // caller has to keep that bound.
        float w[MODEL_MAX_BONES];
        for (int k = 0; k < b->bones; k++)
            if (dfile_scanf(s, "%f", &w[k]) != 1) return 0;
        if (b->bones) normalise_weights(w, b->bones);
        b->weights.insert(b->weights.end(), w, w + b->bones);
    }
    return 1;
}

// Indices are checked against the vertex count: a block that names a vertex
// it does not have is damaged.
int read_triangles(DataStream* s, int count, int vertices, BlockData* b) {
    for (long i = 0; i < 3L * count; i++) {
        // Read wider than the stored type, so that negative and oversized numbers fail the range
        // test instead of wrapping into a valid index. With 4 vertices, 0 to 3 pass.
        long long index = -1;
        if (dfile_scanf(s, "%lld", &index) != 1 || index < 0 || index >= vertices) return 0;
        b->triangles.push_back(unsigned(index));
    }
    return 1;
}

// Zero counts are allowed. The upper bounds also keep the index count 3 * T within an int: at most
// 3 * 2097152 = 6291456.
int counts_ok(int vertices, int triangles) {
    return vertices >= 0 && vertices <= MODEL_MAX_VERTICES && triangles >= 0 && triangles <= MODEL_MAX_TRIANGLES;
}

int read_block(DataStream* s, int bones, BlockData* b) {
    float S = 0, A = 0, r = 0, g = 0, bl = 0;
    int V = -1, T = -1;
    if (dfile_scanf(s, "%f %f %f %f %f %d %d", &S, &A, &r, &g, &bl, &V, &T) != 7 || !counts_ok(V, T)) return 0;
    b->shininess = S;
    b->specular[0] = r, b->specular[1] = g, b->specular[2] = bl;
    // A counts only for reflective blocks: S = -1 with A = 0.4 stores 0.4, while S = 20 with A =
    // 0.4 stores 1.
    b->specular[3] = S < 0.0f ? A : 1.0f;
    b->bones = bones;
    return read_vertices(s, V, b) && read_triangles(s, T, V, b);
}

int read_headerless(DataStream* s, BlockData* b) {
    int V = -1, T = -1;
    if (dfile_scanf(s, "%d %d", &V, &T) != 2 || !counts_ok(V, T)) return 0;
    return read_vertices(s, V, b) && read_triangles(s, T, V, b);
}

// One allocation: the header, the arrays, then the name.
Mesh* pack_block(const BlockData& b, const char* name) {
    const size_t V = b.positions.size() / 3, T = b.triangles.size() / 3, B = size_t(b.bones);
    // Skinned blocks get each vector array twice: the first half is what is drawn, the second
    // keeps the rest pose that model_skin starts from.
    const size_t copies = B > 0 ? 2 : 1;
    // Three vector arrays, the texcoords and the weights. For V = 100 and B = 2 that is 1800 + 200
    // + 200 = 2200 floats; for B = 0 it is 900 + 200 = 1100. The take calls below must add up to
    // this sum, or the triangles and name run past the block.
    const size_t floats = 3 * V * copies * 3 + 2 * V + V * B;
    const size_t name_bytes = strlen(name) + 1;
    const size_t bytes = sizeof(Mesh) + floats * sizeof(float) + 3 * T * sizeof(unsigned) + name_bytes;
    char* block = static_cast<char*>(util_xmalloc(bytes));
    Mesh* m = reinterpret_cast<Mesh*>(block);
    *m = Mesh{};
    float* f = reinterpret_cast<float*>(block + sizeof(Mesh));
    auto take = [&f](size_t n) { float* p = f; f += n; return p; };
    m->positions = take(3 * V * copies);
    m->normals = take(3 * V * copies);
    m->tangents = take(3 * V * copies);
    m->texcoords = take(2 * V);
    m->weights = B ? take(V * B) : nullptr;
    m->triangles = reinterpret_cast<unsigned*>(f);
    char* stored = reinterpret_cast<char*>(m->triangles + 3 * T);
    memcpy(stored, name, name_bytes);
    m->name = stored;
    m->vertex_count = int(V);
    m->triangle_count = int(T);
    m->bones_per_vertex = b.bones;
    memcpy(m->specular, b.specular, sizeof m->specular);
    m->shininess = b.shininess;
    m->has_reflective = b.shininess < 0.0f;
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (V) {
        memcpy(m->positions, b.positions.data(), 3 * V * sizeof(float));
        memcpy(m->normals, b.normals.data(), 3 * V * sizeof(float));
        memcpy(m->texcoords, b.texcoords.data(), 2 * V * sizeof(float));
    }
    if (B && V) {
        memcpy(m->positions + 3 * V, m->positions, 3 * V * sizeof(float));
        memcpy(m->normals + 3 * V, m->normals, 3 * V * sizeof(float));
        memcpy(m->weights, b.weights.data(), V * B * sizeof(float));
    }
    if (T) memcpy(m->triangles, b.triangles.data(), 3 * T * sizeof(unsigned));
    // Comes after the copies because it works on the filled arrays; nothing above writes the
    // tangents.
    model_compute_tangents(m);
    return m;
}

// "VK" and a version: the blocks until one cannot be read.
Mesh* read_versioned(DataStream* s, const char* name) {
    int version = 0, bones = 0;
    char unused[1024];
    if (dfile_scanf(s, "%d", &version) != 1) return nullptr;
    if (version == 2) {
        // The bone count holds for all blocks of the file. The word after it is read just to step
        // over it, cut to 1023 characters to leave room for the terminator.
        if (dfile_scanf(s, "%d %1023s", &bones, unused) != 2 || bones < 0 || bones > MODEL_MAX_BONES) return nullptr;
    } else if (version != 1) {
        return nullptr;
    }
    Mesh* first = nullptr;
    Mesh** tail = &first;
    for (;;) {
        BlockData b;
        // The end of the file and a damaged block look the same here: the blocks read so far are
        // kept, and the result is null if there are none.
        if (!read_block(s, bones, &b)) break;
        *tail = pack_block(b, name);
        // Gathers the flags of the whole chain in the first block, where model_has_reflective
        // looks. tail moves on only afterwards, since it still points at the new block here.
        first->has_reflective |= (*tail)->has_reflective;
        tail = &(*tail)->next;
    }
    return first;
}

void write_vectors(DataStream* out, const char* title, const float* v, int count, int size) {
    dfile_printf(out, "\t%s {\n\t\t%d\n", title, count);
    for (int i = 0; i < count; i++) {
        const char* comma = i + 1 < count ? "," : "";
        const float* p = v + size_t(i) * size_t(size);
        if (size == 3) dfile_printf(out, "\t\t<%f,%f,%f>%s\n", p[0], p[1], p[2], comma);
        else dfile_printf(out, "\t\t<%f,%f>%s\n", p[0], p[1], comma);
    }
    dfile_puts(out, "\t}\n");
}

// Chains the variants in ascending digit order and skips gaps: with only digits 1 and 3 present
// the chain is base, 1, 3. They come from model_load and not model_get, so the base model alone
// owns them and model_free releases them with it.
void load_lod_variants(Mesh* model, const char* name) {
    Mesh* last = model;
    for (int n = 0; n < LOD_DIGITS; n++) {
        const std::string variant = model_lod_name(name, n);
        if (variant.empty()) return;
        Mesh* v = model_load(variant.c_str());
        if (!v) continue;
        v->lod_index = n;
        last->next_lod = v;
        last = v;
    }
}

}  // namespace

std::string model_lod_name(const char* name, int n) {
    const char* dot = strrchr(name, '.');
    if (!dot) return std::string();
    // "rock.vk" with n = 2 gives "rock_lod2.vk". n must be 0 to 9 to yield a digit.
    return std::string(name, size_t(dot - name)) + "_lod" + char('0' + n) + dot;
}

Mesh* model_read_file(const char* name) {
    DataStream* s = dfile_open_new(name, "rb");
    if (!s) return nullptr;
    Mesh* m = nullptr;
    const int c0 = dfile_getc(s), c1 = c0 == 'V' ? dfile_getc(s) : -1;
    if (c0 == 'V' && c1 == 'K') {
        m = read_versioned(s, name);
    } else {
        // The older form has no header: read it again from the start.
        dfile_close(s);
        // The test above has used up one or two characters, which here belong to the vertex count:
        // "12 20" would otherwise be read as "2 20".
        s = dfile_open_new(name, "rb");
        BlockData b;
        if (s && read_headerless(s, &b)) m = pack_block(b, name);
    }
    if (s) dfile_close(s);
    return m;
}

Mesh* model_get(const char* name) {
    if (!name) return nullptr;
    if (!model_cache.data && !grow_array_init(&model_cache)) return nullptr;
    if (Mesh* m = cache_lookup(model_cache, name)) {
        // Renewing the stamp on a hit is what keeps the model through the next purge. A failed
        // load leaves no entry, so the next request tries the file again.
        m->generation = model_generation;
        return m;
    }
    Mesh* m = model_load(name);
    if (!m) return nullptr;
    m->generation = model_generation;
    load_lod_variants(m, name);
    // A model the cache cannot take is not handed out: it would never be freed.
    if (grow_array_push(&model_cache, m) < 0) {
        msg_printf("Warning: no room to cache model %.900s", name);
        model_free(m);
        return nullptr;
    }
    return m;
}

void model_purge_unused() {
    // Backwards, because a removal shifts the later entries down; going forwards would skip the
    // one that moves into slot i.
    for (int i = model_cache.count - 1; i >= 0; i--) {
        Mesh* m = model_cache[i];
        if (m->generation == 0 || m->generation == model_generation) continue;
        // The name lies inside the model's own allocation, so it is printed before the free.
        if (render_options.debug_level >= 1) msg_printf("deleting model %.900s", m->name);
        model_free(m);
        memmove(&model_cache[i], &model_cache[i + 1], sizeof(Mesh*) * size_t(model_cache.count - i - 1));
        model_cache.count--;
    }
}

int model_has_reflective(const Mesh* model) { return model ? model->has_reflective : 0; }

const char* model_name(const Mesh* model) { return model ? model->name : nullptr; }

// Writes the arrays as they stand, so a skinned block comes out in its last pose and the texcoords
// with v flipped. Each list is preceded by its count, and the last entry has no comma.
void model_export_pov(const Mesh* m, DataStream* out) {
    dfile_puts(out, "mesh2 {\n");
    write_vectors(out, "vertex_vectors", m->positions, m->vertex_count, 3);
    write_vectors(out, "normal_vectors", m->normals, m->vertex_count, 3);
    write_vectors(out, "uv_vectors", m->texcoords, m->vertex_count, 2);
    dfile_printf(out, "\tface_indices {\n\t\t%d\n", m->triangle_count);
    for (int i = 0; i < m->triangle_count; i++) {
        const unsigned* t = m->triangles + size_t(i) * 3;
        dfile_printf(out, "\t\t<%d,%d,%d>%s\n", int(t[0]), int(t[1]), int(t[2]), i + 1 < m->triangle_count ? "," : "");
    }
    dfile_puts(out, "\t}\n}\n");
}
