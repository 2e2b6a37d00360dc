// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * fill_checks.cpp: the picture's place in each way of scaling, and the
 * picture read back against it, whole or filled.
 */
#include "fill_checks.h"

#include <algorithm>
#include <cstdlib>

namespace e2e
{

namespace
{

/* The server may round a palette's 6-bit levels: colours this near are
 * the same. */
constexpr int tolerance = 6;

/* The picture pixels that screen pixel `s` of an axis `size` screen pixels
 * long, showing `pixels` picture pixels, lies over: first and last. */
void under(int s, int pixels, int size, int &first, int &last)
{
    // Maps screen pixel s to the picture pixels under its left edge and just short of its right
    // edge; long keeps the products from overflowing int. Example: 640 picture pixels on 960
    // screen pixels, s = 1 gives first 640 / 960 = 0 and last 1279 / 960 = 1, a screen pixel
    // across an edge.
    first = static_cast<int>(static_cast<long>(s) * pixels / size);
    last = static_cast<int>((static_cast<long>(s + 1) * pixels - 1) / size);
    // Keeps last within the picture's pixels.
    last = std::min(last, pixels - 1);
}

int channel(rgb c, int k)
{
    // k is 0, 1 or 2 for red, green or blue.
    return k == 0 ? c.r : k == 1 ? c.g : c.b;
}

std::string at(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace

picture_place place_in(int width, int height, const std::string &way)
{
    picture_place p;
    // The largest whole scale that fits both axes, but never below 1, even on a screen smaller
    // than 640 x 480. Example: 1920 x 1080 gives min(3, 2) = 2.
    const int whole = std::max(1, std::min(width / 640, height / 480));
    /* Whole covers 85% of the limiting side: of the height, or of the
     * width where the width limits the picture. */
    const bool covers = 640 * whole * 100 >= 85 * width || 480 * whole * 100 >= 85 * height;
    // Example: on 1600 x 900, whole 1 gives 640 x 480, which covers 85% of neither side, so auto
    // fills; on 1920 x 1080, 480 x 2 x 100 = 96000 >= 85 x 1080 = 91800, so auto stays whole.
    if (way == "fill" || (way == "auto" && !covers)) {
        // A screen at least 4:3 wide is limited by its height.
        if (width * 3 >= height * 4) {
            p.height = height;
            // 4/3 of the height, rounded to nearest: height 900 gives 7203 / 6 = 1200.
            p.width = (height * 4 * 2 + 3) / 6; /* rounded */
        } else {
            p.width = width;
            p.height = (width * 3 * 2 + 4) / 8;
        }
        p.scale = 0;
        // Too small a screen falls back to the picture at scale 1, which may then stand at
        // negative offsets.
        if (p.width < 640 || p.height < 480) {
            p.width = 640;
            p.height = 480;
            p.scale = 1;
        } else if (p.width % 640 == 0 && p.width / 640 * 480 == p.height) {
            p.scale = p.width / 640;
        }
    } else {
        p.width = 640 * whole;
        p.height = 480 * whole;
        p.scale = whole;
    }
    // Centred with integer halving: an odd remainder leaves the extra pixel at the right or
    // bottom.
    p.x = (width - p.width) / 2;
    p.y = (height - p.height) / 2;
    return p;
}

std::string fill_mismatch(const screen_image &shown, const picture_place &place,
                          const known_picture &picture)
{
    // Width x 3 and height x 4 may differ by 3 at most, about one pixel of rounding.
    if (std::abs(place.width * 3 - place.height * 4) > 3)
        return "the picture is " + std::to_string(place.width) + " x " +
               std::to_string(place.height) + ", not 4:3 within a pixel";
    int wrong = 0, blended = 0;
    std::string first;
    for (int sy = 0; sy < place.height; sy++) {
        int v0, v1;
        under(sy, 480, place.height, v0, v1);
        // Screen rows over any unknown picture row are skipped entirely.
        if (!picture.known_rows[v0] || !picture.known_rows[v1])
            continue;
        for (int sx = 0; sx < place.width; sx++) {
            int u0, u1;
            under(sx, 640, place.width, u0, u1);
            const rgb s = shown.at(place.x + sx, place.y + sy);
            // The picture pixels at the corners of the screen pixel's span; all four are one pixel
            // when it lies inside.
            const rgb corners[4] = {picture.image.at(u0, v0), picture.image.at(u1, v0),
                                    picture.image.at(u0, v1), picture.image.at(u1, v1)};
            bool between = true, like_one = false;
            // A channel passes if it lies within the corners' lowest and highest levels, widened
            // by the tolerance.
            for (int k = 0; k < 3; k++) {
                int lo = 255, hi = 0;
                for (const rgb &c : corners) {
                    lo = std::min(lo, channel(c, k));
                    hi = std::max(hi, channel(c, k));
                }
                between =
                    between && channel(s, k) >= lo - tolerance && channel(s, k) <= hi + tolerance;
            }
            for (const rgb &c : corners)
                like_one = like_one || near(s, c, tolerance);
            const bool inside = u0 == u1 && v0 == v1;
            // Wrong is outside the corners' range, or inside one picture pixel yet unlike its
            // colour; only the first wrong pixel is described.
            if (!between || (inside && !like_one)) {
                if (wrong++ == 0)
                    first = "screen pixel " + at(sx, sy) +
                            (inside ? ", inside" : ", across an edge") + " of picture pixel " +
                            at(u0, v0) + ", shows a colour outside theirs";
            } else if (!like_one) {
                // In range but like no corner: a true blend across an edge.
                blended++;
            }
        }
    }
    if (wrong)
        return std::to_string(wrong) + " pixels are not the picture filled sharply; " + first;
    // With no blend at all the fill was not smooth; a width that is a whole multiple of 640 is
    // exempt.
    if (blended == 0 && place.width % 640 != 0)
        return "no pixel across an edge blends the two: not a smooth fill";
    return "";
}

std::string whole_mismatch(const screen_image &shown, const picture_place &place,
                           const known_picture &picture)
{
    const int s = place.scale;
    int wrong = 0;
    std::string first;
    for (int v = 0; v < 480; v++) {
        if (!picture.known_rows[v])
            continue;
        for (int u = 0; u < 640; u++)
            for (int k = 0; k < s * s; k++) {
                // k runs over the s x s square of picture pixel (u, v): with s = 2, k = 3 is
                // column 1, row 1.
                const int x = place.x + u * s + k % s, y = place.y + v * s + k / s;
                // The count rises only on a mismatch, and only the first is described.
                if (!near(shown.at(x, y), picture.image.at(u, v)) && wrong++ == 0)
                    first = "screen pixel " + at(x - place.x, y - place.y) +
                            " is not the colour of picture pixel " + at(u, v);
            }
    }
    return wrong ? std::to_string(wrong) + " pixels differ at scale " + std::to_string(s) + "; " +
                       first
                 : "";
}

int lit_around(const screen_image &shown, const picture_place &place)
{
    const rgb black{0, 0, 0};
    int lit = 0;
    for (int y = 0; y < shown.height; y++)
        for (int x = 0; x < shown.width; x++) {
            const bool in = x >= place.x && x < place.x + place.width && y >= place.y &&
                            y < place.y + place.height;
            lit += !in && !(shown.at(x, y) == black);
        }
    return lit;
}

std::string placed_mismatch(int x0, int y0, int width, int height, const picture_place &place,
                            const known_picture &picture)
{
    // An unreadable screen comes back as an empty image, so a width that differs shows the
    // failure.
    const screen_image shown = grab_area(x0, y0, width, height);
    if (shown.width != width)
        return "the screen could not be read";
    // Light outside the picture fails before the picture itself is compared.
    if (const int lit = lit_around(shown, place))
        return std::to_string(lit) + " pixels around the picture are not black";
    return place.scale ? whole_mismatch(shown, place, picture)
                       : fill_mismatch(shown, place, picture);
}

} // namespace e2e
