// The Multiplayer screen drawn off-screen with the generated font: offline
// its three buttons and the Server field, and nothing below them; racing
// online the rider table with its dark header band, a light band behind
// every second rider and the riders' texts in their columns; a full race of
// 40 riders with every line between the Server row and the build string's
// line at the screen's foot. The frames are saved under frames/ to be looked
// at.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/menu.h"
#include "frontend/menu_gl_fixture.h"
#include "frontend/menu_layout.h"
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
        for (int i = 0; i < NET_RIDER_SLOTS; i++) {
            net_session.lineup[i] = 0;
            net_session.riders[i] = NetRiderInfo{};
        }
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
    int ink(int line, int x0, int x1) const { return bright_window(x0, line_top(line) + 1, x1, line_top(line) + 14); }
    void open_racing() {
        net_session.socket = sock_open_udp();
        ASSERT_GE(net_session.socket, 0);
        net_session.state = NET_STATE_RACING;
    }
    // Every slot ridden: the own rider in slot 0, remote riders in the others.
    void race_with_forty_riders() {
        open_racing();
        for (int slot = 0; slot < NET_RIDER_SLOTS; slot++) {
            names[slot] = "Rider " + std::to_string(slot);
            net_session.lineup[slot] = slot == 0 ? 1 : 5;
            net_session.riders[slot] = NetRiderInfo{"yz125", nullptr, nullptr, nullptr, nullptr, names[slot].c_str(), {}};
            snprintf(net_session.riders[slot].number, sizeof net_session.riders[slot].number, "%d", 60 + slot);
            net_session.ping[slot] = uint32_t(slot);
        }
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
    std::string names[NET_RIDER_SLOTS];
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

TEST_F(MultiplayerGl, FortyRidersAllFitBetweenTheServerRowAndTheScreensFoot) {
    open_racing();
    draw();  // the same screen without riders: "Disconnect", no table
    read_frame();
    const std::vector<unsigned char> without = frame_;
    race_with_forty_riders();
    draw();
    capture("forty");

    // The table's area: one line below the Server row, above the build
    // string's line at the foot (the last 15 pixels), across the columns of
    // a full-size table from 1.333 units on.
    const MenuRect server = menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows[MP_ROW_SERVER].rect;
    const int top = server.y1 + 15, foot = height_ - 15, left = 20, right = 613;
    const Changed table = changed_since(without);
    ASSERT_GT(table.count, 1000);
    EXPECT_TRUE(inside(table, left, top, right, foot));

    // Every rider has a line: the dark header, then a light band behind
    // every second rider, 20 bands at one pitch, read at the bands' left
    // end where no text lies; each of the 41 lines carries text.
    double pitch = 0;
    expect_banded_lines(25, 28, top, foot, NET_RIDER_SLOTS, left, right, &pitch);
    // The plan holds every rider's name.
    for (const std::string& name : names) EXPECT_EQ(planned(name), 1) << name;
}

}  // namespace
