// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill_checks.h: the picture as a screen shows it in each way of scaling,
 * read back. Where it should stand (the rule of each way, counted here on
 * its own), and a filled picture held against the 640 x 480 picture it
 * shows by the geometry of the picture's pixels on the screen: a screen
 * pixel wholly inside one picture pixel shows that pixel's colour, one
 * across an edge a colour between those of the pixels it lies across. So
 * every pixel keeps its size within one screen pixel, edges blend over one
 * screen pixel at most, and where none blends the fill was not smooth.
 */
#ifndef FILL_CHECKS_H_INCLUDED
#define FILL_CHECKS_H_INCLUDED

#include <string>
#include <vector>

#include "harness.h"

namespace e2e
{

/* Where the picture stands on a screen (or in a window) and how large,
 * pixels, and its whole scale; 0 where it is filled. */
struct picture_place {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
};

/* The picture's place, full screen on a monitor of width x height, in the
 * way `way` ("auto", "whole" or "fill"): whole, the largest whole scale
 * that fits, centred; fill, the largest 4:3 rectangle, centred, a whole
 * scale where it is one; auto, whole where that covers at least 85% of
 * the height (of the width where the width limits it), else fill. */
picture_place place_in(int width, int height, const std::string &way);

/* A 640 x 480 picture in the screen's colours, and which of its rows are
 * known (lines whose words are ours to choose are not). */
struct known_picture {
    screen_image image;
    std::vector<bool> known_rows = std::vector<bool>(480, true);
};

/* Why the part `place` of `shown` (read from the screen) is not `picture`
 * filled sharply into it; empty if it is. */
std::string fill_mismatch(const screen_image &shown, const picture_place &place,
                          const known_picture &picture);

/* Why the part `place` of `shown` is not `picture` at the place's whole
 * scale, each pixel a square of its colour; empty if it is. */
std::string whole_mismatch(const screen_image &shown, const picture_place &place,
                           const known_picture &picture);

/* Pixels of `shown` outside `place` that are not black. */
int lit_around(const screen_image &shown, const picture_place &place);

/* Why the screen's area (x0, y0, width, height), a screen or a monitor,
 * does not show `picture` as `place` (in the area's coordinates) says,
 * black around; empty if it does. */
std::string placed_mismatch(int x0, int y0, int width, int height, const picture_place &place,
                            const known_picture &picture);

} // namespace e2e

#endif
