// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_render.h: the filled picture made by the X server, through its RENDER
 * extension. The library's 640 x 480 picture goes to a pixmap of the
 * server's, as it would go to the window at scale 1; the server enlarges
 * each pixel by the whole scale just above the one needed into a second
 * pixmap, and reduces that onto the drawing window with its bilinear
 * filter: the sharp fill of fill.h, with the work in the server. Only
 * the regions that change travel and are redrawn. Everything here runs
 * under the library's X lock; x_picture calls it.
 */
#ifndef X_RENDER_H_INCLUDED
#define X_RENDER_H_INCLUDED

#include "desktop/fill.h"

/* Makes the server's pixmaps and pictures for the picture filled into
 * width x height pixels of the drawing window; `shm`: the library's image
 * goes to the server through shared memory. False, with nothing made,
 * where the server cannot: no RENDER of version 0.10 or later, no picture
 * format for the window's visual, or a refused request. */
bool open_server_fill(int width, int height, bool shm);

/* Frees what open_server_fill made; nothing where it made nothing. */
void close_server_fill();

/* Sends the region `r` of the library's picture (picture pixels, cut to
 * it) and has the server fill the screen pixels that show it, whose
 * samples `plan` holds; returns those pixels. */
area put_server_fill(const fill_plan &plan, const area &r);

#endif
