// The loop's camera modes and the cameras it steers itself: which mode a
// frame may use, the Tab cycle, the chase eye behind the player's bike, the
// orbit around another rider, and the free-fly camera.
#pragma once

enum CameraMode {
    CAMERA_RIDER = 0,
    CAMERA_EDITOR = 2,
    CAMERA_CHASE = 3,  // chase behind a local rider, orbit around any other
    CAMERA_FREE = 4,
    CAMERA_TITLE = 5,
};

// The frame's rules: a loaded track leaves the title screen, a local rider
// is seen from the rider or the chase view (or the editor), no bike means
// free-fly, no track the title screen.
int camera_mode_settle(int mode, int track_loaded, int has_bike, int local);
// The Tab cycle: 0 -> 2 (editor enabled) or 3, 2 -> 3, 3 -> 4, 4 -> 0.
int camera_mode_next(int mode, int editor_enabled);

typedef float (*GroundHeight)(float x, float z, float radius);

// Eye of the chase and orbit cameras: `distance` behind the centre against
// the horizontal direction (dx, dz), `height` above it, and at least 5 ft
// above the smoothed ground (ground may be null).
void camera_eye_behind(const float centre[3], float dx, float dz, float distance, float height,
                       GroundHeight ground, float eye[3]);
// The chase direction from the frame body's forward (x, z) and velocity
// (x, z): forward when rigid or slow, velocity when fast, blended between.
void chase_camera_direction(const float forward[2], const float velocity[2], int rigid, float direction[2]);

struct OrbitCamera {
    float angle = 0.0f, distance = 10.0f, height = 5.0f;
};
void orbit_camera_tick(OrbitCamera* orbit, const float controls[], float dt);

struct FreeCamera {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f, pitch = 0.0f;
    float yaw_velocity = 0.0f, pitch_velocity = 0.0f;
    float speed = 0.0f;
};
// A bike the free camera turns to follow while sit/dab is held.
struct FollowTarget {
    float position[3];
    float velocity[3];
};
void free_camera_tick(FreeCamera* cam, const float controls[], const FollowTarget* follow, int paused, float dt,
                      GroundHeight ground);
void free_camera_direction(const FreeCamera& cam, float direction[3]);
