// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * scaling.h: the arithmetic of showing the 640 x 480 picture on a larger
 * screen or window: enlarged by a whole number, or filling the largest
 * rectangle of its shape sharply (each pixel enlarged by the whole scale
 * just above the one needed, then the whole reduced smoothly to the size
 * wanted); the scale a size holds, where the picture stands in a window,
 * which monitor a window or the pointer is on, which rows of a frame
 * changed, and one row enlarged or filled. Plain functions; the code that
 * talks to X calls them.
 */
#ifndef SCALING_H_INCLUDED
#define SCALING_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/command_line.h"

/* A rectangle, pixels: its top-left corner and its size. */
struct area {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

/* The largest whole scale at which the picture fits in width x height
 * pixels; 1 where even the picture itself does not fit. */
int largest_scale(int width, int height);

/* The picture at `scale` fits in width x height pixels. */
bool scale_fits(int scale, int width, int height);

/* The scale of the game's window on a monitor of width x height pixels:
 * `wanted` (the player's, 1..) or, with 0, the largest whose height fits in
 * nine tenths of the monitor's height and whose width fits in its width. */
int window_scale(int width, int height, int wanted);

/* The picture at `scale` centred in a window of width x height pixels, in
 * the window's coordinates; it may stand out of a window too small. */
area centred_picture(int width, int height, int scale);

/* The picture as a screen or window shows it: its size there, and how it
 * is made that size. */
struct picture_layout {
    int width = 0, height = 0; /* pixels */
    int scale = 1;             /* enlarged by this whole scale, 1..; 0: filled */
    bool operator==(const picture_layout &o) const
    {
        return width == o.width && height == o.height && scale == o.scale;
    }
};

/* The picture enlarged by the whole scale `scale`, 1... */
picture_layout whole_layout(int scale);

/* The largest rectangle of the picture's 4:3 shape that width x height
 * pixels hold, width or height whole and the other within half a pixel of
 * 4:3, centred in them. */
area largest_fill(int width, int height);

/* The share of width x height that the picture at whole scale `scale`
 * covers on the side that limits it (the height of a wide screen, the
 * width of a tall one), in thousandths; over 1000 where it does not fit. */
int coverage_per_mille(int scale, int width, int height);

/* The whole scale where `auto` keeps it: one covering at least this much,
 * in thousandths. */
constexpr int auto_whole_coverage = 850;

/* The picture laid out in width x height pixels. `scale` fixed (1..): that
 * whole scale. Otherwise by `mode`: whole, the largest whole scale that
 * fits (1 where none does); fill, the largest 4:3 rectangle, filled, but a
 * whole scale where that rectangle is the picture at one, and scale 1
 * where it is smaller than the picture; automatic, the largest whole scale
 * where it covers at least auto_whole_coverage, else as fill. */
picture_layout choose_layout(int width, int height, scaling_mode mode, int scale);

/* Where the picture laid out as `layout` stands centred in width x height
 * pixels, in their coordinates; it may stand out of a window too small. */
area centred_layout(int width, int height, const picture_layout &layout);

/* The monitor of `monitors` (pixels of the X screen) that holds the point
 * (x, y); the first where none does. */
int monitor_at(const std::vector<area> &monitors, int x, int y);

/* The monitor of `monitors` that holds the largest part of `window`; the
 * first where none holds any of it. */
int monitor_of(const std::vector<area> &monitors, const area &window);

/* A window of the picture at `scale` (its size window_scale gives),
 * centred on `monitor`. */
area window_on(const area &monitor, int scale);

/* `window` moved as little as it takes to stand whole inside `monitor`; a
 * window larger than the monitor keeps the monitor's top or left edge. */
area moved_inside(area window, const area &monitor);

/* The picture's pixels that the window pixels `exposed` of the picture at
 * `scale` show, rounded outwards and cut to the picture; width 0 where
 * none. */
area picture_pixels_of(const area &exposed, int scale);

/* The region (x, y, width, height) cut to the picture; width or height 0
 * where nothing of it lies in the picture. */
area clip_to_picture(area region);

/* The smallest rectangle that holds both `a` and `b`; a rectangle of
 * width or height 0 holds nothing and adds nothing. */
area joined(const area &a, const area &b);

/* A run of changed rows of a frame: the rows top .. top + height - 1, and
 * the columns from the first to the last changed column of any of them. */
struct band {
    int top = 0, height = 0;
    int left = 0, width = 0;
};

/* The most bands a frame of `rows` rows can have: every other row. */
constexpr int most_bands(int rows)
{
    return (rows + 1) / 2;
}

/* Finds the bands of rows in which `now` differs from `was` (`rows` rows of
 * `width` bytes each), from the top, into `out` (room for
 * most_bands(rows)); returns how many. */
int changed_bands(const unsigned char *const *now, const unsigned char *const *was, int width,
                  int rows, band *out);

/* Writes `pixels` pixels of `bytes_per_pixel` bytes from `from` to `to`,
 * each repeated `scale` times: one row of the picture, enlarged across. */
void enlarge_row(const unsigned char *from, unsigned char *to, int pixels, int scale,
                 int bytes_per_pixel);

#endif
