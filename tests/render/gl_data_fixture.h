// The off-screen context with a data folder of the test's own, and the
// texture and model caches emptied between tests (their GL names belong to
// the context that ends with the test).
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
        tex_generation = model_generation = 0;
        tex_bytes_total = 0;
        render_options = RenderOptions{};
    }
    void TearDown() override {
        for (TextureRecord* r : tex_cache) free(r);
        for (AnimTexture* a : tex_anims) tex_anim_free(a);
        for (Mesh* m : model_cache) model_free(m);
        grow_array_clear(&tex_cache);
        grow_array_clear(&tex_anims);
        grow_array_clear(&model_cache);
        vfs_reset();
        GlTest::TearDown();
    }
    // A file in the data folder ("@" + name finds it).
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(tmp.file("data") + "/" + name, std::ios::binary) << bytes;
    }
    TempDir tmp;
};
