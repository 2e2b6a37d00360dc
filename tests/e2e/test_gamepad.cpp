// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The real game with a gamepad, through the library's own Linux joystick
 * driver: a pad served through FUSE (support/pad_device.h), named to the
 * library by joystick_device_0 in the allegro.cfg of the game's HOME, with
 * no settings file. The menus and a game are played with the pad alone, to
 * EXIT; a pad that goes during play, while a direction is held, opens the
 * quit prompt and leaves nothing held, the keyboard plays on, and the pad
 * plugged in again plays at the next title screen; and the settings file
 * binds other buttons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "../support/pad_device.h"
#include "../support/shape_catalogue.h"
#include "cycle.h"
#include "harness.h"
#include "pad_play.h"
#include "screen_checks.h"

using namespace e2e;
using playfield::cell;

namespace
{

using cell_set = std::set<cell>;

/* The cells of the falling shape: those not in the pile `stack`. */
cell_set falling(const cell_set &stack)
{
    cell_set out;
    for (const cell &c : occupied_cells_now())
        if (!stack.count(c))
            out.insert(c);
    return out;
}

struct extent {
    int left = 99, right = -1, top = 99, bottom = -1;
    int width() const
    {
        return right - left + 1;
    }
    int height() const
    {
        return bottom - top + 1;
    }
};

extent extent_of(const cell_set &cells)
{
    extent e;
    for (const cell &c : cells) {
        e.left = std::min(e.left, c.col);
        e.right = std::max(e.right, c.col);
        e.top = std::min(e.top, c.row);
        e.bottom = std::max(e.bottom, c.row);
    }
    return e;
}

/* Waits for a new shape of four cells in the top rows, apart from `stack`. */
bool wait_for_new_shape(const cell_set &stack, cell_set &shape)
{
    return wait_until(
        [&] {
            shape = falling(stack);
            return shape.size() == 4 && extent_of(shape).top <= 1;
        },
        20000);
}

} // namespace

TEST(Gamepad, PlaysTheMenusAndAGameToExit)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad));
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    EXPECT_TRUE(wait_until([] { return main_menu_at(0); }, 5000));

    /* The stick and the D-pad move the pointer, both ways round. */
    EXPECT_TRUE(use_until(pad, stick_down, [] { return main_menu_at(1); }));
    EXPECT_TRUE(use_until(pad, dpad_up, [] { return main_menu_at(0); }));
    EXPECT_TRUE(use_until(pad, dpad_up, [] { return main_menu_at(5); }));
    EXPECT_TRUE(use_until(pad, dpad_down, [] { return main_menu_at(0); }));

    /* OPTIONS with A, left with B; HIGHSCORES with Start, left with Back. */
    const struct {
        int entry;
        pad_use choose, leave;
    } screens[] = {{1, a_button, b_button}, {2, start_button, back_button}};
    for (const auto &s : screens) {
        SCOPED_TRACE(std::string(s.choose.what) + " and " + s.leave.what);
        ASSERT_TRUE(pad_point_at(pad, s.entry));
        ASSERT_TRUE(use_until(pad, s.choose, menu_closing));
        if (s.entry == 1) {
            EXPECT_TRUE(wait_until([] { return options_shown(grab_screen()); }, 5000));
        }
        sleep_ms(300);
        ASSERT_TRUE(use_until(
            pad, s.leave, [s] { return main_menu_at(s.entry); }, 150))
            << "the screen did not go back to the menu";
    }

    /* START with A; the first shape that is not a square is played. */
    ASSERT_TRUE(pad_point_at(pad, 0));
    ASSERT_TRUE(use_until(pad, a_button, menu_closing));
    ASSERT_TRUE(wait_for_play_screen());
    cell_set stack, shape;
    for (int drops = 0;; drops++) {
        ASSERT_LT(drops, 4) << "four squares in a row";
        ASSERT_TRUE(wait_for_new_shape(stack, shape))
            << "no new shape: " << show_cells(falling(stack));
        if (extent_of(shape).width() != extent_of(shape).height())
            break;
        /* The stick held down drops the square onto the pile. */
        ASSERT_TRUE(pad.send(stick_down.down));
        EXPECT_TRUE(
            wait_until([&] { return extent_of(falling(stack)).bottom >= 19 - 2 * drops; }, 5000));
        ASSERT_TRUE(pad.send(stick_down.up));
        stack = occupied_cells_now();
    }
    /* Let it fall a row or two, so that every shape has room to turn. */
    sleep_ms(1300);

    /* Sideways with the D-pad and the stick. */
    const struct {
        pad_use use;
        int direction;
    } moves[] = {{dpad_left, -1}, {stick_right, 1}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.use.what);
        const extent before = extent_of(falling(stack));
        EXPECT_TRUE(use_until(pad, m.use, [&] {
            return (extent_of(falling(stack)).left - before.left) * m.direction >= 1;
        }));
    }
    /* A turns one way, B the other: the shape's width and height swap. */
    for (const pad_use &turn : {a_button, b_button}) {
        SCOPED_TRACE(turn.what);
        const extent before = extent_of(falling(stack));
        cell_set after;
        EXPECT_TRUE(use_until(pad, turn,
                              [&] {
                                  after = falling(stack);
                                  return after.size() == 4 &&
                                         extent_of(after).width() == before.height() &&
                                         extent_of(after).height() == before.width();
                              }))
            << "no turn: " << show_cells(after);
    }
    save_screenshot("gamepad_play");

    /* Start opens the quit prompt; B goes on playing, and so does Start
     * pressed again; A ends the game. */
    for (const pad_use &no : {b_button, start_button}) {
        SCOPED_TRACE(no.what);
        ASSERT_TRUE(use_until(pad, start_button, quit_prompt_up));
        ASSERT_TRUE(use_until(pad, no, [] { return !quit_prompt_up(); }));
        const cell_set now = falling(stack);
        EXPECT_TRUE(wait_until([&] { return falling(stack) != now; }, 3000))
            << "the game did not go on";
    }
    ASSERT_TRUE(use_until(pad, start_button, quit_prompt_up));
    ASSERT_TRUE(use_until(pad, a_button, [] { return !quit_prompt_up(); }));
    ASSERT_TRUE(wait_for_title_menu());

    /* EXIT with A. */
    ASSERT_TRUE(pad_point_at(pad, 5));
    ASSERT_TRUE(use_until(pad, a_button, menu_closing));
    ASSERT_TRUE(g.wait_exit(20000));
    EXPECT_TRUE(WIFEXITED(g.exit_status()) && WEXITSTATUS(g.exit_status()) == 0);
    EXPECT_EQ(g.stderr_text(), "");
}

TEST(Gamepad, APadThatGoesDuringPlayOpensTheQuitPromptAndLeavesNothingHeld)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    game g(game_with_pad(pad));
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(use_until(pad, a_button, menu_closing));
    ASSERT_TRUE(wait_for_play_screen());
    cell_set shape;
    ASSERT_TRUE(wait_for_new_shape({}, shape));
    sleep_ms(300);

    /* The D-pad held left, and the pad goes before the hold repeats. */
    const extent before = extent_of(falling({}));
    ASSERT_TRUE(pad.send(dpad_left.down));
    ASSERT_TRUE(wait_until([&] { return extent_of(falling({})).left < before.left; }, 2000));
    ASSERT_TRUE(pad.unplug());
    EXPECT_TRUE(wait_until(quit_prompt_up, 5000)) << "no quit prompt when the pad went";
    ASSERT_TRUE(g.running()) << "the game ended when the pad went";
    save_screenshot("gamepad_gone");

    /* N goes on playing: the shape falls, straight down, the hold gone. */
    sleep_ms(100);
    ASSERT_TRUE(tap_until(XK_n, [] { return !quit_prompt_up(); }));
    const extent at_prompt = extent_of(falling({}));
    ASSERT_GT(at_prompt.left, 0) << "the shape is at the wall: a hold could not show";
    EXPECT_TRUE(wait_until([&] { return extent_of(falling({})).top >= at_prompt.top + 2; }, 5000))
        << "the game did not go on";
    EXPECT_EQ(extent_of(falling({})).left, at_prompt.left) << "the shape ran away sideways";

    /* The keyboard plays on, and the game ends as ever. A pad plugged in
     * meanwhile plays when the title screen is back. */
    EXPECT_TRUE(tap_until(XK_Right, [&] { return extent_of(falling({})).left > at_prompt.left; }));
    ASSERT_TRUE(pad.plug());
    ASSERT_TRUE(quit_with_y());
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 5000));
    EXPECT_TRUE(use_until(pad, dpad_down, [] { return main_menu_at(1); }))
        << "the pad plugged in again does not play";
    ASSERT_TRUE(exit_from_title());
    ASSERT_TRUE(g.wait_exit(20000));
    EXPECT_TRUE(WIFEXITED(g.exit_status()) && WEXITSTATUS(g.exit_status()) == 0);
    EXPECT_EQ(g.stderr_text(), "");
}

TEST(Gamepad, TheSettingsFileBindsOtherButtons)
{
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    const std::string home = pad.home();
    std::filesystem::create_directories(home + "/.config/quadfall");
    std::ofstream(home + "/.config/quadfall/quadfall.cfg")
        << "[pad]\nquit_prompt = button4\nno = button5\nchoose = button3\n";
    game g(game_with_pad(pad));
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();

    /* Button 3 chooses START. */
    ASSERT_TRUE(use_until(pad, pad_button_use("button 3", 3), menu_closing));
    ASSERT_TRUE(wait_for_play_screen());
    cell_set shape;
    ASSERT_TRUE(wait_for_new_shape({}, shape));

    /* Button 4 opens the quit prompt, Start does not; button 5 answers no. */
    ASSERT_TRUE(use_until(pad, pad_button_use("button 4", 4), quit_prompt_up));
    ASSERT_TRUE(use_until(pad, pad_button_use("button 5", 5), [] { return !quit_prompt_up(); }));
    ASSERT_TRUE(pad.tap(pad_start, 150));
    EXPECT_FALSE(wait_until(quit_prompt_up, 1500)) << "Start still opens the quit prompt";
    ASSERT_TRUE(quit_with_y());
    ASSERT_TRUE(exit_from_title());
    ASSERT_TRUE(g.wait_exit(20000));
    EXPECT_EQ(g.stderr_text(), "");
}
