// The fastest-first order of bikes, over real physics bodies.
#include <memory>
#include <vector>

#include "files/util.h"
#include "sim/bike.h"
#include "sim/track_objects.h"
#include "sim_world.h"

namespace {

using BikeOrder = SimWorld;

TEST_F(BikeOrder, SortingPutsTheFastestFrameFirstAndEqualSpeedsCompareEqual) {
    // The speeds are 3, 9, 4, 5, about 1.7 and 3, along different axes and signs, so only the
    // length of the velocity gives the right order.
    const double speeds[][3] = {{3, 0, 0}, {0, -9, 0}, {0, 0, 4}, {-5, 0, 0}, {1, 1, 1}, {0, 3, 0}};
    std::vector<std::unique_ptr<Bike>> bikes;
    std::vector<Bike*> list;
    for (const auto& v : speeds) {
        bikes.push_back(std::make_unique<Bike>());
        bikes.back()->bodies[BIKE_BODY_FRAME] = dBodyCreate(physics_world);
        dBodySetLinearVel(bikes.back()->bodies[BIKE_BODY_FRAME], v[0], v[1], v[2]);
        // Another body moving fast must not count.
        bikes.back()->bodies[BIKE_BODY_RIDER] = dBodyCreate(physics_world);
        // Bike 4 has the slowest frame but a rider at 100, which would put it near the front if
        // riders counted.
        dBodySetLinearVel(bikes.back()->bodies[BIKE_BODY_RIDER], 100 * v[1], 0, 0);
        list.push_back(bikes.back().get());
    }
    // The list holds pointers, so the comparison receives pointers to those pointers, as in the
    // direct calls below.
    util_heap_sort(list.data(), int(list.size()), sizeof(Bike*), collide_cmp_bike_speed);
    const int expected[] = {1, 3, 2};
    // Only the first three places are fixed, because a heap sort may leave equal bikes in either
    // order.
    for (int i = 0; i < 3; i++) EXPECT_EQ(list[i], bikes[expected[i]].get()) << i;
    // The two at 3 ft/s compare equal, whichever comes first.
    EXPECT_EQ(collide_cmp_bike_speed(&list[3], &list[4]), 0);
    EXPECT_EQ(list[5], bikes[4].get());
    EXPECT_EQ(collide_cmp_bike_speed(&list[0], &list[5]), -1);
    EXPECT_EQ(collide_cmp_bike_speed(&list[5], &list[0]), 1);
}

}  // namespace
