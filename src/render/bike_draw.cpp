// Drawing one bike and rider: the lit pass of the parts, the skinned body,
// the head and the plates, then the additive reflection pass, and the
// followed line when debugging.
#include "render/bike_draw.h"

#include <GL/gl.h>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

// What one frame of drawing shares between the passes.
struct BikeDraw {
    Bike* bike;
    int kind;
    // True in a first-person kind while crash_timer is zero; parts() then leaves out the lower
    // fork, swingarm and wheels, so a crash brings them back into view.
    bool fp;
    const float* eye;
    // Taken once per call and used for the limbs, the skinned body and the head in both passes, so
    // they agree on how far the rider leans.
    BodyFrame torso;
    RiderPose pose;
    Mesh* body;  // the rider body model drawn, or null
    bool reflect;

    // A missing model, or one with nothing reflective in the reflection pass, returns before the
    // matrix is pushed, which keeps pushes and pops paired.
    void part(Mesh* model, int body_index) {
        if (!model || (reflect && !model_has_reflective(model))) return;
        float position[3], rotation[9];
        draw_push_body_transform(bike->bodies[body_index], position, rotation);
        if (reflect) model_draw_reflective_plain(model, eye, position, rotation);
        else model_draw_plain(model, eye, position, rotation);
        glPopMatrix();
    }
    // No matrix is pushed here: the torso frame and the bone arrays go to the model call instead.
    // The pose must have been filled by draw_bike_and_rider first.
    void skinned(Mesh* model) {
        if (!model || (reflect && !model_has_reflective(model))) return;
        const float* pivots = &bike->model.skin_points[0][0];
        if (reflect)
            model_draw_reflective(model, eye, torso.position, torso.rotation, pivots, &pose.positions[0][0],
                                  &pose.matrices[0][0], RIDER_BONES);
        else
            model_draw_lit(model, eye, torso.position, torso.rotation, pivots, &pose.positions[0][0],
                           &pose.matrices[0][0], RIDER_BONES);
    }
    void head() {
        Mesh* model = bike->head_model;
        if (!model || (reflect && !model_has_reflective(model))) return;
        float neck[3], R[9];
        rider_head_pose_from(bike, torso, neck, R);
        // OpenGL reads the array column by column, so the row-by-row R is transposed here: R[0],
        // R[3], R[6] form the first column. The last column holds no offset because glTranslatef
        // has already moved to the neck.
        const GLfloat m[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(neck[0], neck[1], neck[2]);
        glMultMatrixf(m);
        if (reflect) model_draw_reflective_plain(model, eye, neck, R);
        else model_draw_plain(model, eye, neck, R);
        glPopMatrix();
    }
    // Before each part: its maps in the lit pass, its normal map in the
    // reflection pass.
    void bind(unsigned texture, unsigned normal, unsigned specular) {
        if (reflect) draw_bind_reflection_textures(normal);
        else draw_bind_part_textures(texture, normal, specular);
    }

    // Both passes draw the same parts in the same order.
    void parts() {
        Bike* b = bike;
        bind(b->bike_texture, b->bike_normal_map, b->bike_specular_map);
        part(b->frame_model, BIKE_BODY_FRAME);
        part(b->fork_upper_model, BIKE_BODY_FORK_UPPER);
        if (!fp) {
            part(b->fork_lower_model, BIKE_BODY_FORK_LOWER);
            part(b->swingarm_model, BIKE_BODY_SWINGARM);
            bind(b->wheels_texture, b->wheels_normal_map, b->wheels_specular_map);
            part(b->front_wheel_model, BIKE_BODY_FRONT_WHEEL);
            part(b->rear_wheel_model, BIKE_BODY_REAR_WHEEL);
        }
        // Null when the rider is hidden or has no body model, in which case the pose was left
        // zeroed.
        if (body) {
            bind(b->rider_texture, b->rider_normal_map, b->rider_specular_map);
            skinned(body);
        }
        if (kind == BIKE_DRAW_NORMAL && b->head_model) {
            bind(b->head_texture, b->head_normal_map, b->head_specular_map);
            head();
        }
        // With no normal or specular map the plates get the plain lit shader, or the plain
        // environment one in the reflection pass.
        bind(b->plate_texture, 0, 0);
        part(b->front_plate_model, BIKE_BODY_FORK_UPPER);
        part(b->side_plates_model, BIKE_BODY_FRAME);
        // The plate is skinned with the body's bones, which are posed only if rider_body_model
        // exists; without that test it could be drawn with all-zero matrices.
        if (kind == BIKE_DRAW_NORMAL && b->rider_body_model) skinned(b->rider_plate_model);
    }
};

void lit_pass(BikeDraw& d) {
    glEnable(GL_LIGHTING);
    // The alpha feeds the blend function below, so a render_model_alpha of 0.25 mixes a quarter of
    // the bike with three quarters of what lies behind it, where the texture is opaque.
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, render_model_alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    d.reflect = false;
    d.parts();
}

// Adds the reflections to the colours the lit pass left. It relies on that pass having enabled
// blending, since it sets just the blend function.
void reflection_pass(BikeDraw& d) {
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    // The reflection binding touches unit 1 alone, so the specular unit is emptied here once for
    // the whole pass.
    if (gl_caps.has_fragment_shader) gl_bind_texture_unit(GL_TEXTURE2_ARB, 0);
    // Bound once, because bind() leaves the base texture alone in this pass.
    tex_bind(g_track.lighting.sky_env);
    d.reflect = true;
    d.parts();
}

void draw_followed_line(const Bike* bike) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0.5f, 0.5f, 1};
    glBegin(GL_QUADS);
    // The point with this index is drawn white and with its squares twice as far apart (0.25
    // against 0.125); the others are grey, or blue where the speed is negative.
    const int current = bike->robot_state[1];
    for (int i = 0; i < bike->followed_line.count; i++) {
        const TrailPoint& t = bike->followed_line[i];
        const float p[3] = {t.x, t.y, t.z};
        if (i == current) draw_line_point(p, white, 0.25f);
        else draw_line_point(p, t.speed >= 0.0f ? grey : blue, 0.125f);
    }
    glEnd();
}

// The vertex order decides which way the square faces: with up it runs counter-clockwise seen from
// above, otherwise counter-clockwise seen from below, so a pair of calls covers both sides under
// back-face culling.
void square(const float p[3], float half, float dy, bool up) {
    const float y = p[1] + dy;
    const float x0 = p[0] - half, x1 = p[0] + half, z0 = p[2] - half, z1 = p[2] + half;
    if (up) glVertex3f(x0, y, z0), glVertex3f(x0, y, z1), glVertex3f(x1, y, z1), glVertex3f(x1, y, z0);
    else glVertex3f(x0, y, z0), glVertex3f(x1, y, z0), glVertex3f(x1, y, z1), glVertex3f(x0, y, z1);
}

}  // namespace

void draw_push_body_transform(dBodyID body, float position[3], float rotation[9]) {
    const BodyFrame f = body_frame(body);
    for (int k = 0; k < 3; k++) position[k] = f.position[k];
    for (int k = 0; k < 9; k++) rotation[k] = f.rotation[k];
    const float* R = f.rotation;
    // Transposed from rows to the columns OpenGL expects, with the position as the fourth column,
    // so a vertex is rotated first and then moved.
    const GLfloat m[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0,
                           position[0], position[1], position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

void draw_bind_part_textures(unsigned texture, unsigned normal_map, unsigned specular_map) {
    if (gl_caps.has_fragment_shader) {
        // A specular map counts only together with a normal map. With a specular map alone, unit 2
        // is emptied and SHADER_LIT is chosen; with a normal map alone, SHADER_NORM_LIT.
        gl_bind_texture_unit(GL_TEXTURE2_ARB, normal_map ? specular_map : 0);
        gl_bind_texture_unit(GL_TEXTURE1_ARB, normal_map);
        shader_use(normal_map && specular_map ? SHADER_NORM_SPEC_LIT : normal_map ? SHADER_NORM_LIT : SHADER_LIT);
    }
    tex_bind(texture);
}

void draw_bind_reflection_textures(unsigned normal_map) {
    if (!gl_caps.has_fragment_shader) return;
    gl_bind_texture_unit(GL_TEXTURE1_ARB, normal_map);
    shader_use(normal_map ? SHADER_NORM_ENV : SHADER_ENV);
}

void draw_line_point(const float point[3], const float colour[3], float h) {
    glColor3f(0.0f, 0.0f, 0.0f);
    // The black squares reach half a foot beyond the coloured ones and show as a border. The
    // offset h keeps the two colours out of the same plane, where they would flicker.
    square(point, 1.5f, 0.0f, true);
    square(point, 1.5f, 0.0f, false);
    glColor3fv(colour);
    square(point, 1.0f, h, true);
    square(point, 1.0f, -h, false);
}

void draw_bike_and_rider(Bike* bike, int kind, const float eye[3]) {
    BikeDraw d{};
    d.bike = bike;
    d.kind = kind;
    d.fp = kind != BIKE_DRAW_NORMAL && bike->crash_timer == 0;
    d.eye = eye;
    d.torso = rider_torso_frame(bike);
    // All nine bones are filled here, before either pass: arms 0-3, legs 4-7, torso 8.
    if (kind != BIKE_DRAW_FP_HIDDEN && bike->rider_body_model) {
        rider_arm_pose_from(bike, d.torso, &d.pose);
        rider_leg_pose_from(bike, d.torso, &d.pose);
        rider_torso_bone(bike, d.torso, &d.pose);
        // The first-person kind falls back to the ordinary body when the bike has no model of its
        // own for it.
        d.body = kind == BIKE_DRAW_FP_BODY && bike->rider_body_fp_model ? bike->rider_body_fp_model
                                                                         : bike->rider_body_model;
    }
    lit_pass(d);
    reflection_pass(d);
    // Later drawing finds the fixed shader, an empty normal map unit and the usual alpha blend
    // function. The debug line below needs the fixed shader too. Lighting stays off.
    if (gl_caps.has_fragment_shader) {
        gl_bind_texture_unit(GL_TEXTURE1_ARB, 0);
        shader_use(SHADER_FIXED);
    }
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (render_options.debug_level == 2) draw_followed_line(bike);
    // draw_followed_line turns texturing off, so it is turned on again after it.
    glEnable(GL_TEXTURE_2D);
}
