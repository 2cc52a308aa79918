// The Multiplayer screen drawn off-screen with the generated font: offline
// its three buttons and the Server field, and nothing below them; racing
// online the rider table with its dark header band, a light band behind
// every second rider and the riders' texts in their columns. The frames are
// saved under frames/ to be looked at.
#include <cstdlib>
#include <cstring>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/menu.h"
#include "frontend/menu_gl_fixture.h"
#include "frontend/menu_multiplayer.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/view.h"

namespace {

class MultiplayerGl : public MenuGlTest {
protected:
    void SetUp() override {
        MenuGlTest::SetUp();
        snprintf(setting_server_name.text, NET_SERVER_TEXT, "race.example:4900");
        net_reset_session();
    }
    void TearDown() override {
        net_reset_session();
        for (int i = 0; i < NET_RIDER_SLOTS; i++) net_session.lineup[i] = 0;
        MenuGlTest::TearDown();
    }
    void draw() { MenuGlTest::draw(MENU_SCREEN_MULTIPLAYER, MP_ROW_SERVER, 20.0); }
    // The riders' lines lie 2 units (30 pixels) and more below the Server
    // row, one unit (15 pixels) each; line 0 is the header.
    int line_top(int line) const {
        return menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows[MP_ROW_SERVER].rect.y0 + 30 + 15 * line;
    }
    // The mean of a band of a line with its text left out: between the
    // columns' texts, where only the band shows.
    GlRgb band(int line) const { return mean(585, height_ - line_top(line) - 12, 605, height_ - line_top(line) - 3); }
    int ink(int line, int x0, int x1) const {
        int n = 0;
        for (int y = line_top(line) + 1; y < line_top(line) + 14; y++)
            for (int x = x0; x < x1; x++) n += pixel(x, height_ - 1 - y).r > 200;
        return n;
    }
    void race_with_three_riders() {
        net_session.socket = sock_open_udp();
        ASSERT_GE(net_session.socket, 0);
        net_session.state = NET_STATE_RACING;
        net_session.lineup[0] = 1;
        net_session.lineup[4] = 5;
        net_session.lineup[9] = 5;
        net_session.riders[0] = NetRiderInfo{"cr250", nullptr, nullptr, nullptr, nullptr, "Local Rider", "7"};
        net_session.riders[4] = NetRiderInfo{"yz125", nullptr, nullptr, nullptr, nullptr, "Remote One", "12"};
        net_session.riders[9] = NetRiderInfo{"kx500", nullptr, nullptr, nullptr, nullptr, "Remote Two", "99"};
        net_session.ping[4] = 20;
        net_session.ping[9] = 40;
    }
};

TEST_F(MultiplayerGl, OfflineTheButtonsAndTheServerFieldOnly) {
    draw();
    capture("offline");
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_MULTIPLAYER);
    ASSERT_EQ(rows.count, MP_ROWS);
    for (int i = MP_ROW_BACK; i <= MP_ROW_RESTART; i++) EXPECT_EQ(rows.rows[i].rect.x1 - rows.rows[i].rect.x0, 225);
    const MenuRect server = rows.rows[MP_ROW_SERVER].rect;
    EXPECT_EQ(server.x1 - server.x0, 480);  // 32 units
    EXPECT_GT(server.y0, rows.rows[MP_ROW_RESTART].rect.y1 + 15);
    // The field's text, and an empty window below: no table.
    int text = 0;
    for (int y = server.y0 + 1; y < server.y1; y++)
        for (int x = server.x0 + 100; x < server.x1; x++) text += pixel(x, height_ - 1 - y).r < 60;
    EXPECT_GT(text, 50);
    const GlRgb veil = mean(100, 20, 600, height_ - line_top(0) + 15);
    EXPECT_TRUE(rgb_near(band(0), veil, 3));
    EXPECT_EQ(ink(0, 30, 610), 0);
}

TEST_F(MultiplayerGl, RacingTheRiderTableWithItsBands) {
    draw();
    capture("before");
    const GlRgb veil = band(0);
    race_with_three_riders();
    draw();
    capture("racing");
    // Header dark, the second rider's line light, the others as the veil.
    EXPECT_LT(band(0).b, veil.b - 15);
    EXPECT_TRUE(rgb_near(band(1), veil, 3));
    EXPECT_GT(band(2).r, veil.r + 30);
    EXPECT_TRUE(rgb_near(band(3), veil, 3));
    EXPECT_TRUE(rgb_near(band(4), veil, 3));  // no fourth rider
    for (int line = 0; line <= 3; line++) {
        EXPECT_GT(ink(line, 27, 80), 5) << line;    // "Slot" and the slots
        EXPECT_GT(ink(line, 320, 500), 20) << line;  // "Name" and the names
    }
    EXPECT_EQ(ink(4, 27, 610), 0);
}

}  // namespace
