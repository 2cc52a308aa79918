// Models: ".vk" files of one or more mesh blocks, each with its own
// material and optionally skinned (one weight per bone and vertex). A model
// is its first Mesh; the blocks of a file are chained in file order, and
// lower-detail variants ("_lod" and a digit before the name's last ".") hang
// off the base model. The cache keeps one copy per name and forgets those
// not asked for since the last track change. The drawn positions, normals,
// tangents and (reflective blocks) texture coordinates are shared scratch:
// every draw skins right before it draws. Main thread only.
//
// The callers set the modelview (object to eye) before drawing; the eye, the
// object position and its rotation (3 x 3, row by row, object to world) go
// in for the level of detail and the reflections. Skinning inputs, per bone:
// a pivot (3 floats), a position (3 floats) and a matrix (9 floats).
#pragma once
#include <string>

#include "files/growarray.h"

struct DataStream;

struct Mesh {
    const char* name;  // the model's file name (behind the block)
    Mesh* next;        // the next block of the file
    int generation;    // first block: the cache generation of the last request
    int has_reflective;  // this block is; on the first block: any block is
    unsigned display_list;
    int vertex_count, triangle_count;
    int bones_per_vertex;  // B: weights per vertex, 0 = not skinned
    float specular[4];  // alpha: 1 lit, the reflection strength when reflective
    float shininess;    // -1: a reflective block
    float* positions;   // V x 3, then the rest pose when skinned
    float* normals;     // as positions
    float* tangents;    // as positions
    float* texcoords;   // V x 2, v already flipped
    float* weights;     // V x B, or null
    unsigned* triangles;  // T x 3, each below V
    int lod_index;      // first block: the digit of a "_lod" variant
    Mesh* next_lod;     // first block: the next lower-detail model
};

// Bounds a file's counts must keep.
enum { MODEL_MAX_VERTICES = 1 << 20, MODEL_MAX_TRIANGLES = 1 << 21, MODEL_MAX_BONES = 64 };

extern GrowArray<Mesh*> model_cache;
extern int model_generation;

Mesh* model_get(const char* name);
// One file into a new chain of blocks with their display lists (no cache).
Mesh* model_load(const char* name);
// The file's blocks with their tangents, no GL: null when it cannot be read.
Mesh* model_read_file(const char* name);
// Frees the chain of blocks, their display lists and the LOD variants.
void model_free(Mesh* model);
void model_purge_unused();

void model_draw_lit(Mesh* model, const float eye[3], const float position[3], const float rotation[9],
                    const float* pivots, const float* bone_positions, const float* bone_matrices, int bone_count);
void model_draw_plain(Mesh* model, const float eye[3], const float position[3], const float rotation[9]);
void model_draw_reflective(Mesh* model, const float eye[3], const float position[3], const float rotation[9],
                           const float* pivots, const float* bone_positions, const float* bone_matrices,
                           int bone_count);
void model_draw_reflective_plain(Mesh* model, const float eye[3], const float position[3], const float rotation[9]);
int model_has_reflective(const Mesh* model);
const char* model_name(const Mesh* model);
void model_draw_wireframe(const Mesh* model);
// The first block as a POV-Ray "mesh2" object.
void model_export_pov(const Mesh* model, DataStream* out);

// The geometry apart from GL.
void model_compute_tangents(Mesh* block);
// Poses the block from its rest copy when the bone count is its B.
void model_skin(Mesh* block, const float* pivots, const float* bone_positions, const float* bone_matrices,
                int bone_count);
// The variant drawn at the eye's distance (render_options' scale and bias).
Mesh* model_choose_lod(Mesh* model, const float eye[3], const float position[3]);
// Texture coordinates of the polar environment map for a reflective block
// drawn without shader programs.
void model_reflect_texcoords(Mesh* block, const float eye[3], const float position[3], const float rotation[9]);
// The name of LOD variant n: "_lod" and the digit before the last "."; empty
// when the name has no ".".
std::string model_lod_name(const char* name, int n);
