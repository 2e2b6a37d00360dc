// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * objects.h: the two calls through which the game cycle reaches the shape
 * mechanics.
 */
#ifndef OBJECTS_H_INCLUDED
#define OBJECTS_H_INCLUDED

/* Empties the block pool and makes the first shape of a game. */
void objects_init();

/* The game logic of one frame of the play loop. */
void objects_update();

#endif
