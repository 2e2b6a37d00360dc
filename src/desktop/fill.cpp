// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill.cpp: the picture filled into a size that is no whole multiple of
 * it: the samples along each axis, the pixels a region touches, and the
 * filled pixels made, a row across and then blended down.
 */
#include "desktop/fill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "global.h"

void fill_samples(int pixels, int size, fill_sample *out)
{
    /* The picture enlarged by `k`: `enlarged` pixels of which pixel j shows
     * the picture's j / k. The centre of screen pixel x falls at
     * (x + 1/2) * enlarged / size in the enlarged picture, whose pixel j has
     * its centre at j + 1/2; there it lies between the centres of pixels j0
     * and j0 + 1, a fraction of the way to the second, which is blended
     * in by that fraction (`weight`, in 256ths). In halves of a screen
     * pixel, exactly: the position (2x + 1) * enlarged - size over
     * 2 * size. */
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
