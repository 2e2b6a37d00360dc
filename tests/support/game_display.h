// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game_display.h: the game's own display set-up for unit tests that draw.
 * Starts the library once per test program on the real X display, in a
 * temporary working directory holding the built gamedata.dat, and runs the
 * game's display_init, so that buffer, pattern and data are those of a
 * game cycle.
 */
#ifndef GAME_DISPLAY_H_INCLUDED
#define GAME_DISPLAY_H_INCLUDED

#include <string>

/* Idempotent. Fails the calling test (by assertion in the caller's
 * ASSERT_TRUE) when there is no display. */
bool start_game_display();

/* The temporary working directory the game runs in. */
const std::string &game_work_dir();

#endif
