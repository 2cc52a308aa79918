// The rendering tests' off-screen OpenGL: a compatibility context on Mesa's
// software rasteriser (EGL, no display needed), probed the way the game
// probes its window and set to the state start-up sets. A test draws, reads
// the frame back and saves it as a PNG under the build tree's "frames"
// folder (named after the test) so a person can look at it.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GlRgb {
    int r, g, b;
};

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the five shader programs (shaders on); 1 when they are built.
    int use_shaders();
    // Reads the whole frame back (the colour buffer drawn into).
    void read_frame();
    // A pixel of the last frame read; x and y from the lower left corner.
    GlRgb pixel(int x, int y) const;
    // The mean of the pixels x0 <= x < x1, y0 <= y < y1 of the last frame.
    GlRgb mean(int x0, int y0, int x1, int y1) const;
    // Saves the last frame read as frames/<suite>.<test><suffix>.png; its path.
    std::string save_frame(const char* suffix = "");
    // Reads the frame back and saves it.
    std::string capture(const char* suffix = "");

    // The frame's size; a fixture may change it in its constructor.
    int width_ = 128, height_ = 128;
    std::vector<unsigned char> frame_;  // RGB, bottom row first

private:
    struct Context;
    Context* context_ = nullptr;
};

// Colours within a tolerance per channel.
::testing::AssertionResult rgb_near(const GlRgb& got, const GlRgb& want, int tolerance);
