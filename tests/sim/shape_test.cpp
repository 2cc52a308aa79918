/*
 * Checks the loader of collision spheres on small text files written to a temporary folder. Tests
 * write a file with put and read it back through shape_load, which returns one shared cached shape
 * per path, or shape_instance, which returns a private copy that points at the cached one. The
 * cases cover parsing, sharing, names that differ in case, refused files and a shape without
 * spheres.
 */
#include "sim/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/tmpdir.h"

namespace {

class Shapes : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& text) {
        std::string path = tmp.file(name);
        write_file(path, text);
        return path;
    }
    TempDir tmp;
};

TEST_F(Shapes, ReadsSpheresSeparatedByAnyWhiteSpace) {
    // After the count come seven numbers per sphere: centre x, y, z, radius, friction, spring and
    // damper. The second sphere is split over three lines and a tab, so line ends carry no
    // meaning.
    std::string path = put("gate.shp", "2\n 1 2 3  0.5 0.8 2500 250\n\n-1\t0\n4 0.25\n1 100 10\n");
    CollisionShape* s = shape_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(shape_name(s), path.c_str());
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->template_shape, nullptr);
    const CollisionSphere& a = s->spheres[0];
    EXPECT_EQ(a.centre[0], 1);
    EXPECT_EQ(a.centre[2], 3);
    EXPECT_EQ(a.radius, 0.5f);
    EXPECT_EQ(a.friction, 0.8f);
    EXPECT_EQ(a.spring, 2500);
    EXPECT_EQ(a.damper, 250);
    const CollisionSphere& b = s->spheres[1];
    EXPECT_EQ(b.centre[0], -1);
    EXPECT_EQ(b.centre[2], 4);
    EXPECT_EQ(b.damper, 10);
    // max(|(1,2,3)| + 0.5, |(-1,0,4)| + 0.25): the second sphere reaches farther.
    EXPECT_FLOAT_EQ(shape_bound_radius(s), std::sqrt(17.0f) + 0.25f);
}

TEST_F(Shapes, CacheSharesTheTemplateAndInstancesArePrivate) {
    std::string path = put("fence.shp", "1 3 4 0 1 1 2 3");
    CollisionShape* cached = shape_load(path.c_str());
    ASSERT_NE(cached, nullptr);
    // The centre (3, 4, 0) lies 5 from the origin, and the radius 1 makes the bound 6.
    EXPECT_FLOAT_EQ(shape_bound_radius(cached), 6.0f);
    EXPECT_EQ(shape_load(path.c_str()), cached);
    CollisionShape* a = shape_instance(path.c_str());
    CollisionShape* b = shape_instance(path.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->template_shape, cached);
    EXPECT_EQ(b->template_shape, cached);
    EXPECT_NE(a->spheres, cached->spheres);
    EXPECT_STREQ(a->name, path.c_str());
    EXPECT_NE(a->name, cached->name);
    // Scratch centres of one instance touch neither the template nor the other.
    a->spheres[0].centre[0] = 99;
    EXPECT_EQ(b->spheres[0].centre[0], 3);
    EXPECT_EQ(cached->spheres[0].centre[0], 3);
    EXPECT_FLOAT_EQ(shape_bound_radius(a), 6.0f);
    // The caller owns an instance and releases it with one free. The cached shape is left alone,
    // because shape_load hands the same pointer to later callers.
    free(a);
    free(b);
}

TEST_F(Shapes, NamesDifferingInCaseAreDifferentEntries) {
    std::string lower = put("post.shp", "1 0 0 0 1 1 1 1");
    std::string upper = put("POST.shp", "1 0 0 0 2 1 1 1");
    CollisionShape* a = shape_load(lower.c_str());
    CollisionShape* b = shape_load(upper.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The radii 1 and 2 tell the files apart: a lookup that ignored case would return the first
    // entry here, with radius 1.
    EXPECT_EQ(b->spheres[0].radius, 2);
}

TEST_F(Shapes, BrokenFilesGiveNoShapeAndAreNotCached) {
    // The first text promises two spheres but gives the second only six numbers. The radius 1e39
    // is beyond the range of a float and turns infinite.
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"no_damper.shp", "2 0 0 0 1 1 1 1  1 1 1 1 1 1"},
        {"empty.shp", ""},
        {"word.shp", "two 0 0 0 1 1 1 1"},
        {"negative.shp", "-3 0 0 0 1 1 1 1"},
        {"huge.shp", "2000000000 0 0 0 1 1 1 1"},
        {"letter.shp", "1 0 x 0 1 1 1 1"},
        // The ground search under a sphere grows with its radius squared.
        {"vast_radius.shp", "2 0 0 0 1 1 1 1  0 0 0 1000 1 1 1"},
        {"negative_radius.shp", "1 0 0 0 -1 1 1 1"},
        {"infinite_radius.shp", "1 0 0 0 1e39 1 1 1"},
    };
    for (const Case& c : cases) {
        std::string path = put(c.file, c.text);
        EXPECT_EQ(shape_load(path.c_str()), nullptr) << c.file;
        EXPECT_EQ(shape_instance(path.c_str()), nullptr) << c.file;
    }
    EXPECT_EQ(shape_load(tmp.file("missing.shp").c_str()), nullptr);
    // The same name reads again once the file is mended.
    std::string path = put("no_damper.shp", "2 0 0 0 1 1 1 1  1 1 1 1 1 1 1");
    ASSERT_NE(shape_load(path.c_str()), nullptr);
    EXPECT_EQ(shape_load(path.c_str())->count, 2);
    // A radius of 32 still loads, where 1000 was refused above.
    path = put("largest_radius.shp", "1 0 0 0 32 1 1 1");
    ASSERT_NE(shape_load(path.c_str()), nullptr);
    EXPECT_FLOAT_EQ(shape_load(path.c_str())->bound_radius, 32.0f);
}

TEST_F(Shapes, NoSpheresIsAShapeOfBoundZero) {
    std::string path = put("nothing.shp", "0\n");
    CollisionShape* s = shape_load(path.c_str());
    ASSERT_NE(s, nullptr);
    // A count of 0 is a valid shape, unlike the empty file, which has no count and gives null.
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(shape_bound_radius(s), 0);
}

}  // namespace
