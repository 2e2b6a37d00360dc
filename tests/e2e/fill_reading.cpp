// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill_reading.cpp: the sharp fill undone, axis by axis.
 */
#include "fill_reading.h"

#include <algorithm>
#include <cmath>

namespace e2e
{

fill_axis axis_filled(int pixels, int size)
{
    fill_axis a;
    a.pixels = pixels;
    a.size = size;
    a.at.assign(static_cast<size_t>(pixels), -1);
    a.own.assign(static_cast<size_t>(pixels), 0.0);
    a.other.assign(static_cast<size_t>(pixels), -1);
    const int k = (size + pixels - 1) / pixels;
    for (int s = 0; s < size; s++) {
        /* Where the centre of screen pixel s falls in the picture enlarged
         * by k, counted from the centre of its first pixel. */
        const double p = (s + 0.5) * k * pixels / size - 0.5;
        const int j = static_cast<int>(std::floor(p));
        const double t = p - j;
        const bool edge = (j + 1) % k == 0 && (j + 1) / k < pixels && t > 0;
        const int first = j / k, second = edge ? first + 1 : -1;
        const double weights[2] = {edge ? 1 - t : 1.0, edge ? t : 0.0};
        const int shows[2] = {first, second};
        for (int n = 0; n < 2; n++) {
            const int u = shows[n];
            if (u < 0 || weights[n] <= a.own[u])
                continue;
            a.at[u] = s;
            a.own[u] = weights[n];
            a.other[u] = shows[1 - n];
            if (!edge)
                a.other[u] = -1;
        }
    }
    return a;
}

namespace
{

/* Widens the run first..last of picture pixels of `a` to the nearest pixel
 * on each side that a screen pixel shows alone (or the picture's end): the
 * equations of the pixels between involve only pixels between. */
void widen(const fill_axis &a, int &first, int &last)
{
    while (first > 0 && a.other[first] >= 0)
        first--;
    while (last < a.pixels - 1 && a.other[last] >= 0)
        last++;
}

/* Solves, for pixels first..last of axis `a`, own[u] x[u] + (1 - own[u])
 * x[other[u]] = value[u]: a system of three diagonals, its own weights the
 * larger, solved by elimination from the first row down. `value` is
 * indexed from `first`, and the solution is written over it. */
void solve(const fill_axis &a, int first, int last, double *value)
{
    const int n = last - first + 1;
    std::vector<double> upper(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; i++) {
        const int u = first + i;
        const double off = 1 - a.own[u];
        double lower = a.other[u] == u - 1 ? off : 0.0;
        double diagonal = a.own[u];
        double above = a.other[u] == u + 1 ? off : 0.0;
        double v = value[i];
        if (i > 0 && lower != 0.0) {
            diagonal -= lower * upper[i - 1];
            v -= lower * value[i - 1];
        }
        upper[i] = above / diagonal;
        value[i] = v / diagonal;
    }
    for (int i = n - 2; i >= 0; i--)
        value[i] -= upper[i] * value[i + 1];
}

int channel(rgb c, int k)
{
    return k == 0 ? c.r : k == 1 ? c.g : c.b;
}

uint8_t level(double v)
{
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v))));
}

} // namespace

screen_image read_filled(int left, int top, int width, int height, int x, int y, int w, int h)
{
    static fill_axis across, down;
    if (across.size != width)
        across = axis_filled(640, width);
    if (down.size != height)
        down = axis_filled(480, height);
    int x0 = std::max(x, 0), x1 = std::min(x + w, 640) - 1;
    int y0 = std::max(y, 0), y1 = std::min(y + h, 480) - 1;
    screen_image img;
    img.width = 640;
    img.height = 480;
    img.pixels.assign(640 * 480, rgb{0, 0, 0});
    if (x1 < x0 || y1 < y0)
        return img;
    widen(across, x0, x1);
    widen(down, y0, y1);
    const int sx0 = across.at[x0], sy0 = down.at[y0];
    const screen_image s =
        grab_area(left + sx0, top + sy0, across.at[x1] - sx0 + 1, down.at[y1] - sy0 + 1);
    if (s.pixels.empty())
        return img;

    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    std::vector<double> values(static_cast<size_t>(cols) * rows), line(static_cast<size_t>(rows));
    for (int k = 0; k < 3; k++) {
        /* Across each screen row read, then down each picture column. */
        for (int v = 0; v < rows; v++) {
            double *row = &values[static_cast<size_t>(v) * cols];
            for (int u = 0; u < cols; u++)
                row[u] = channel(s.at(across.at[x0 + u] - sx0, down.at[y0 + v] - sy0), k);
            solve(across, x0, x1, row);
        }
        for (int u = 0; u < cols; u++) {
            for (int v = 0; v < rows; v++)
                line[v] = values[static_cast<size_t>(v) * cols + u];
            solve(down, y0, y1, line.data());
            for (int v = 0; v < rows; v++) {
                if (x0 + u < x || x0 + u >= x + w || y0 + v < y || y0 + v >= y + h)
                    continue;
                rgb &c = img.pixels[static_cast<size_t>(y0 + v) * 640 + x0 + u];
                (k == 0 ? c.r : k == 1 ? c.g : c.b) = level(line[v]);
            }
        }
    }
    return img;
}

} // namespace e2e
