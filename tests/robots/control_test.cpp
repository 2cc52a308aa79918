// The robots' control as tables: the turn radius toward an aim point, the
// gap kept behind a blocker, bikes side by side that never block each
// other, the speed control on the ground and in the air, the launch
// mapping, and a control step at rest that hands the bike no NaN.
#include <cmath>

#include "../sim/ride.h"
#include "race/robot.h"

namespace {

class RobotControl : public Ride {
public:
    void SetUp() override {
        Ride::SetUp();
        flat_ground();
    }
    static void set_velocity(Bike* b, float x, float y, float z) {
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, x, y, z);
    }
};

// A bike travelling toward -z: lateral is +x, forward is -z.
VelocityFrame toward_minus_z() { return VelocityFrame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

TEST(TurnRadius, TowardAnAimPoint) {
    const float bike[3] = {0, 0, 0};
    struct Case {
        float lateral, forward, current, radius;
    } cases[] = {
        {3, 0, 1e6f, 10},      // level with the bike: 10 ft toward its side
        {0, 0, 1e6f, 10},      // straight beside counts as the + side
        {-3, -5, 1e6f, -10},   // behind, to the left
        {10, 40, 1e6f, 41.667f},  // riding straight: the aim pushed out by twice its offset
        {20, 20, 20, 20},      // an aim on the circle being ridden keeps it
        {-20, 20, -20, -20},
    };
    for (const Case& c : cases) {
        const float aim[3] = {c.lateral, 0, -c.forward};
        EXPECT_NEAR(autopilot_turn_radius(aim, bike, toward_minus_z(), c.current), c.radius, 0.01f * std::fabs(c.radius))
            << c.lateral << " " << c.forward << " " << c.current;
    }
}

TEST_F(RobotControl, TheGapKeptBehindABlocker) {
    Bike* robot = add_bike(500, 500);
    const double x0 = frame_pos(robot).x;
    struct Case {
        float seconds_after_drop, gap;
    } cases[] = {{0, 12}, {10, 20}, {150, 13.6f}};
    for (const Case& c : cases)
        for (float off : {-0.3f, 0.3f}) {
            Bike* other = add_bike(float(x0 + c.gap + off), 500);
            race_session.gate_drop_tick = 1000;
            race_session.tick = 1000 + int(c.seconds_after_drop * TICKS_PER_SECOND);
            set_velocity(robot, 0, 0, 0);
            set_velocity(other, 0, 0, 0);
            const float dist = float(length(frame_pos(other) - frame_pos(robot)));
            // At rest a blocker inside the gap stops the robot; one outside
            // leaves the desired speed as it was.
            const float d = autopilot_follow_speed_limit(robot, 1e6f, autopilot_velocity_frame(robot), 0, 30, other);
            EXPECT_EQ(d, dist < c.gap ? 0.0f : 30.0f) << c.seconds_after_drop << " s, " << dist << " ft";
            bikes.pop_back();
            bike_free(other);
        }
}

TEST_F(RobotControl, BikesGoingTheSameWayNeverBlockEachOther) {
    Bike* a = add_bike(500, 500);
    Bike* b = add_bike(502, 490);
    Bike* c = add_bike(500, 520);
    for (Bike* bike : {a, b, c}) set_velocity(bike, 0, 0, -40);
    EXPECT_FALSE(autopilot_footprints_cross(a, b)) << "side by side, one ahead";
    EXPECT_FALSE(autopilot_footprints_cross(a, c)) << "right behind";
    EXPECT_FALSE(autopilot_footprints_cross(c, a));
    set_velocity(b, 40, 0, -40);  // now cutting across
    EXPECT_TRUE(autopilot_footprints_cross(a, b));
}

TEST_F(RobotControl, SpeedControlOnTheGround) {
    Bike* b = add_bike(500, 500);
    struct Case {
        float speed, desired, throttle, brakes;
    } cases[] = {
        {10, 20, 1, 0}, {19, 20, 1, 0}, {19.5f, 20, 0.5f, 0}, {20, 20, 0, 0}, {20.5f, 20, 0, 0.5f}, {25, 20, 0, 1},
    };
    for (const Case& c : cases) {
        b->rear_wheel.contact.depth = 0.1f;
        b->gear = 2;
        autopilot_speed_control(b, c.speed, c.desired);
        EXPECT_FLOAT_EQ(b->throttle, c.throttle) << c.speed;
        EXPECT_FLOAT_EQ(b->front_brake, c.brakes) << c.speed;
        EXPECT_FLOAT_EQ(b->rear_brake, c.brakes) << c.speed;
        EXPECT_FLOAT_EQ(b->clutch, 1) << "any gear above the first";
    }
    // In first gear the clutch comes in over 1000 rpm below the shift-down
    // speed.
    b->gear = 0;
    b->engine_speed = (b->model.shift_down_rpm - 500) / 9.549296f;
    autopilot_speed_control(b, 10, 20);
    EXPECT_NEAR(b->clutch, 0.5f, 0.01f);
    b->crash_timer = 100;
    autopilot_speed_control(b, 10, 20);
    EXPECT_EQ(b->throttle, 0) << "no throttle while crashed";
}

TEST_F(RobotControl, SpeedControlInTheAir) {
    Bike* b = add_bike(500, 500);
    b->rear_wheel.contact.depth = 0;
    dBodySetAngularVel(b->bodies[BIKE_BODY_FRAME], 0, 0, 0);
    autopilot_speed_control(b, 30, 30);
    EXPECT_EQ(b->throttle, 0) << "level: no drive";
    EXPECT_EQ(b->clutch, 0.125f);
    EXPECT_EQ(b->front_brake, 0);
    EXPECT_EQ(b->rear_brake, 0);
    // The nose falling fast (about the frame's x axis): full throttle lifts it.
    dBodyID frame = b->bodies[BIKE_BODY_FRAME];
    dVector3 down;
    dBodyVectorToWorld(frame, -1.0, 0, 0, down);
    dBodySetAngularVel(frame, down[0], down[1], down[2]);
    autopilot_speed_control(b, 30, 30);
    EXPECT_EQ(b->throttle, 1);
    EXPECT_EQ(b->clutch, 0.125f);
}

TEST_F(RobotControl, TheLaunchLetsTheClutchInOverAQuarterSecond) {
    Bike* b = add_bike(500, 500);
    struct Case {
        float x, clutch, sit;
        int auto_shift;
    } cases[] = {{0, 0, 1, 0}, {0.125f, 0.5f, 0.5f, 0}, {0.1875f, 0.75f, 0.25f, 1}, {0.25f, 1, 0, 1}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        autopilot_set_speed_inputs(b, c.x);
        EXPECT_FLOAT_EQ(b->clutch, c.clutch) << c.x;
        EXPECT_FLOAT_EQ(b->sit, c.sit) << c.x;
        EXPECT_EQ((b->options & BIKE_FLAG_AUTO_SHIFT) != 0, c.auto_shift != 0) << c.x;
        EXPECT_EQ(b->throttle, 1);
        if (!c.auto_shift) {
            EXPECT_EQ(b->gear, 1) << "held in second gear until the clutch is mostly in";
        }
    }
}

TEST_F(RobotControl, AStepAtRestGivesNoNaN) {
    Bike* b = add_bike(500, 500);
    set_velocity(b, 0, 0, 0);
    for (int i = 0; i < 20; i++)
        grow_array_push(&b->followed_line, TrailPoint{500, 1, 500 - 10.0f * float(i), 30, 0});
    b->robot_personality = 1;
    b->robot_state[1] = 3;
    b->robot_state[2] = race_session.tick;
    b->gates_passed = 1;
    autopilot_control_step(b);
    EXPECT_TRUE(std::isfinite(b->steer));
    EXPECT_TRUE(std::isfinite(b->throttle));
    EXPECT_GT(b->throttle, 0) << "standing below the line's speed: the robot drives off";
}

}  // namespace
