// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_play.cpp: the gamepad used as a player uses it.
 */
#include "pad_play.h"

#include "cycle.h"
#include "screen_checks.h"

namespace e2e
{

// Button 3, for example, gives "button 3 1" to press and "button 3 0" to let go.
pad_use pad_button_use(const char *what, int number)
{
    return {what, "button " + std::to_string(number) + " 1",
            "button " + std::to_string(number) + " 0"};
}

// Letting go always returns the axis to 0, whichever way `value` pushed it.
pad_use pad_axis_use(const char *what, int number, int value)
{
    return {what, "axis " + std::to_string(number) + " " + std::to_string(value),
            "axis " + std::to_string(number) + " 0"};
}

const pad_use a_button = pad_button_use("A", pad_a), b_button = pad_button_use("B", pad_b),
              start_button = pad_button_use("Start", pad_start),
              back_button = pad_button_use("Back", pad_back);
// A negative full deflection is up or left, and a positive one is down or right.
const pad_use stick_up = pad_axis_use("stick up", pad_stick_y, -pad_axis_max),
              stick_down = pad_axis_use("stick down", pad_stick_y, pad_axis_max),
              stick_left = pad_axis_use("stick left", pad_stick_x, -pad_axis_max),
              stick_right = pad_axis_use("stick right", pad_stick_x, pad_axis_max);
const pad_use dpad_up = pad_axis_use("D-pad up", pad_dpad_y, -pad_axis_max),
              dpad_down = pad_axis_use("D-pad down", pad_dpad_y, pad_axis_max),
              dpad_left = pad_axis_use("D-pad left", pad_dpad_x, -pad_axis_max),
              dpad_right = pad_axis_use("D-pad right", pad_dpad_x, pad_axis_max);

// Any send that fails ends the attempts with false at once, without retrying.
bool use_until(pad_device &pad, const pad_use &use, const std::function<bool()> &seen, int hold_ms)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        if (!pad.send(use.down))
            return false;
        sleep_ms(hold_ms);
        if (!pad.send(use.up))
            return false;
        // `seen` is checked only after the release, and gets two seconds per round.
        const bool done = wait_until(seen, 2000);
        // The 50 ms pause follows every round, whether `seen` held or not, so the next round's
        // press is not joined to this one.
        sleep_ms(50);
        if (done)
            return true;
    }
    return false;
}

bool hold_until(pad_device &pad, const pad_use &use, const std::function<bool()> &seen,
                int timeout_ms)
{
    if (!pad.send(use.down))
        return false;
    const bool done = wait_until(seen, timeout_ms);
    /* Let go for a few frames, so that the next use is a new press. */
    const bool let_go = pad.send(use.up);
    sleep_ms(50);
    // The release is sent even after a timeout; true needs both `seen` and a sent release.
    return done && let_go;
}

bool pad_point_at(pad_device &pad, int entry)
{
    int at = -1;
    // This waits up to 10 s for the menu to show an entry, which `at` then holds.
    if (!wait_until([&] { return (at = main_menu_entry()) >= 0; }, 10000))
        return false;
    while (at != entry) {
        // The pointer only moves down, wrapping from 5 to 0. From 4 to 1, for example, it steps 5,
        // 0, 1.
        const int next = (at + 1) % 6;
        if (!use_until(pad, dpad_down, [next] { return main_menu_at(next); }))
            return false;
        at = next;
    }
    return true;
}

bool menu_closing()
{
    // Only the region that holds the menu's entries is read, which is much faster than a whole
    // grab.
    return !main_menu_shown(grab_picture(200, 180, 211, 221));
}

game::options game_with_pad(pad_device &pad, bool beatable)
{
    game::options o;
    // The high-score table is always written, beatable or not.
    o.env.push_back("HOME=" + pad.home());
    o.highscore = table_to_beat(beatable);
    o.has_highscore = true;
    return o;
}

} // namespace e2e
