// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A long session with the gamepad and the keyboard, through the real game
 * and the library's own joystick driver (the pad of support/pad_device.h),
 * as players have played it: the menu screens and the options by pad, a
 * game started with Start, the quit prompt answered with B and with
 * Start, the stick held down to the game's end, A, Start and B at the
 * game-over frame, and a name typed on the keyboard. Back at the title the
 * pad still moves the pointer, step by step round the menu, and chooses
 * EXIT.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "../../src/data/colours.h"
#include "../support/highscore_file.h"
#include "../support/pad_device.h"
#include "cycle.h"
#include "harness.h"
#include "pad_play.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* The options screen's values: NEXT SHAPE's "ON" or "OFF" at (370, 228). */
bool next_shape_shown_on()
{
    const screen_image img = grab_picture(365, 225, 45, 20);
    return title_pixels(img, 365, 225, 391, 244, item_colour) > 0 &&
           title_pixels(img, 392, 225, 409, 244, item_colour) == 0;
}

/* The panel's part of the screen shows `name` with the pad's lines. */
bool panel_with(const std::string &name, int cursor)
{
    return name_entry_differences(grab_picture(160, 150, 315, 165), name, cursor) == 0;
}

} // namespace

TEST(GamepadSession, ThePadStillAnswersAfterALongSessionWithTheKeyboard)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad, true));
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();

    /* HELP with A, left with B; HIGHSCORES with Start, left with Back. */
    ASSERT_TRUE(pad_point_at(pad, 4));
    ASSERT_TRUE(hold_until(pad, a_button, menu_closing));
    sleep_ms(500);
    ASSERT_TRUE(hold_until(pad, b_button, [] { return main_menu_at(4); }));
    ASSERT_TRUE(pad_point_at(pad, 2));
    ASSERT_TRUE(hold_until(pad, start_button, menu_closing));
    sleep_ms(500);
    ASSERT_TRUE(hold_until(pad, back_button, [] { return main_menu_at(2); }));

    /* OPTIONS with A: NEXT SHAPE off with the stick, on again with the
     * D-pad; back with Back. */
    ASSERT_TRUE(pad_point_at(pad, 1));
    ASSERT_TRUE(hold_until(pad, a_button, menu_closing));
    ASSERT_TRUE(wait_until([] { return options_shown(grab_screen()); }, 5000));
    ASSERT_TRUE(wait_until(next_shape_shown_on, 5000));
    ASSERT_TRUE(use_until(
        pad, stick_right, [] { return !next_shape_shown_on(); }, 60));
    ASSERT_TRUE(use_until(pad, dpad_left, next_shape_shown_on, 60));
    ASSERT_TRUE(hold_until(pad, back_button, [] { return main_menu_at(1); }));

    /* A game started with Start; the quit prompt answered B, then Start. */
    ASSERT_TRUE(pad_point_at(pad, 0));
    ASSERT_TRUE(hold_until(pad, start_button, menu_closing));
    ASSERT_TRUE(wait_for_play_screen());
    ASSERT_TRUE(wait_until([] { return !occupied_cells_now().empty(); }, 10000));
    for (const pad_use &no : {b_button, start_button}) {
        SCOPED_TRACE(no.what);
        ASSERT_TRUE(hold_until(pad, start_button, quit_prompt_up));
        ASSERT_TRUE(hold_until(pad, no, [] { return !quit_prompt_up(); }));
    }

    /* The stick held down to the game's end; A, Start and B; a name typed
     * on the keyboard. */
    ASSERT_TRUE(pad.send(stick_down.down));
    ASSERT_TRUE(wait_until([] { return is_game_over_frame(grab_screen()); }, 180000));
    ASSERT_TRUE(pad.send(stick_down.up));
    ASSERT_TRUE(hold_until(pad, a_button, [] { return panel_with("", 0); }));
    for (const pad_use &use : {start_button, b_button}) {
        ASSERT_TRUE(pad.send(use.down));
        sleep_ms(100);
        ASSERT_TRUE(pad.send(use.up));
        sleep_ms(300);
    }
    ASSERT_TRUE(tap_until(XK_p, [] { return panel_with("p", 1); }));
    ASSERT_TRUE(tap_until(XK_d, [] { return panel_with("pd", 2); }));
    ASSERT_TRUE(tap_until(XK_Return, [] { return wait_for_title_menu(100); }));
    EXPECT_EQ(
        g.read_file("highscore.dat"),
        files::table_file({{"pd", 0}, {"LOW0", -1}, {"LOW1", -2}, {"LOW2", -3}, {"LOW3", -4}}));

    /* Six steps down with the stick, each seen, round to where the pointer
     * began; then EXIT with the D-pad, chosen with A. */
    int at = -1;
    ASSERT_TRUE(wait_until([&] { return (at = main_menu_entry()) >= 0; }, 10000));
    for (int step = 1; step <= 6; step++) {
        const int next = (at + 1) % 6;
        ASSERT_TRUE(use_until(pad, stick_down, [next] { return main_menu_at(next); }))
            << "step " << step << ": the stick no longer moves the pointer";
        at = next;
    }
    ASSERT_TRUE(pad_point_at(pad, 5));
    ASSERT_TRUE(hold_until(pad, a_button, menu_closing)) << "A does not choose EXIT";
    ASSERT_TRUE(g.wait_exit(20000));
    EXPECT_TRUE(WIFEXITED(g.exit_status()) && WEXITSTATUS(g.exit_status()) == 0);
    EXPECT_EQ(g.stderr_text(), "");
}
