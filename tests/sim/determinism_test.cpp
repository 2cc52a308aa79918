// The simulation must give the same bytes for the same inputs: demos and
// robots replay on it. A scripted ride of 20 s, twice, in fresh worlds.
#include <cmath>
#include <vector>

#include "ride.h"
#include "sim/bike_state.h"

namespace {

class Determinism : public Ride {
public:
    // Every tick's frames of two bikes riding the script from a fresh world.
    std::vector<uint8_t> scripted_ride() {
        free_bikes();
        drop_world();
        new_world();
        shaped_ground(8, 2, [](float x, float z) { return 2 * std::sin(x * 0.05f) * std::cos(z * 0.03f); });
        Bike* a = add_bike(500, 1000, "yz250f(2009)", 0);
        Bike* b = add_bike(506, 1004, "kx125", 0);
        bike_set_auto_shift(a, 1);
        bike_set_auto_dab(b, 1);
        std::vector<uint8_t> frames;
        for (int t = 0; t < 20 * 128 && !HasFatalFailure(); t++) {
            float s = float(t) * SIM_DT;
            for (Bike* bike : bikes) {
                bike_set_clutch(bike, 1);
                bike_set_throttle(bike, s < 12 ? 0.7f + 0.3f * std::sin(s) : 0.0f);
                bike_set_steer(bike, 0.08f * std::sin(s * 0.7f));
                bike_set_front_brake(bike, s > 14 ? 1.0f : 0.0f);
                bike_set_rear_brake(bike, s > 15 ? 0.6f : 0.0f);
                bike_shift_request(bike, (t / 300) % 2);
            }
            tick();
            for (Bike* bike : bikes) {
                uint8_t f[BIKE_STATE_FRAME_SIZE];
                bike_pack_state(bike, f);
                frames.insert(frames.end(), f, f + sizeof f);
            }
        }
        return frames;
    }
};

TEST_F(Determinism, AScriptedRideGivesTheSameFramesEveryTick) {
    std::vector<uint8_t> first = scripted_ride();
    std::vector<uint8_t> second = scripted_ride();
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), size_t(20 * 128 * 2 * BIKE_STATE_FRAME_SIZE));
    for (size_t i = 0; i < first.size(); i++)
        ASSERT_EQ(first[i], second[i]) << "tick " << i / (2 * BIKE_STATE_FRAME_SIZE) << " byte "
                                       << i % BIKE_STATE_FRAME_SIZE;
    // The ride went somewhere: the frames are not one pose repeated.
    EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 9),
              std::vector<uint8_t>(first.end() - 2 * BIKE_STATE_FRAME_SIZE, first.end() - 2 * BIKE_STATE_FRAME_SIZE + 9));
}

}  // namespace
