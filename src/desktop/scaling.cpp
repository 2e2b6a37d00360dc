// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * scaling.cpp: the scale, the layout, the changed rows, and a row enlarged
 * or filled, for the picture of screen_width x screen_height pixels.
 */
#include "desktop/scaling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "global.h"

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
    if (wanted)
        return wanted;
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
    if (static_cast<long>(width) * screen_height <= static_cast<long>(height) * screen_width) {
        /* As wide as it is, the height rounded. */
        a.width = width;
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
    const long across = 1000L * screen_width * scale / width;
    const long down = 1000L * screen_height * scale / height;
    return static_cast<int>(std::max(across, down));
}

picture_layout choose_layout(int width, int height, scaling_mode mode, int scale)
{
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

void fill_samples(int pixels, int size, fill_sample *out)
{
    /* The picture enlarged by `k`: `enlarged` pixels of which pixel j shows
     * the picture's j / k. The centre of screen pixel x falls at
     * (x + 1/2) * enlarged / size in the enlarged picture, whose pixel j has
     * its centre at j + 1/2; there it lies between the centres of pixels j0
     * and j0 + 1, a fraction `part` of the way to the second, which is
     * blended in by that fraction. In halves of a screen pixel, exactly:
     * the position (2x + 1) * enlarged - size over 2 * size. */
    const int k = (size + pixels - 1) / pixels;
    const long enlarged = static_cast<long>(k) * pixels;
    const long over = 2L * size;
    for (int x = 0; x < size; x++) {
        const long at = (2L * x + 1) * enlarged - size;
        long j0 = at / over;
        long weight = ((at % over) * 256 + size) / over; /* rounded, 0..256 */
        if (weight == 256) {
            j0++;
            weight = 0;
        }
        /* Two enlarged pixels of one picture pixel: nothing to blend. */
        if ((j0 + 1) % k != 0 || (j0 + 1) / k >= pixels)
            weight = 0;
        out[x].from = static_cast<uint16_t>(j0 / k);
        out[x].weight = static_cast<uint16_t>(weight);
    }
}

span screen_span(const fill_sample *samples, int size, int first, int count)
{
    /* Screen pixel x shows picture pixels from[x] .. from[x] + (1 if
     * blended); both ends grow with x. */
    const fill_sample *end = samples + size;
    const fill_sample *begin = std::partition_point(samples, end, [first](const fill_sample &s) {
        return s.from + (s.weight ? 1 : 0) < first;
    });
    const int last = first + count - 1;
    const fill_sample *after =
        std::partition_point(begin, end, [last](const fill_sample &s) { return s.from <= last; });
    span r;
    r.first = static_cast<int>(begin - samples);
    r.count = static_cast<int>(after - begin);
    return r;
}

span picture_span(const fill_sample *samples, int first, int count)
{
    span r;
    if (count <= 0)
        return r;
    const fill_sample &last = samples[first + count - 1];
    r.first = samples[first].from;
    r.count = last.from + (last.weight ? 1 : 0) - r.first + 1;
    return r;
}

namespace
{

/* The two pixels of four bytes blended, each byte `a`'s with `weight`
 * 256ths (0..256) of `b`'s, rounded: two bytes at a time, each in a 16-bit
 * lane of its own. */
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    const uint32_t even =
        ((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    const uint32_t odd =
        ((a >> 8 & 0x00ff00ffu) * keep + (b >> 8 & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    return (even & 0x00ff00ffu) | (odd & 0x00ff00ffu) << 8;
}

} // namespace

namespace
{

/* `count` screen pixels of one row of a filled picture, from the picture's
 * row `from`, by the column samples `columns`. */
void fill_row(const uint32_t *from, uint32_t *to, const fill_sample *columns, int count)
{
    for (int x = 0; x < count; x++) {
        const fill_sample c = columns[x];
        to[x] = c.weight ? blend(from[c.from], from[c.from + 1], c.weight) : from[c.from];
    }
}

/* `count` pixels of `a` with `weight` 256ths of `b` blended in. Four at a
 * time where the processor has SSE2 (every x86-64 one), the bytes in
 * 16-bit lanes, as blend() does them two at a time. */
void blend_rows(const uint32_t *a, const uint32_t *b, uint32_t *to, int count, uint32_t weight)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i take = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= count; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        const auto mix = [&](__m128i lo_a, __m128i lo_b) {
            return _mm_srli_epi16(
                _mm_add_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(lo_a, keep), _mm_mullo_epi16(lo_b, take)), half),
                8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; x++)
        to[x] = blend(a[x], b[x], weight);
}

} // namespace

void plan_fill(fill_plan &plan, int width, int height)
{
    plan.width = width;
    plan.height = height;
    plan.columns.assign(static_cast<size_t>(width), fill_sample{});
    plan.rows.assign(static_cast<size_t>(height), fill_sample{});
    fill_samples(screen_width, width, plan.columns.data());
    fill_samples(screen_height, height, plan.rows.data());
    plan.across.assign(static_cast<size_t>(width) * screen_height, 0);
}

area fill_region(fill_plan &plan, const unsigned char *from, size_t from_pitch, unsigned char *to,
                 size_t to_pitch, const area &region)
{
    const area r = clip_to_picture(region);
    const span cols = screen_span(plan.columns.data(), plan.width, r.x, r.width);
    const span screen_rows = screen_span(plan.rows.data(), plan.height, r.y, r.height);
    if (r.width <= 0 || cols.count <= 0 || screen_rows.count <= 0)
        return area{};
    const size_t stride = static_cast<size_t>(plan.width);
    const span sources = picture_span(plan.rows.data(), screen_rows.first, screen_rows.count);
    for (int v = sources.first; v < sources.first + sources.count; v++)
        fill_row(reinterpret_cast<const uint32_t *>(from + v * from_pitch),
                 &plan.across[v * stride + cols.first], &plan.columns[cols.first], cols.count);
    for (int y = screen_rows.first; y < screen_rows.first + screen_rows.count; y++) {
        const fill_sample s = plan.rows[y];
        const uint32_t *a = &plan.across[s.from * stride + cols.first];
        uint32_t *row = reinterpret_cast<uint32_t *>(to + y * to_pitch) + cols.first;
        if (s.weight)
            blend_rows(a, a + stride, row, cols.count, s.weight);
        else
            std::memcpy(row, a, static_cast<size_t>(cols.count) * sizeof(uint32_t));
    }
    return area{cols.first, screen_rows.first, cols.count, screen_rows.count};
}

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
    window.x = std::max(monitor.x, std::min(window.x, monitor.x + monitor.width - window.width));
    window.y = std::max(monitor.y, std::min(window.y, monitor.y + monitor.height - window.height));
    return window;
}

area clip_to_picture(area r)
{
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
    for (int y = 0; y <= rows; y++) {
        int left = width, right = -1;
        if (y < rows && std::memcmp(now[y], was[y], static_cast<size_t>(width)) != 0) {
            left = 0;
            while (now[y][left] == was[y][left])
                left++;
            right = width - 1;
            while (now[y][right] == was[y][right])
                right--;
        }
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
