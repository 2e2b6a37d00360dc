// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A name after a high score, entered with the gamepad through the real
 * game and the library's own joystick driver (the pad of
 * support/pad_device.h): A, B or Back leaves the game-over frame for the
 * panel; the pad alone enters a name, letter by letter, that lands in
 * highscore.dat; the pad and the keyboard mixed; the pad's lines on the
 * panel only while it is plugged in.
 *
 * Each game is played to its end by holding the stick down: every shape
 * drops into the middle of the playfield, the score stays 0, and the
 * table of negative scores (table_to_beat) takes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/highscore_file.h"
#include "../support/pad_device.h"
#include "cycle.h"
#include "harness.h"
#include "pad_play.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* The panel's part of the screen, read on its own. */
screen_image panel_picture()
{
    return grab_picture(160, 150, 315, 165);
}

/* Waits until the panel shows `name`, with the cursor at `cursor` (or, as
 * without a pad, neither cursor nor the pad's lines). */
::testing::AssertionResult panel_shows(const std::string &name, int cursor, int timeout_ms = 5000)
{
    if (wait_until([&] { return name_entry_differences(panel_picture(), name, cursor) == 0; },
                   timeout_ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the panel does not show \"" << name << "\" with the cursor at " << cursor << ": "
           << name_entry_differences(panel_picture(), name, cursor) << " pixels differ";
}

/* From the title menu: START with A, and the stick held down until the
 * grey game-over frame. The stick let go, the frame stays: the hold that
 * ended the game does not act on the name entry. */
::testing::AssertionResult pad_game_to_game_over(pad_device &pad, game &g)
{
    if (!wait_for_title_menu())
        return ::testing::AssertionFailure() << "no title menu; stderr: " << g.stderr_text();
    if (!use_until(pad, a_button, menu_closing) || !wait_for_play_screen() ||
        !wait_until([] { return !occupied_cells_now().empty(); }, 10000))
        return ::testing::AssertionFailure() << "A did not start a game";
    pad.send(stick_down.down);
    const bool over = wait_until([] { return is_game_over_frame(grab_screen()); }, 180000);
    pad.send(stick_down.up);
    if (!over)
        return ::testing::AssertionFailure() << "the game did not end within three minutes";
    sleep_ms(500);
    const screen_image img = grab_screen();
    if (!is_game_over_frame(img) || name_entry_up(img))
        return ::testing::AssertionFailure() << "the held stick left the game-over frame";
    return ::testing::AssertionSuccess();
}

/* One step of a name's entry: a pad control or a key, and the panel it
 * leaves. A step that changes nothing is given time to have been read. */
struct name_step {
    const char *what;
    const pad_use *use; /* or nullptr for the key */
    unsigned long keysym;
    std::string name;
    int cursor;
    bool changes = true;
};

/* Carries out the steps in turn, each seen on the panel. */
void enter(pad_device &pad, const std::vector<name_step> &steps)
{
    for (const name_step &s : steps) {
        SCOPED_TRACE(s.what);
        auto seen = [&] { return name_entry_differences(panel_picture(), s.name, s.cursor) == 0; };
        if (!s.changes) {
            if (s.use) {
                ASSERT_TRUE(pad.send(s.use->down));
                sleep_ms(100);
                ASSERT_TRUE(pad.send(s.use->up));
            } else {
                tap(s.keysym);
            }
            sleep_ms(400);
            ASSERT_TRUE(panel_shows(s.name, s.cursor));
        } else if (s.use) {
            ASSERT_TRUE(hold_until(pad, *s.use, seen))
                << panel_shows(s.name, s.cursor, 0).message();
        } else {
            ASSERT_TRUE(tap_until(s.keysym, seen)) << panel_shows(s.name, s.cursor, 0).message();
        }
    }
}

/* The table after a game of 0 points named `name`: above the five of
 * table_to_beat(true), the last of which drops out. */
files::bytes table_with(const std::string &name)
{
    return files::table_file({{name, 0}, {"LOW0", -1}, {"LOW1", -2}, {"LOW2", -3}, {"LOW3", -4}});
}

} // namespace

class GamepadLeavesGameOver : public ::testing::TestWithParam<int>
{
};

/* The controls that pass a game-over frame without a high score bring up
 * the panel at once, with the pad's lines and nothing in the name. */
TEST_P(GamepadLeavesGameOver, ForTheNameEntrysPanel)
{
    const pad_use *const uses[] = {&a_button, &b_button, &back_button};
    const pad_use &use = *uses[GetParam()];
    SCOPED_TRACE(use.what);
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad, true));
    ASSERT_TRUE(pad_game_to_game_over(pad, g));
    EXPECT_TRUE(hold_until(pad, use, [] {
        return name_entry_differences(panel_picture(), "", 0) == 0;
    })) << panel_shows("", 0, 0).message();
    if (GetParam() == 0)
        save_screenshot("gamepad_name_entry_empty");
    EXPECT_TRUE(g.running());
}

std::string control_name(const ::testing::TestParamInfo<int> &param)
{
    const char *const names[] = {"A", "B", "Back"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(GamepadNameEntry, GamepadLeavesGameOver, ::testing::Values(0, 1, 2),
                         control_name);

TEST(GamepadNameEntry, ThePadAloneEntersANameThatLandsInTheTable)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad, true));
    ASSERT_TRUE(pad_game_to_game_over(pad, g));

    ASSERT_NO_FATAL_FAILURE(
        enter(pad, {
                       {"stick up leaves the frame with A at the cursor", &stick_up, 0, "A", 0},
                       {"D-pad up: the next letter", &dpad_up, 0, "B", 0},
                       {"stick down: the letter before", &stick_down, 0, "A", 0},
                       {"D-pad down from A: round to the space", &dpad_down, 0, " ", 0},
                       {"Start with spaces only", &start_button, 0, " ", 0, false},
                       {"down again: 9", &stick_down, 0, "9", 0},
                       {"A moves on", &a_button, 0, "9", 1},
                       {"A again, no letter to move on from", &a_button, 0, "9", 1, false},
                       {"up: A at the new place", &dpad_up, 0, "9A", 1},
                       {"stick right moves on", &stick_right, 0, "9A", 2},
                       {"down: a space", &stick_down, 0, "9A ", 2},
                       {"right moves on from the space", &dpad_right, 0, "9A ", 3},
                       {"up: A", &stick_up, 0, "9A A", 3},
                       {"up again: B", &stick_up, 0, "9A B", 3},
                       {"B deletes the letter at the cursor", &b_button, 0, "9A ", 3},
                       {"stick left deletes the one before", &stick_left, 0, "9A", 2},
                       {"D-pad left deletes again", &dpad_left, 0, "9", 1},
                       {"down from no letter: the space", &stick_down, 0, "9 ", 1},
                       {"on from the space", &a_button, 0, "9 ", 2},
                       {"up: A after it", &stick_up, 0, "9 A", 2},
                   }));
    EXPECT_TRUE(keep_screenshot("gamepad_", "name_entry_pad", grab_screen()));

    /* The file has not been touched while the name was entered; Start
     * saves the name with the letter at the cursor. */
    EXPECT_EQ(g.read_file("highscore.dat"), table_to_beat(true));
    ASSERT_TRUE(hold_until(
        pad, start_button, [] { return wait_for_title_menu(100); }, 60000))
        << "Start did not end the name entry";
    EXPECT_EQ(g.read_file("highscore.dat"), table_with("9 A"));
    EXPECT_EQ(g.stderr_text(), "");
}

TEST(GamepadNameEntry, ThePadAndTheKeysMixAndThePadsLinesShowOnlyWhileItIsPluggedIn)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad, true));
    ASSERT_TRUE(pad_game_to_game_over(pad, g));

    ASSERT_NO_FATAL_FAILURE(
        enter(pad, {
                       {"a key leaves the frame", nullptr, XK_q, "q", 1},
                       {"the pad's letter after it", &stick_up, 0, "qA", 1},
                       {"a letter typed takes its place", nullptr, XK_w, "qw", 2},
                       {"the pad's space", &stick_down, 0, "qw ", 2},
                       {"Backspace takes the pad's letter only", nullptr, XK_BackSpace, "qw", 2},
                       {"the pad's letter again", &stick_up, 0, "qwA", 2},
                       {"moved on from", &a_button, 0, "qwA", 3},
                       {"a letter typed after it", nullptr, XK_e, "qwAe", 4},
                   }));

    /* Unplugged, the panel is as it is without a pad; plugged in again,
     * the pad's lines come back and it plays. */
    ASSERT_TRUE(pad.unplug());
    EXPECT_TRUE(panel_shows("qwAe", no_pad_cursor));
    save_screenshot("gamepad_name_entry_unplugged");
    ASSERT_TRUE(tap_until(
        XK_r, [] { return name_entry_differences(panel_picture(), "qwAer", no_pad_cursor) == 0; }));
    ASSERT_TRUE(pad.plug());
    EXPECT_TRUE(panel_shows("qwAer", 5));
    ASSERT_NO_FATAL_FAILURE(enter(pad, {{"the pad plugged in again", &dpad_up, 0, "qwAerA", 5}}));

    ASSERT_TRUE(tap_until(XK_Return, [] { return wait_for_title_menu(100); }))
        << "Enter did not end the name entry";
    EXPECT_EQ(g.read_file("highscore.dat"), table_with("qwAerA"));
    EXPECT_EQ(g.stderr_text(), "");
}
