// The main loop: one pass per frame chooses the camera mode, draws, updates
// the engine sounds, measures the frame and runs the fixed 1/128 s ticks that
// its time covers. Each tick routes its due input events (controls, menus,
// editor, camera, pause and the command keys), feeds the controls to the
// player's bike or the cameras, and runs the network client and the race.
#pragma once
#include "frontend/app.h"
#include "frontend/camera.h"
#include "frontend/controls.h"
#include "frontend/frame_timing.h"

struct Bike;

struct MainLoop {
    MainLocals* locals = nullptr;
    FrameClock clock{};
    TickEventSource events{};
    int camera_mode = CAMERA_RIDER;
    int local = 0;                // the frame's viewed rider is locally ridden
    Bike* viewed_bike = nullptr;  // the viewed slot's bike, looked up again where the loop says
    OrbitCamera orbit;
    FreeCamera free_camera;
    float controls[RIDING_CONTROLS] = {};
    RidingBinding rows[RIDING_BINDING_ROWS + 1] = {};
    PointerAxes pointer{};
    StickySit sticky{};
    int pointer_held = 0;
    int paused = 0;
    int noted_menu = -1;
    int lineup[RIDER_SLOTS] = {};
};

// Runs frames until the quit flag, a quit signal or a failed buffer swap.
void main_loop_run(MainLoop* loop);
// One frame; 0 when the loop ends.
int main_loop_frame(MainLoop* loop);
// The ticks the frame clock's sums cover, each with its due time.
void main_loop_run_ticks(MainLoop* loop);
// One tick, at the due time of the frame clock's sums.
void main_loop_tick(MainLoop* loop);
// One input event of a tick.
void main_loop_route_event(MainLoop* loop, int code, int pressed);
// "--warp": once the leader has ridden the final lap, the lineup moves on by
// one slot and the race starts again, unless a quit signal has come.
void main_loop_warp_restart_check(MainLoop* loop);
