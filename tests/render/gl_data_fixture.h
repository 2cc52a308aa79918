// The off-screen context with a data folder of the test's own (the texture
// and model caches and the rendering options are reset between tests by the
// context's fixture).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/message.h"
#include "files/vfs.h"
#include "render/gl_fixture.h"
#include "render/model.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "support/tmpdir.h"

class GlDataTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        setenv("XDG_DATA_HOME", tmp.file("xdg").c_str(), 1);
        setenv("RL_HOME", tmp.file("data").c_str(), 1);
        std::filesystem::create_directories(tmp.file("data"));
        vfs_reset();
        msg_clear_all();
    }
    void TearDown() override {
        vfs_reset();
        GlTest::TearDown();
    }
    // A file in the data folder ("@" + name finds it).
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(tmp.file("data") + "/" + name, std::ios::binary) << bytes;
    }
    TempDir tmp;
};
