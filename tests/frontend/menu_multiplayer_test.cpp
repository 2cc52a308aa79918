// The Multiplayer screen without OpenGL: typing a server and connecting (the
// history without duplicates, the oldest dropped), paging through the
// history, Disconnect before and after the server answered, Request Restart
// in and out of a race, the rider table's lines and their plan, and a race
// started from a menu leaving the server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/message.h"
#include "frontend/app.h"
#include "frontend/controls.h"
#include "frontend/menu.h"
#include "frontend/menu_layout.h"
#include "frontend/menu_multiplayer.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "net/sock.h"
#include "platform/input.h"
#include "render/font.h"
#include "render/view.h"

namespace {

const int KEY_UP = 0x1148, KEY_DOWN = 0x1150, KEY_ENTER = 0x101C, KEY_PAGE_UP = 0x1149, KEY_PAGE_DOWN = 0x1151;

class Multiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        saved_codes = menu_key_codes;
        saved_app = app_context;
        // Copied into a std::string before set_server("") below overwrites the text, so that
        // TearDown can put it back.
        saved_server = setting_server_name.text;
        // Binds the codes the tests send, so the results don't depend on the key codes that were
        // set before.
        menu_key_codes = MenuKeyCodes{KEY_UP, KEY_DOWN, 0x114B, 0x114D, KEY_ENTER, 0x111C, 0x1001,
                                      KOBL_CODE_MOUSE_LEFT, KOBL_CODE_MOUSE_RIGHT, KEY_PAGE_UP, KEY_PAGE_DOWN};
        app_context = AppContext{};
        menu_screen_changed = 0;
        font_reset(&font_text);
        view_window_w = 640;
        view_window_h = 480;
        net_reset_session();
        clear_history();
        set_server("");
        msg_clear_all();
        menu_open_screen(MENU_SCREEN_MULTIPLAYER);
    }
    void TearDown() override {
        net_reset_session();
        clear_history();
        // The last test raises this flag and the rider table test fills the lineup, so both are
        // cleared for whichever test runs next.
        net_session.rider_info_changed = 0;
        for (int i = 0; i < NET_RIDER_SLOTS; i++) net_session.lineup[i] = 0;
        set_server(saved_server.c_str());
        menu_key_codes = saved_codes;
        app_context = saved_app;
        menu_selected_row = 0;
        if (receiver >= 0) close(receiver);
    }
    static void clear_history() {
        // Entry 0 is the newest server and an empty string marks an unused entry. A cursor of -1
        // means that paging has not entered the history.
        memset(net_session.server_history, 0, sizeof net_session.server_history);
        net_session.history_cursor = -1;
    }
    static void set_server(const char* text) {
        // max_length counts characters without the terminator, hence the + 1. A longer text is
        // cut, and the caret is therefore taken from what was stored, not from the argument.
        snprintf(setting_server_name.text, size_t(setting_server_name.max_length) + 1, "%s", text);
        setting_server_name.caret = int(strlen(setting_server_name.text));
    }
    static void fill_history(std::vector<std::string> entries) {
        // Entries are given newest first. Slots past the given ones keep what they held.
        for (size_t i = 0; i < entries.size(); i++)
            snprintf(net_session.server_history[i], NET_SERVER_TEXT, "%s", entries[i].c_str());
    }
    void select(int row) {
        // Reopening gives a known starting row even when an earlier Enter closed the menu. The
        // assertion below checks that the Down presses, counted from row 0, ended where intended;
        // when it fails it leaves only this helper, not the calling test.
        menu_open_screen(MENU_SCREEN_MULTIPLAYER);
        for (int i = 0; i < row; i++) menu_input(KEY_DOWN);
        ASSERT_EQ(menu_selected_row, row);
    }
    void type(const char* text) {
        for (const char* c = text; *c; c++) menu_input(*c);
    }
    void connect_to(const char* server) {
        select(MP_ROW_SERVER);
        set_server(server);
        // Walks up from the server field to the Connect row, two rows above it.
        for (int i = 0; i < MP_ROW_SERVER - MP_ROW_CONNECT; i++) menu_input(KEY_UP);
        menu_input(KEY_ENTER);
        // Drops the pending attempt so that the next call starts without a target; the history
        // entry made by Enter stays.
        net_set_connect_target(nullptr);
    }
    static int shown(const char* text) {
        int n = 0;
        // Compares whole lines, so the text passed in must include the trailing newline.
        for (const auto& line : msg_ring.lines)
            if (strcmp(line, text) == 0) n++;
        return n;
    }
    // An open socket whose server is a loopback socket of the test's.
    void open_to_receiver() {
        receiver = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, which lets the system pick a free one. getsockname then reads the
        // chosen port back, and that address becomes the session's server, so what the client
        // sends lands in receiver.
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        socklen_t len = sizeof at;
        getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &len);
        net_session.server_address.length = sizeof at;
        net_session.server_address.in = at;
        net_session.socket = sock_open_udp();
        ASSERT_GE(net_session.socket, 0);
    }
    std::vector<uint8_t> received() {
        uint8_t buffer[256];
        // Takes one datagram without waiting. With nothing queued recv returns -1 and the result
        // is an empty vector, which is how a test sees that nothing was sent.
        ssize_t n = recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>{};
    }
    std::vector<std::string> planned_texts() {
        // Plans the current screen afresh on each call, so the texts reflect the state at that
        // moment. Commands without text are left out.
        menu_layout(&list);
        std::vector<std::string> out;
        for (int i = 0; i < list.count; i++)
            if (list.commands[i].text[0]) out.push_back(list.commands[i].text);
        return out;
    }
    static int count(const std::vector<std::string>& texts, const char* text) {
        int n = 0;
        for (const auto& t : texts) n += t == text;
        return n;
    }

    MenuKeyCodes saved_codes;
    AppContext saved_app;
    std::string saved_server;
    // -1 means no socket, and TearDown then has nothing to close.
    int receiver = -1;
    MenuDrawList list;
};

TEST_F(Multiplayer, TypingAServerAndConnectingClosesTheMenuAndRemembersIt) {
    select(MP_ROW_SERVER);
    type("127.0.0.1:4900");
    EXPECT_STREQ(setting_server_name.text, "127.0.0.1:4900");
    menu_input(KEY_UP);
    menu_input(KEY_UP);
    ASSERT_EQ(menu_selected_row, MP_ROW_CONNECT);
    menu_input(KEY_ENTER);
    ASSERT_TRUE(net_session.connect_target);
    EXPECT_STREQ(net_session.connect_target, "127.0.0.1:4900");
    EXPECT_STREQ(net_session.server_history[0], "127.0.0.1:4900");
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    // The target is a copy: editing the field later does not move it.
    set_server("elsewhere");
    EXPECT_STREQ(net_session.connect_target, "127.0.0.1:4900");
}

TEST_F(Multiplayer, TheHistoryTakesNoDuplicateOfItsNewestAndDropsItsOldest) {
    connect_to("alpha");
    // The same server again matches entry 0, so entry 1 must stay empty.
    connect_to("alpha");
    EXPECT_STREQ(net_session.server_history[0], "alpha");
    EXPECT_STREQ(net_session.server_history[1], "");

    for (int i = 0; i < NET_SERVER_HISTORY; i++) fill_history({});
    // Sixteen connects fill the history: host15 is at entry 0, host0 at entry 15, and alpha has
    // been pushed out. One more moves each down a place, so host0 drops off and host1 becomes the
    // last.
    for (int i = 0; i < NET_SERVER_HISTORY; i++) connect_to(("host" + std::to_string(i)).c_str());
    EXPECT_STREQ(net_session.server_history[NET_SERVER_HISTORY - 1], "host0");
    connect_to("newest");
    EXPECT_STREQ(net_session.server_history[0], "newest");
    EXPECT_STREQ(net_session.server_history[1], "host15");
    EXPECT_STREQ(net_session.server_history[NET_SERVER_HISTORY - 1], "host1");

    // An empty text still makes an attempt (which reports its failure) but
    // stays out of the history.
    select(MP_ROW_CONNECT);
    set_server("");
    menu_input(KEY_ENTER);
    // A null target means no attempt, so an empty but non-null string still counts as one.
    ASSERT_TRUE(net_session.connect_target);
    EXPECT_STREQ(net_session.connect_target, "");
    EXPECT_STREQ(net_session.server_history[0], "newest");
}

TEST_F(Multiplayer, PagingWalksTheHistoryAndBack) {
    fill_history({"a.example", "b.example", "c.example"});
    set_server("a.example");
    select(MP_ROW_SERVER);
    // Each step: the key, the position after it and the field's text.
    struct Step {
        int key, position;
        const char* text;
    } steps[] = {
        {KEY_PAGE_UP, 1, "b.example"},    // entry 0 is what the field shows: skipped
        {KEY_PAGE_UP, 2, "c.example"},    //
        {KEY_PAGE_UP, 2, "c.example"},    // the oldest filled entry stops the walk
        {KEY_PAGE_DOWN, 1, "b.example"},  //
        {KEY_PAGE_DOWN, 0, "a.example"},  //
        {KEY_PAGE_DOWN, -1, "a.example"}, // past the newest the text stays
        {KEY_PAGE_DOWN, -1, "a.example"}, //
    };
    // The steps share one cursor and one field, so each depends on those before it and their order
    // matters.
    for (const Step& s : steps) {
        menu_input(s.key);
        EXPECT_EQ(net_session.history_cursor, s.position) << s.text;
        EXPECT_STREQ(setting_server_name.text, s.text);
    }

    // A text of its own: "page up" shows entry 0, and the caret comes back
    // inside the shorter text.
    set_server("my.own.server.example");
    net_session.history_cursor = -1;
    menu_input(KEY_PAGE_UP);
    EXPECT_EQ(net_session.history_cursor, 0);
    EXPECT_STREQ(setting_server_name.text, "a.example");
    EXPECT_EQ(setting_server_name.caret, int(strlen("a.example")));

    // A full history stops at its last entry.
    std::vector<std::string> full;
    for (int i = 0; i < NET_SERVER_HISTORY; i++) full.push_back("h" + std::to_string(i));
    fill_history(full);
    // Four presses more than there are entries, so the cursor reaches entry 15 early and the
    // remaining presses must leave it there.
    for (int i = 0; i < NET_SERVER_HISTORY + 4; i++) menu_input(KEY_PAGE_UP);
    EXPECT_EQ(net_session.history_cursor, NET_SERVER_HISTORY - 1);
    EXPECT_STREQ(setting_server_name.text, "h15");
}

TEST_F(Multiplayer, DisconnectBeforeTheServerAnsweredEndsAtOnceAfterItOnlyAsks) {
    open_to_receiver();
    select(MP_ROW_CONNECT);
    EXPECT_STREQ(menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows[MP_ROW_CONNECT].label, "Disconnect");
    // The session has a socket but no answer yet, so Enter closes the socket at once and the row's
    // label turns back to "Connect".
    menu_input(KEY_ENTER);
    EXPECT_FALSE(net_socket_open());
    EXPECT_EQ(shown("Disconnected\n"), 1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MULTIPLAYER);
    EXPECT_STREQ(menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows[MP_ROW_CONNECT].label, "Connect");

    // Closed by hand because open_to_receiver overwrites the descriptor, and TearDown closes only
    // the latest one.
    close(receiver);
    receiver = -1;
    open_to_receiver();
    // Stands for a server that has answered. Enter now only moves the state to disconnecting and
    // the socket stays open. The menu never closed, so the Connect row is still selected.
    net_session.state = NET_STATE_RACING;
    menu_input(KEY_ENTER);
    EXPECT_EQ(net_session.state, NET_STATE_DISCONNECTING);
    EXPECT_TRUE(net_socket_open());
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MULTIPLAYER);
    EXPECT_STREQ(menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows[MP_ROW_CONNECT].label, "Disconnect");
}

TEST_F(Multiplayer, RequestRestartSendsOnlyWhileRacingAndAlwaysClosesTheMenu) {
    select(MP_ROW_RESTART);
    menu_input(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_EQ(shown("Requesting restart\n"), 0);

    open_to_receiver();
    // An open socket alone is not enough: before racing, the request sends nothing, yet the menu
    // still closes.
    net_session.state = NET_STATE_LOADED;
    select(MP_ROW_RESTART);
    menu_input(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_TRUE(received().empty());

    net_session.state = NET_STATE_RACING;
    net_session.own_slot = 3;
    // Four different bytes, so the expected datagram also proves the byte order.
    net_session.key = 0x01020304;
    select(MP_ROW_RESTART);
    menu_input(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_EQ(shown("Requesting restart\n"), 1);
    // Type byte 13, then three little-endian 32-bit values: the slot 3, the key 0x01020304 as 4,
    // 3, 2, 1, and a 1.
    EXPECT_EQ(received(), (std::vector<uint8_t>{13, 3, 0, 0, 0, 4, 3, 2, 1, 1, 0, 0, 0}));
}

TEST_F(Multiplayer, TheRiderTableListsTheOwnAndRemoteRidersWhileRacing) {
    NetSession& s = net_session;
    s.lineup[0] = 1;
    s.lineup[2] = 2;  // a robot of the lineup: not a network rider
    s.lineup[5] = 5;
    s.lineup[39] = 5;
    s.riders[0] = NetRiderInfo{"cr250", nullptr, nullptr, nullptr, nullptr, "Me", "7"};
    s.riders[5] = NetRiderInfo{"yz125", nullptr, nullptr, nullptr, nullptr, "Other", "12"};
    // Null bike and name must come out as empty strings in the table, not as null pointers.
    s.riders[39] = NetRiderInfo{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "99"};
    s.ping[0] = 64;
    s.ping[5] = 13;
    s.ping[39] = 0xFFFFFFF0u;  // an echo from before the own clock

    MultiplayerRider riders[NET_RIDER_SLOTS];
    EXPECT_EQ(menu_multiplayer_riders(riders), 0);  // no socket
    open_to_receiver();
    s.state = NET_STATE_LOADED;
    EXPECT_EQ(menu_multiplayer_riders(riders), 0);
    EXPECT_EQ(count(planned_texts(), "Slot"), 0);

    s.state = NET_STATE_RACING;
    // Three, not four: slot 2 holds a robot. This is an assertion because the loop below reads
    // three entries that would otherwise be unfilled.
    ASSERT_EQ(menu_multiplayer_riders(riders), 3);
    struct Row {
        int slot, ping_ms;
        const char *number, *bike, *name;
    } rows[] = {{0, 500, "7", "cr250", "Me"}, {5, 101, "12", "yz125", "Other"}, {39, INT32_MAX, "99", "", ""}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(riders[i].slot, rows[i].slot);
        EXPECT_EQ(riders[i].ping_ms, rows[i].ping_ms);
        EXPECT_STREQ(riders[i].number, rows[i].number);
        EXPECT_STREQ(riders[i].bike, rows[i].bike);
        EXPECT_STREQ(riders[i].name, rows[i].name);
    }
    const std::vector<std::string> texts = planned_texts();
    for (const char* t : {"Slot", "Ping", "No.", "Bike", "Name", "500", "yz125", "Other", "39"})
        EXPECT_EQ(count(texts, t), 1) << t;
    EXPECT_EQ(count(texts, "Disconnect"), 1);
}

TEST_F(Multiplayer, ARaceFromAMenuLeavesTheServerAndSendsTheRiderAgain) {
    open_to_receiver();
    net_session.state = NET_STATE_RACING;
    net_session.own_slot = 1;
    net_session.key = 9;
    menu_open_screen(MENU_SCREEN_TIME_TRIAL);
    menu_input(KEY_DOWN);
    menu_input(KEY_ENTER);  // "Start"
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_FALSE(net_socket_open());
    // Raised so that the rider's details go out again on a later connection.
    EXPECT_EQ(net_session.rider_info_changed, 1);
    // Type byte 15, then slot 1 and key 9 as little-endian 32-bit values. The datagram is already
    // queued at the receiver, so it can be read although the client's socket is closed.
    EXPECT_EQ(received(), (std::vector<uint8_t>{15, 1, 0, 0, 0, 9, 0, 0, 0}));  // the disconnect
}

}  // namespace
