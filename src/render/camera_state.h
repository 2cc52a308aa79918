// The camera of the frame being drawn as the sound hears it: the eye, the
// rotation (3 x 3, row by row, object to world: its columns are the camera's
// right, up and back axes) and the listener's velocity in feet per second.
// The scene writes it for each frame; the engine sounds read it.
#pragma once

struct CameraState {
    float eye[3] = {0.0f, 0.0f, 0.0f};
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float listener_velocity[3] = {0.0f, 0.0f, 0.0f};
};
extern CameraState camera_state;

// The listener moves with the given velocity (the chase camera: the viewed
// bike's frame body).
void camera_state_set_velocity(const float velocity[3]);
