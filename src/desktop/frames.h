// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frames.h: showing the game's frames. The game composes each frame of
 * 640 x 480 pixels in 256 colours in a bitmap of its own; only the rows and
 * columns that differ from the frame last shown travel to the screen, and
 * they go to the X server at once.
 */
#ifndef FRAMES_H_INCLUDED
#define FRAMES_H_INCLUDED

struct BITMAP;

/* Makes the record of what the screen shows (black); 0, or -1 where there
 * is no memory for it. Called once the mode is set. */
int open_frames();
/* The screen and the record black again, as a new mode would leave them. */
void clear_frames();
/* Frees the record. */
void close_frames();

/* Shows `frame` (screen-sized): only its rows and columns that differ from
 * the frame last shown are sent to the screen, and they go to the X server
 * at once. */
void show_frame(BITMAP *frame);
/* Blits straight to the screen, keeping the record of what it shows. */
void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width,
                    int height);

#endif
