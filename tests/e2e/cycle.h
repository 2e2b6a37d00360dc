// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * cycle.h: the steps of a game cycle as a player takes them, for tests
 * that walk through whole cycles (the soak, the devices, the close button,
 * the installed game).
 */
#ifndef CYCLE_H_INCLUDED
#define CYCLE_H_INCLUDED

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e
{

/* The library's set-up file that makes it run the game in a window, as on
 * a desktop where full screen is not possible, in silence. */
extern const char windowed_setup[];

/* From the title menu: START, and the play screen with a shape on it. */
bool start_from_title();

/* During play: Escape until the quit prompt is up, and a moment more, in
 * which the prompt empties the key buffer before it reads the answer. */
bool open_quit_prompt();

/* During play: Escape, then Y at the prompt, and the title menu again. */
bool quit_with_y();

/* From the title menu: EXIT. True once the menu has taken it. */
bool exit_from_title();

/* During play: Down held until the game is over, that is until the grey
 * game-over frame shows, or the name entry's panel that the held key may
 * bring up at once. */
bool hold_down_until_over(int timeout_ms = 180000);

/* A highscore.dat of five records whose scores are all below any score a
 * game can make (the next game over asks for a name), named LOW0 to LOW4,
 * or all above it, named TOP0 to TOP4. */
std::vector<unsigned char> table_to_beat(bool beatable);

/* A place where the game waits for the player, and the way there from the
 * open title menu. */
struct waiting_place {
    const char *what;
    bool beatable_table; /* start the game with table_to_beat(beatable_table) */
    std::function<bool()> reach;
};

/* Every kind of place the game waits at: the title menu, the options
 * screen, the high-score listing, play, the quit prompt, the game-over
 * frame and the name entry with a name half typed. */
const std::vector<waiting_place> &waiting_places();

/* The one of waiting_places() whose `what` is `what`. */
const waiting_place &waiting_place_named(const std::string &what);

} // namespace e2e

#endif
