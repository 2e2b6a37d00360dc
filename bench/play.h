// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * play.h: the benchmark's game, started and played through the end-to-end
 * harness: its folder laid out as a player's, and the steps of a game
 * cycle that the measurements wait at. A step that fails gives up the run
 * with a screenshot.
 */
#ifndef PLAY_H_INCLUDED
#define PLAY_H_INCLUDED

#include <string>
#include <vector>

#include "harness.h"

namespace bench
{

/* Tables of high scores: one no game can beat (a game ends without the
 * name entry), and one that every game beats (the name entry). */
constexpr bool unbeatable = false;
constexpr bool beaten_by_any = true;

/* The game, with the built gamedata.dat and a table of high scores that
 * is `beatable` or not, run under `wrapper` (valgrind ...) if it is given;
 * started when a harness game is made with them. */
e2e::game::options game_options(bool beatable, const std::vector<std::string> &wrapper = {});

/* Replaces the table of high scores of a running game. */
void write_highscores(const e2e::game &g, bool beatable);

/* Gives up the run unless `ok`, keeping a screenshot named after `step`
 * in the build folder's screenshots/. */
void expect(bool ok, const char *step);

/* From the title menu: START, then Down held until the game is over; true
 * when the game-over frame (or, with `name_entry`, the name entry) shows. */
bool play_until_over(bool name_entry);

/* From the game-over frame: Enter, and the title menu again. */
bool leave_game_over();

/* From the name entry: a name and Enter, and the title menu again. */
bool enter_name();

/* From a still screen of the menu: Escape, and the title menu again. */
bool leave_menu_screen();

/* From the title menu: EXIT; true once the game has ended with status 0. */
bool exit_game(e2e::game &g);

} // namespace bench

#endif
