// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill_reading.h: the harness's reading of a filled picture, one that the
 * game shows at a size that is no whole scale of 640 x 480: the sharp fill
 * undone. By its definition each picture pixel is enlarged by the whole
 * scale just above the one needed and the whole reduced by linear
 * interpolation between the centres: along each axis a screen pixel shows
 * one picture pixel, or two blended where it lies across their edge, and
 * each picture pixel shows at more than half in some screen pixel. Those
 * screen pixels, one a picture pixel, give a system of equations with two
 * unknowns each, solved exactly: the picture's colours come back within a
 * level or two where the game filled it as defined, and wrong where it
 * did not (blurred, or shown pixel by pixel).
 */
#ifndef FILL_READING_H_INCLUDED
#define FILL_READING_H_INCLUDED

#include <vector>

#include "harness.h"

namespace e2e
{

/* One axis of the picture filled into `size` screen pixels, by the
 * definition: for each of its `pixels` picture pixels, the screen pixel it
 * shows most in, how much (0.5..1), and the other picture pixel blended
 * in there, or -1 for none. */
struct fill_axis {
    int pixels = 0, size = 0;
    std::vector<int> at;
    std::vector<double> own;
    std::vector<int> other;
};

/* The axis of `pixels` picture pixels filled into `size` screen pixels. */
fill_axis axis_filled(int pixels, int size);

/* Reads the part (x, y, w, h) of the picture, filled width x height large
 * at (left, top) of the screen (or of the window read instead): a
 * 640 x 480 image, black outside the part and where the screen cannot be
 * read. */
screen_image read_filled(int left, int top, int width, int height, int x, int y, int w, int h);

} // namespace e2e

#endif
