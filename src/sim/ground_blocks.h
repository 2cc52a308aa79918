// The ground's low-detail shading blocks and the streaming of the ground's
// drawing state. The shading grid is cut into blocks of 448 x 448 cells, each
// an RGB texture with a 32-texel margin and its mip levels, which the ground
// texture compositing multiplies over the tiles; a dirty bit per block marks
// it for re-upload, one block per frame, and each upload passes the change on
// to the coarse and near ground textures. The same place builds the whole
// drawing state of a loaded ground (metric, blocks, framebuffer object, the
// checkerboards that stand in the texture windows, the decal grid) and
// releases it.
//
// The simulation issues no GL: every texture, the framebuffer object, the
// level-of-detail metric and the decal grid come through GroundHooks, which
// the renderer fills at start-up. Empty hooks make nothing (texture 0, no
// framebuffer object, no metric), so a track loads with no window.
#pragma once

struct Terrain;

// Detail options of the ground, copied in by start-up.
struct GroundOptions {
    float detail = 0.125f / 50;   // ground_detail: split distance per foot of height error
    int texture_size = 128;       // ground_texture_size: texels of a ground texture
    int texture_min_level = 0;    // ground_texture_min_level: finest near level rendered
};
extern GroundOptions ground_options;

enum { GROUND_TEXTURE_BLOCK = 0, GROUND_TEXTURE_COPIED = 1, GROUND_TEXTURE_FBO = 2 };

struct GroundHooks {
    void* context;
    // Advances the level-of-detail metric; budget < 0: no limit. 1 when it is
    // complete and current.
    int (*lod_error_step)(void* context, Terrain* terrain, int budget);
    // An RGB texture from a mip chain of w x h texels (level 0 first): a
    // shading block (GROUND_TEXTURE_BLOCK) or a ground texture of the
    // windows, whose filters follow the framebuffer object and the ground
    // mipmap setting. 0 on failure.
    unsigned (*texture_create)(void* context, const unsigned char* chain, int w, int h, int kind);
    // Replaces every level of a shading block's texture from the chain.
    void (*texture_replace)(void* context, unsigned texture, const unsigned char* chain, int w, int h);
    // Deletes a texture made by texture_create from a chain of w x h texels.
    void (*texture_delete)(void* context, unsigned texture, int w, int h);
    // A framebuffer object when they are enabled, else 0.
    unsigned (*fbo_create)(void* context);
    void (*fbo_delete)(void* context, unsigned fbo);
    // Empties the decal grid and files every decal of the terrain in it.
    void (*decal_grid_rebuild)(void* context, Terrain* terrain);
};
extern GroundHooks ground_hooks;

// B: blocks per side for size exponent n (0 below n = 5).
int terrain_block_count(int size_exp);
// Texture edge of the blocks of column (or row) b: the smallest power of two
// not below the cells left plus the margin, at most 512.
int terrain_block_edge(const Terrain* t, int b);
// Fills w x h RGB texels of block (bx, bz) from the shading.
void terrain_fill_block(const Terrain* t, int bx, int bz, unsigned char* out);

// Marks the blocks over the cell rectangle (bounds clamped to the blocks).
void terrain_set_blocks_dirty(Terrain* t, int column0, int row0, int column1, int row1);
// Re-uploads up to count dirty blocks (0: all); the number uploaded.
int terrain_upload_dirty_blocks(Terrain* t, int count);
// The S x S checkerboard (S = ground_texture_size) of cells m texels wide at
// brightness v, with its mip chain after it (out has room for the chain).
void terrain_checker_image(int size, int cell, int brightness, unsigned char* out);

// Per frame: the metric with a budget of 1000, then one block upload.
void terrain_stream_step(Terrain* t);
// After a load or an edit: the whole metric, one block upload, and the near
// windows forgotten so that they are rendered again.
void terrain_stream_full(Terrain* t);

// floor(eye / spacing), held within +-2^28 so that far eyes stay integers.
int terrain_camera_cell(float eye, float spacing);
// Origin of a 4-node window of level-k squares (2^k tiles each) for a camera
// cell coordinate, clamped to the terrain; -1 when 4 squares do not fit.
int terrain_window_origin(int size_exp, int level, int camera_cell);
// Origin of the level-k near window, in level-k textures (2^k tiles), for a
// camera cell coordinate: clamped to the terrain, TERRAIN_NO_CAMERA_CELL for
// that cell. -1 when the terrain is too small for a 4-texture window.
int terrain_near_origin(const Terrain* t, int level, int camera_cell);
// 1 when level k has a window on this terrain (2^(n - k) >= 4 textures).
int terrain_near_level_fits(const Terrain* t, int level);
// The cell rectangle [x0, x1] x [z0, z1] (inclusive) flags the coarse
// textures and the near slots over it: coarse dirty bits, and the frame
// counter as the stamp of every slot whose stamp is 0.
void terrain_mark_ground_changed(Terrain* t, int x0, int z0, int x1, int z1);

// Allocation of the drawing state's buffers (terrain_create) and the build
// of its GL objects once the ground files are read; the release of both.
void terrain_alloc_drawing(Terrain* t);
void terrain_build_drawing(Terrain* t);
void terrain_free_drawing(Terrain* t);
