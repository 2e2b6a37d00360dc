// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill.h: the picture filled sharply into a size that is no whole multiple
 * of it: each pixel enlarged by the whole scale just above the one needed,
 * then the whole reduced smoothly, by linear interpolation between the
 * centres, to the size wanted (scaling.h chooses that size). Plain
 * functions; x_picture makes a filled picture with them, and x_render
 * finds the pixels a region touches.
 */
#ifndef FILL_H_INCLUDED
#define FILL_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <vector>

#include "desktop/scaling.h"

/* One screen pixel of a filled picture, along one of its axes: the
 * picture's pixel it shows, and how much of the next one is blended in,
 * in 256ths (0..255). */
struct fill_sample {
    uint16_t from = 0;
    uint16_t weight = 0;
};

/* The samples of `size` screen pixels (more than `pixels`) that show
 * `pixels` pixels of the picture along one axis, into `out` (room for
 * `size`): the pixels enlarged by the whole scale just above size /
 * pixels, then reduced to `size` by linear interpolation between the
 * centres. Only a screen pixel across the edge of two picture pixels
 * blends them; where `size` is a whole multiple of `pixels`, none does. */
void fill_samples(int pixels, int size, fill_sample *out);

/* A run of screen pixels along one axis, or of picture pixels. */
struct span {
    int first = 0, count = 0;
};

/* The screen pixels of the axis `samples` (`size` of them) that show any
 * of the picture pixels first .. first + count - 1. */
span screen_span(const fill_sample *samples, int size, int first, int count);

/* The picture pixels that the screen pixels first .. first + count - 1 of
 * the axis `samples` show. */
span picture_span(const fill_sample *samples, int first, int count);

/* A filled picture of width x height screen pixels: the samples of its
 * columns and rows, and room for the picture's rows filled across. */
struct fill_plan {
    int width = 0, height = 0;
    std::vector<fill_sample> columns, rows;
    std::vector<uint32_t> across; /* screen_height rows of `width` pixels */
};

/* Plans the picture filled into width x height screen pixels (each more
 * than the picture's). */
void plan_fill(fill_plan &plan, int width, int height);

/* Makes the screen pixels of a filled picture that show the region `r` of
 * the picture (cut to it): the picture's rows they need filled across,
 * then each screen row one of those or two blended. Pixels are four bytes
 * of one 8-bit colour each (any order), blended byte by byte; `from` is
 * the picture, `to` the filled one, their rows `from_pitch` and `to_pitch`
 * bytes apart. Returns the screen pixels made; width 0 where none. */
area fill_region(fill_plan &plan, const unsigned char *from, size_t from_pitch, unsigned char *to,
                 size_t to_pitch, const area &r);

#endif
