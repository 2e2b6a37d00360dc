// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_picture.h: the picture on its way to the game's window. The library
 * converts every region drawn on its screen to the X server's pixel format
 * and then puts it on its drawing window; this module takes over that last
 * step and puts the region enlarged by a whole scale, or filling the size
 * laid out for it (scaling.h), from an image of its own, through shared
 * memory where the server takes it and plainly where it does not; a
 * filled picture the server makes itself where it can (x_render.h). Once
 * the picture has stood still, it puts again what changed, for a
 * compositing window manager that missed it. Everything here runs under
 * the library's X lock.
 */
#ifndef X_PICTURE_H_INCLUDED
#define X_PICTURE_H_INCLUDED

#include "desktop/scaling.h"

/* Takes over the library's last step. `library_shm_refused`: the server
 * refused the library's own shared-memory image, so even at scale 1 the
 * picture goes through a plain image of this module's. */
void take_over_picture(bool library_shm_refused);
/* Gives the last step back to the library and frees the image. */
void give_back_picture();

/* Makes the image for the picture laid out as `layout`; returns the layout
 * the picture now has: `layout`; a whole scale where the server's pixels
 * are not of four bytes, which a filled picture needs; or scale 1 where no
 * image of that size could be made. */
picture_layout use_picture_layout(const picture_layout &layout);
/* The layout the picture is put in. */
picture_layout picture_layout_now();
/* True where the picture is put as `layout` as well as it can be. */
bool picture_ready_for(const picture_layout &layout);

/* Puts the region (x, y, w, h) of the picture, pixels of the 640 x 480
 * picture, on the drawing window, enlarged or filled. */
void put_picture(int x, int y, int w, int h);

/* The picture's pixels that the drawing window's pixels `exposed` show,
 * cut to the picture; width 0 where none. */
area picture_pixels_shown(const area &exposed);

/* Once nothing has been put for 0.1 s, puts once more what was put since
 * the picture last stood still, and again after 1 s, so that a compositing
 * window manager that missed the last change shows it; called on every
 * pass of the event handling, on either thread. */
void settle_picture();

#endif
