/*
 * Holds the shared camera state and copies in the listener's velocity.
 */
#include "render/camera_state.h"

CameraState camera_state;

void camera_state_set_velocity(const float velocity[3]) {
    for (int i = 0; i < 3; i++) camera_state.listener_velocity[i] = velocity[i];
}
