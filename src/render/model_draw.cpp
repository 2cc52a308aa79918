// Drawing models: display lists, vertex arrays and immediate mode, the lit
// pass and the reflection pass, and the editor's outline.
#include <GL/gl.h>

#include <cstdlib>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/render_state.h"

namespace {

// Floor for the specular exponent of lit blocks. With an exponent of 0 the highlight term is 1
// over the whole lit face, so a block with shininess 0 goes to GL as 0.125, while 32 passes
// unchanged.
constexpr float SMALLEST_SHININESS = 0.125f;

// The block itself (the first block's flag speaks for the whole file).
bool reflective(const Mesh* m) { return m->shininess < 0.0f; }

// Tangents reach the shader programs as texture coordinate set 1.
bool tangents_wanted() { return gl_caps.has_fragment_shader && gl_caps.texture_units >= 2; }

// Runs for drawing and also inside compile_display_list. Client state and pointers are not
// recorded in a list; glDrawElements reads the arrays on the spot, so the list holds its own copy
// of the vertices.
void draw_arrays(const Mesh* m) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m->positions);
    glTexCoordPointer(2, GL_FLOAT, 0, m->texcoords);
    glNormalPointer(GL_FLOAT, 0, m->normals);
    const bool tangents = tangents_wanted();
    if (tangents) {
        // The client unit decides which coordinate set the next enable and pointer apply to, so
        // the tangents land in set 1 and the texcoords pointer stays with set 0.
        gl_ext.ClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, m->tangents);
    }
    glDrawElements(GL_TRIANGLES, 3 * m->triangle_count, GL_UNSIGNED_INT, m->triangles);
    if (tangents) {
        // Must come while unit 1 is still the client unit. Left enabled, the array would make
        // later draws read this model's tangents, even after model_free.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_ext.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    if (gl_caps.has_multitexture) {
        // Unlike the client calls this one is recorded, so calling a list compiled here also
        // leaves unit 0 active.
        gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
        gl_ext.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

void draw_immediate(const Mesh* m) {
    const bool tangents = tangents_wanted();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * m->triangle_count; i++) {
        const unsigned v = m->triangles[i];
        if (tangents) gl_ext.MultiTexCoord3fvARB(GL_TEXTURE1_ARB, m->tangents + 3 * v);
        glNormal3fv(m->normals + 3 * v);
        glTexCoord2fv(m->texcoords + 2 * v);
        // glVertex emits the vertex with the attributes current at that moment, so it comes last.
        glVertex3fv(m->positions + 3 * v);
    }
    glEnd();
}

void count_and_draw(const Mesh* m) {
    render_stats.model_vertices += m->vertex_count;
    render_stats.model_polygons += m->triangle_count;
    if (m->display_list) glCallList(m->display_list);
    else if (render_options.no_vertex_arrays) draw_immediate(m);
    else draw_arrays(m);
}

// Static blocks are compiled once; skinned ones, and reflective ones
// without shader programs, change every frame.
void compile_display_list(Mesh* m) {
    if (m->bones_per_vertex > 0 || (reflective(m) && !gl_caps.has_fragment_shader)) return;
    m->display_list = glGenLists(1);
    // Without a list name the field stays 0 and count_and_draw falls back to the arrays or
    // immediate mode.
    if (!m->display_list) return;
    glNewList(m->display_list, GL_COMPILE);
    draw_arrays(m);
    glEndList();
}

}  // namespace

Mesh* model_load(const char* name) {
    Mesh* first = model_read_file(name);
    if (!first) return nullptr;
    for (Mesh* m = first; m; m = m->next) compile_display_list(m);
    return first;
}

void model_free(Mesh* model) {
    while (model) {
        // The variant link sits in the first block, so it is read before the inner loop frees that
        // block. One free per block covers its arrays and name too, as pack_block puts them in the
        // same allocation.
        Mesh* lod = model->next_lod;
        for (Mesh* m = model; m;) {
            Mesh* next = m->next;
            if (m->display_list) glDeleteLists(m->display_list, 1);
            free(m);
            m = next;
        }
        model = lod;
    }
}

void model_draw_lit(Mesh* model, const float eye[3], const float position[3], const float rotation[9],
                    const float* pivots, const float* bone_positions, const float* bone_matrices, int bone_count) {
    (void)rotation;
    for (Mesh* m = model_choose_lod(model, eye, position); m && !reflective(m); m = m->next) {
        glMaterialfv(GL_FRONT, GL_SPECULAR, m->specular);
        glMaterialf(GL_FRONT, GL_SHININESS, m->shininess > SMALLEST_SHININESS ? m->shininess : SMALLEST_SHININESS);
        // model_draw_plain passes null arrays with a count of 0, so the count is tested before
        // they are handed on.
        if (bone_count > 0) model_skin(m, pivots, bone_positions, bone_matrices, bone_count);
        count_and_draw(m);
    }
}

void model_draw_plain(Mesh* model, const float eye[3], const float position[3], const float rotation[9]) {
    model_draw_lit(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_reflective(Mesh* model, const float eye[3], const float position[3], const float rotation[9],
                           const float* pivots, const float* bone_positions, const float* bone_matrices,
                           int bone_count) {
    for (Mesh* m = model_choose_lod(model, eye, position); m; m = m->next) {
        if (!reflective(m)) continue;
        if (!gl_caps.has_fragment_shader) model_reflect_texcoords(m, eye, position, rotation);
        const float A = m->specular[3];
        // The strength scales the colour and not the alpha: A = 0.5 with specular 0.8, 0.4, 0.2
        // gives 0.4, 0.2, 0.1 and alpha 1.
        glColor4f(A * m->specular[0], A * m->specular[1], A * m->specular[2], 1.0f);
        if (bone_count > 0) model_skin(m, pivots, bone_positions, bone_matrices, bone_count);
        count_and_draw(m);
    }
}

void model_draw_reflective_plain(Mesh* model, const float eye[3], const float position[3], const float rotation[9]) {
    model_draw_reflective(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_wireframe(const Mesh* m) {
    // One line loop per triangle, from the given block alone and in the pose its positions hold
    // now; an edge shared by two triangles is drawn twice.
    for (int i = 0; i < m->triangle_count; i++) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; k++) glVertex3fv(m->positions + 3 * m->triangles[3 * i + k]);
        glEnd();
    }
}
