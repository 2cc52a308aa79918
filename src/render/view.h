// The frame's view: the perspective projection from the field of view, the
// 2D overlay transform the HUD and menus draw in, and the two camera
// builders that feed the scene (which records its camera in camera_state). A camera rotation is 3 x 3,
// row by row, its columns the camera's right, up and back axes in the world;
// the view looks along minus the back axis. Units: feet, degrees.
#pragma once
#include <ode/common.h>

// The half extents of the view at distance 1, and the window the last
// projection was set for.
extern float view_half_w, view_half_h;
extern float view_window_w, view_window_h;

// The half extents for a window and a field of view: a window wider than
// 4:3 keeps the vertical extent of a 4:3 view and sees more at the sides.
void view_half_extents(float width, float height, float fov_degrees, float* half_w, float* half_h);
// Viewport over the whole window, the frustum, modelview identity.
void view_set_projection(float width, float height);

// The mapping of overlay units to window pixels: pixel x from the left =
// scale[0] x (x + origin[0]), pixel y from the top = scale[1] x (y + origin[1]).
void view_overlay_mapping(float units, float shift_x, float shift_y, float origin[2], float scale[2]);
// Pushes the modelview matrix and sets the overlay transform: the largest
// 4:3 area centred in the window, `units` tall, y up, its origin the area's
// top-left corner on the plane z = -1, shifted by the shifts (units).
void view_overlay_begin(float units, float shift_x, float shift_y, float origin[2], float scale[2]);

// The rotation of a camera at the eye looking at the target. Straight up or
// down (no horizontal direction) the right axis is world x.
void view_look_at(const float eye[3], const float target[3], float rotation[9]);
// The first-person eye and rotation on a rider body's pose.
void view_first_person(const float body_position[3], const float body_rotation[9], float height,
                       float angle_degrees, float eye[3], float rotation[9]);

// The look-at camera: listener velocity 0, no first-person slot.
void render_view_from_to(const float eye[3], const float target[3]);
// The first-person camera on the rider's torso body.
void render_rider_view(dBodyID torso, int slot);
