// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * scaling.cpp: the scale, the layout, the changed rows, and a row enlarged,
 * for the picture of screen_width x screen_height pixels.
 */
#include "desktop/scaling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "global.h"

// The largest whole scale at which the picture fits both ways, but never below 1, so a space
// smaller than the picture still gets scale 1; for a 640 x 480 picture on 1920 x 1080, min(3, 2)
// gives 2.
int largest_scale(int width, int height)
{
    return std::max(1, std::min(width / screen_width, height / screen_height));
}

bool scale_fits(int scale, int width, int height)
{
    return screen_width * scale <= width && screen_height * scale <= height;
}

int window_scale(int width, int height, int wanted)
{
    // A scale the player asked for is used as it stands, whether or not it fits the monitor.
    if (wanted)
        return wanted;
    // Unlike largest_scale, only nine tenths of the height count, leaving room beside the window:
    // with a 640 x 480 picture, a height of 1080 gives 972 / 480 = 2.
    return std::max(1, std::min(width / screen_width, height * 9 / 10 / screen_height));
}

area centred_picture(int width, int height, int scale)
{
    area a;
    a.width = screen_width * scale;
    a.height = screen_height * scale;
    a.x = (width - a.width) / 2;
    a.y = (height - a.height) / 2;
    return a;
}

picture_layout whole_layout(int scale)
{
    picture_layout l;
    l.width = screen_width * scale;
    l.height = screen_height * scale;
    l.scale = scale;
    return l;
}

area largest_fill(int width, int height)
{
    area a;
    // The two aspect ratios are compared by cross-multiplying in long, so no division rounds them.
    // When the space is relatively taller than the picture, the width is what limits.
    if (static_cast<long>(width) * screen_height <= static_cast<long>(height) * screen_width) {
        /* As wide as it is, the height rounded. */
        a.width = width;
        // Adding half the divisor rounds to nearest: with a 640 x 480 picture and a width of 1000,
        // (960000 + 640) / 1280 gives 750.
        a.height =
            static_cast<int>((2L * width * screen_height + screen_width) / (2L * screen_width));
    } else {
        a.height = height;
        a.width =
            static_cast<int>((2L * height * screen_width + screen_height) / (2L * screen_height));
    }
    a.x = (width - a.width) / 2;
    a.y = (height - a.height) / 2;
    return a;
}

int coverage_per_mille(int scale, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Both shares are truncated per mille, and the larger is returned. At scale 2 with a 640 x 480
    // picture on 1920 x 1080, across is 666 and down is 888, so 888.
    const long across = 1000L * screen_width * scale / width;
    const long down = 1000L * screen_height * scale / height;
    return static_cast<int>(std::max(across, down));
}

picture_layout choose_layout(int width, int height, scaling_mode mode, int scale)
{
    // A fixed scale wins over every mode. Scale 0 in the returned layout marks a picture that is
    // not a whole multiple.
    if (scale > 0)
        return whole_layout(scale);
    const int whole = largest_scale(width, height);
    if (mode == scaling_mode::whole ||
        (mode == scaling_mode::automatic &&
         coverage_per_mille(whole, width, height) >= auto_whole_coverage))
        return whole_layout(whole);
    const area fill = largest_fill(width, height);
    /* Never smaller than the picture itself: a window too small for it
     * shows part of it, as at the whole scale. */
    if (fill.width < screen_width || fill.height < screen_height)
        return whole_layout(1);
    /* A whole scale of the picture, exactly: the same, pixel for pixel. */
    if (fill.width % screen_width == 0 && fill.width / screen_width * screen_height == fill.height)
        return whole_layout(fill.width / screen_width);
    picture_layout l;
    l.width = fill.width;
    l.height = fill.height;
    l.scale = 0;
    return l;
}

area centred_layout(int width, int height, const picture_layout &layout)
{
    area a;
    a.width = layout.width;
    a.height = layout.height;
    a.x = (width - a.width) / 2;
    a.y = (height - a.height) / 2;
    return a;
}

// The containing test is half-open, so a point on a shared edge belongs to the monitor on its
// right or below. A point on no monitor gives 0, which assumes the list is not empty.
int monitor_at(const std::vector<area> &monitors, int x, int y)
{
    for (size_t i = 0; i < monitors.size(); i++) {
        const area &m = monitors[i];
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height)
            return static_cast<int>(i);
    }
    return 0;
}

int monitor_of(const std::vector<area> &monitors, const area &window)
{
    // With no overlap at all, or with equal overlaps, the earliest monitor is chosen, because only
    // a strictly larger product replaces the best.
    int best = 0;
    long best_overlap = 0;
    for (size_t i = 0; i < monitors.size(); i++) {
        const area &m = monitors[i];
        const long w = std::min(m.x + m.width, window.x + window.width) - std::max(m.x, window.x);
        const long h = std::min(m.y + m.height, window.y + window.height) - std::max(m.y, window.y);
        if (w > 0 && h > 0 && w * h > best_overlap) {
            best_overlap = w * h;
            best = static_cast<int>(i);
        }
    }
    return best;
}

area window_on(const area &monitor, int scale)
{
    area w = centred_picture(monitor.width, monitor.height, scale);
    w.x += monitor.x;
    w.y += monitor.y;
    return w;
}

area moved_inside(area window, const area &monitor)
{
    // Clamps the window between the monitor's edges. A window larger than the monitor fails the
    // inner min, and the outer max then pins it to the monitor's left or top.
    window.x = std::max(monitor.x, std::min(window.x, monitor.x + monitor.width - window.width));
    window.y = std::max(monitor.y, std::min(window.y, monitor.y + monitor.height - window.height));
    return window;
}

area clip_to_picture(area r)
{
    // A negative start shortens the width by what lies off the picture. An empty result zeroes
    // only the size and keeps x and y.
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    r.width = std::min(r.width, screen_width - r.x);
    r.height = std::min(r.height, screen_height - r.y);
    if (r.width <= 0 || r.height <= 0)
        r.width = r.height = 0;
    return r;
}

area picture_pixels_of(const area &exposed, int scale)
{
    if (exposed.width <= 0 || exposed.height <= 0 || scale < 1)
        return area{};
    /* Rounding towards minus infinity at the start, upwards at the end. */
    const auto down = [scale](int v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
    const auto up = [&](int v) { return -down(-v); };
    area a;
    a.x = down(exposed.x);
    a.y = down(exposed.y);
    a.width = up(exposed.x + exposed.width) - a.x;
    a.height = up(exposed.y + exposed.height) - a.y;
    return clip_to_picture(a);
}

area joined(const area &a, const area &b)
{
    // An area with no width or height is treated as absent. The result is the bounding box, so it
    // may take in pixels that lie in neither area.
    if (a.width <= 0 || a.height <= 0)
        return b.width <= 0 || b.height <= 0 ? area{} : b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    area j;
    j.x = std::min(a.x, b.x);
    j.y = std::min(a.y, b.y);
    j.width = std::max(a.x + a.width, b.x + b.width) - j.x;
    j.height = std::max(a.y + a.height, b.y + b.height) - j.y;
    return j;
}

int changed_bands(const unsigned char *const *now, const unsigned char *const *was, int width,
                  int rows, band *out)
{
    int count = 0;
    int band_top = -1, band_left = width, band_right = -1;
    // The loop runs one row past the last, as an unchanged row, so a band still open at the bottom
    // is written out.
    for (int y = 0; y <= rows; y++) {
        int left = width, right = -1;
        // memcmp has already found a difference in this row, so both scans below stop inside it.
        if (y < rows && std::memcmp(now[y], was[y], static_cast<size_t>(width)) != 0) {
            left = 0;
            while (now[y][left] == was[y][left])
                left++;
            right = width - 1;
            while (now[y][right] == was[y][right])
                right--;
        }
        // Consecutive changed rows form one band, spanning the widest columns any of them changed.
        // The caller's `out` must hold one band for each run of changed rows.
        if (right >= 0) {
            if (band_top < 0)
                band_top = y;
            band_left = std::min(band_left, left);
            band_right = std::max(band_right, right);
            continue;
        }
        if (band_top >= 0) {
            band &b = out[count++];
            b.top = band_top;
            b.height = y - band_top;
            b.left = band_left;
            b.width = band_right - band_left + 1;
            band_top = -1;
            band_left = width;
            band_right = -1;
        }
    }
    return count;
}

namespace
{

/* Four-byte pixels at a scale known when compiled: the copies of a pixel
 * are written together, the whole row in fewer and wider stores. */
template <int scale> void enlarge_row_4(const unsigned char *from, unsigned char *to, int pixels)
{
    uint32_t *q = reinterpret_cast<uint32_t *>(to);
    for (int i = 0; i < pixels; i++) {
        uint32_t p;
        std::memcpy(&p, from + static_cast<size_t>(i) * 4, 4);
        for (int k = 0; k < scale; k++)
            q[static_cast<size_t>(i) * scale + k] = p;
    }
}

} // namespace

// `to` needs pixels * scale * bytes_per_pixel bytes. Four-byte pixels at scale 1 or above 4 take
// the generic loop, and other pixel sizes are copied a pixel at a time.
void enlarge_row(const unsigned char *from, unsigned char *to, int pixels, int scale,
                 int bytes_per_pixel)
{
    if (bytes_per_pixel == 4) {
        /* The usual case; the usual scales. */
        switch (scale) {
        case 2:
            enlarge_row_4<2>(from, to, pixels);
            return;
        case 3:
            enlarge_row_4<3>(from, to, pixels);
            return;
        case 4:
            enlarge_row_4<4>(from, to, pixels);
            return;
        }
        uint32_t *q = reinterpret_cast<uint32_t *>(to);
        for (int i = 0; i < pixels; i++) {
            uint32_t p;
            std::memcpy(&p, from + static_cast<size_t>(i) * 4, 4);
            for (int k = 0; k < scale; k++)
                *q++ = p;
        }
        return;
    }
    const size_t bytes = static_cast<size_t>(bytes_per_pixel);
    for (int i = 0; i < pixels; i++)
        for (int k = 0; k < scale; k++, to += bytes)
            std::memcpy(to, from + static_cast<size_t>(i) * bytes, bytes);
}
