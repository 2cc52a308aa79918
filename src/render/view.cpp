/*
 * Turns the window size and field of view into a projection, places the 2D overlay inside it, and
 * builds the camera poses handed to render_scene. view_set_projection stores the half extents and
 * window size in globals that both overlay functions read, so it has to run after a resize before
 * an overlay is drawn. The look-at and rider cameras each set the listener velocity and then
 * render the scene with their eye and rotation.
 */
#include "render/view.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>

#include "render/camera_state.h"
#include "render/render_state.h"
#include "render/scene.h"
#include "sim/contact.h"

// These starting values agree with each other: a 640 x 480 window with a 90 degree field has half
// extents tan 45 = 1 and 0.75.
float view_half_w = 1.0f, view_half_h = 0.75f;
float view_window_w = 640.0f, view_window_h = 480.0f;

namespace {

constexpr float NEAR_PLANE = 0.25f, FAR_PLANE = 5000.0f;
constexpr float OVERLAY_ASPECT = 4.0f / 3.0f;
// The first-person eye on the torso, and where the height setting moves it.
constexpr float EYE_LOW[3] = {0.0f, 0.5f, -0.4f};
constexpr float EYE_HIGH[3] = {0.0f, 1.058383f, -1.1933695f};

// A zero vector is left as it is, avoiding a division by zero.
void normalise(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) v[0] /= l, v[1] /= l, v[2] /= l;
}

void set_columns(const float right[3], const float up[3], const float back[3], float r[9]) {
    for (int i = 0; i < 3; i++) r[3 * i] = right[i], r[3 * i + 1] = up[i], r[3 * i + 2] = back[i];
}

}  // namespace

void view_half_extents(float width, float height, float fov, float* half_w, float* half_h) {
    // Dividing by 360 both halves the angle and converts it to radians. The field is the
    // horizontal one of a 4:3 view: at 90 degrees, 1920 x 1080 gives 1.333 by 0.75, and a square
    // window gives 1 by 1.
    const float t = std::tan(fov * float(M_PI) / 360.0f);
    const float aspect = height > 0.0f ? width / height : OVERLAY_ASPECT;
    if (aspect > OVERLAY_ASPECT) {
        *half_h = t * 0.75f;
        *half_w = aspect * *half_h;
    } else {
        *half_w = t;
        *half_h = width > 0.0f ? t * height / width : t * 0.75f;
    }
}

void view_set_projection(float width, float height) {
    view_window_w = width;
    view_window_h = height;
    view_half_extents(width, height, render_options.fov, &view_half_w, &view_half_h);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The half extents hold at distance 1, while glFrustum wants them at the near plane, 0.25
    // away; the 4 must change together with NEAR_PLANE.
    glFrustum(-view_half_w / 4, view_half_w / 4, -view_half_h / 4, view_half_h / 4, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void view_overlay_mapping(float units, float shift_x, float shift_y, float origin[2], float scale[2]) {
    const float w = view_window_w, h = view_window_h;
    float pixels_per_unit;
    origin[0] = shift_x;
    origin[1] = shift_y;
    if (w > h * OVERLAY_ASPECT) {
        pixels_per_unit = h / units;
        // The side margin is turned into units. For 1920 x 1080 and 480 units a unit is 2.25
        // pixels and the margin 240 pixels, or 106.67 units.
        origin[0] += (w - h * OVERLAY_ASPECT) / 2 / pixels_per_unit;
    } else {
        pixels_per_unit = w / (units * OVERLAY_ASPECT);
        // The top margin is subtracted because the y scale is negative, which makes it a positive
        // pixel offset from the top.
        origin[1] -= (h - w / OVERLAY_ASPECT) / 2 / pixels_per_unit;
    }
    scale[0] = pixels_per_unit;
    scale[1] = -pixels_per_unit;
}

// The matrix pushed here is not popped, so the caller must do that after drawing. Modelview must
// be the current matrix mode, as view_set_projection leaves it.
void view_overlay_begin(float units, float shift_x, float shift_y, float origin[2], float scale[2]) {
    glPushMatrix();
    const float w = view_half_w, h = view_half_h;
    if (view_window_w > view_window_h * OVERLAY_ASPECT) {
        // At z = -1 the half extents are the visible edges, so h is the top of the window and 2h
        // spans the given units.
        glTranslatef(-h * OVERLAY_ASPECT, h, -1.0f);
        glScalef(2 * h / units, 2 * h / units, 2 * h / units);
    } else {
        glTranslatef(-w, 0.75f * w, -1.0f);
        glScalef(1.5f * w / units, 1.5f * w / units, 1.5f * w / units);
    }
    glTranslatef(shift_x, shift_y, 0.0f);
    view_overlay_mapping(units, shift_x, shift_y, origin, scale);
}

void view_look_at(const float eye[3], const float target[3], float r[9]) {
    float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    // Right is world up cross back, and up is back cross right, both worked out before scaling.
    // From (0, 0, 10) towards the origin they are (10, 0, 0) and (0, 100, 0), which normalise to
    // the world axes.
    float right[3] = {back[2], 0.0f, -back[0]};
    float up[3] = {-back[0] * back[1], back[0] * back[0] + back[2] * back[2], -back[1] * back[2]};
    normalise(back);
    if (right[0] == 0.0f && right[2] == 0.0f) {
        // Straight up or down: right is world x and up completes the frame.
        right[0] = 1.0f;
        up[0] = 0.0f, up[1] = 0.0f, up[2] = back[1] > 0.0f ? -1.0f : 1.0f;
    }
    normalise(right);
    normalise(up);
    set_columns(right, up, back, r);
}

void view_first_person(const float p[3], const float R[9], float height, float angle, float eye[3], float r[9]) {
    float local[3];
    // Height 0 gives the low eye and 1 the high one; values outside that range are not clamped and
    // extend the line.
    for (int k = 0; k < 3; k++) local[k] = EYE_LOW[k] + height * (EYE_HIGH[k] - EYE_LOW[k]);
    for (int i = 0; i < 3; i++) eye[i] = p[i] + R[3 * i] * local[0] + R[3 * i + 1] * local[1] + R[3 * i + 2] * local[2];
    const float a = angle * float(M_PI) / 180.0f, c = std::cos(a), s = std::sin(a);
    // The body's frame is turned about its right axis, which stays unchanged. A positive angle
    // looks down: at 90 degrees back becomes the body's up axis.
    for (int i = 0; i < 3; i++) {
        const float up = R[3 * i + 1], back = R[3 * i + 2];
        r[3 * i] = R[3 * i];
        r[3 * i + 1] = up * c - back * s;
        r[3 * i + 2] = up * s + back * c;
    }
}

void render_view_from_to(const float eye[3], const float target[3]) {
    float r[9];
    view_look_at(eye, target, r);
    for (float& v : camera_state.listener_velocity) v = 0.0f;
    render_scene(eye, r, -1);
}

void render_rider_view(dBodyID torso, int slot) {
    float p[3], R[9], eye[3], r[9];
    body_pose(torso, p, R);
    view_first_person(p, R, render_options.first_person_height, render_options.first_person_angle, eye, r);
    const dReal* v = dBodyGetLinearVel(torso);
    // Set before render_scene so that the scene is rendered with this frame's velocity; the cast
    // is needed because dReal may be double.
    for (int k = 0; k < 3; k++) camera_state.listener_velocity[k] = float(v[k]);
    render_scene(eye, r, slot);
}
