// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * autoplayer.h: an automatic player for tests that play a real game to
 * some end: it reads the playfield from the screen and steers each new
 * shape, turned with J and moved with the arrow keys, to the place it
 * likes best, then lets it fall.
 */
#ifndef AUTOPLAYER_H_INCLUDED
#define AUTOPLAYER_H_INCLUDED

#include <gtest/gtest.h>

#include "play_screen.h"

namespace e2e
{

/* The game as the test steers it: the stack it expects, the rows it has
 * seen clear, those its last shape should clear, and whether it goes for
 * complete rows or keeps away from them. */
struct steered_game {
    cell_set stack;
    int lines = 0;
    int pending_lines = 0;
    double row_worth = 8.0;
};

/* Waits for the next shape and steers it to its best place, as far as the
 * game lets it; with `let_it_fall`, drops it there. The rows the last
 * shape should have cleared count once the next shape shows over the
 * stack they leave. If the screen went another way (a turn or a move
 * refused, a shape dropped on while the test was held up on a busy
 * machine), the player starts again from the stack the screen shows under
 * the next new shape. Fails only when no new shape comes. */
::testing::AssertionResult place_next_shape(steered_game &s, bool let_it_fall);

/* The falling shape: the four cells that show a block but are not in the
 * stack, once the screen shows the whole stack. */
bool falling_shape(const cell_set &stack, cell_set *shape);

/* The top row of `cells`; 20 for none. */
int min_row(const cell_set &cells);

} // namespace e2e

#endif
