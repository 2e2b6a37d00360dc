// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_play.h: the gamepad used as a player uses it, for the end-to-end
 * tests that play with the pad of support/pad_device.h: a control pressed
 * and let go until the game shows it saw it, the menu pointer moved by the
 * D-pad, and a game whose HOME names the pad to the library.
 */
#ifndef PAD_PLAY_H_INCLUDED
#define PAD_PLAY_H_INCLUDED

#include <functional>
#include <string>

#include "../support/pad_device.h"
#include "harness.h"

namespace e2e
{

/* One use of the pad: the control file's commands that press and let go
 * of a control, and the control's name for messages. */
struct pad_use {
    const char *what;
    std::string down, up;
};

/* Pressing button `number`, and pushing axis `number` to `value`. */
pad_use pad_button_use(const char *what, int number);
pad_use pad_axis_use(const char *what, int number, int value);

/* The controls of the common pad layout. */
extern const pad_use a_button, b_button, start_button, back_button;
extern const pad_use stick_up, stick_down, stick_left, stick_right;
extern const pad_use dpad_up, dpad_down, dpad_left, dpad_right;

/* Uses the control for `hold_ms` until `seen` holds, at most three times,
 * as tap_until does with a key: the game reads the pad once a frame, so
 * `seen` must show within two seconds of a use the game saw. */
bool use_until(pad_device &pad, const pad_use &use, const std::function<bool()> &seen,
               int hold_ms = 100);

/* Holds the control down until `seen` holds, at most `timeout_ms`, then
 * lets it go: for a control that acts once however long it is held (the
 * name entry's), a press the game cannot miss however busy the machine. */
bool hold_until(pad_device &pad, const pad_use &use, const std::function<bool()> &seen,
                int timeout_ms = 10000);

/* From the open main menu, moves the pointer down to `entry` with the
 * D-pad, a step at a time: true once it stands there. */
bool pad_point_at(pad_device &pad, int entry);

/* The title menu's box has begun to close: its entries are gone. */
bool menu_closing();

/* A game of the built binary whose HOME names the pad to the library,
 * with a high-score table that no game beats (`beatable` false) or that
 * every game beats. */
game::options game_with_pad(pad_device &pad, bool beatable = false);

} // namespace e2e

#endif
