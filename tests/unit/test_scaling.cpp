// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The arithmetic of the enlarged picture: the scale a screen or window
 * holds, where the picture stands in it, which window pixels an exposure
 * asks for, the region that holds two, which rows of a frame changed, and
 * one row enlarged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "global.h"
#include "desktop/scaling.h"

namespace
{

// Each row pairs a screen or window size with what largest_scale should return and what
// window_scale should choose when no scale is asked for. The two can differ, as at 1280 x 960 (2
// and 1) and at 2560 x 1440 (3 and 2).
struct size_case {
    const char *what;
    int width, height;
    int largest; /* largest_scale */
    int window;  /* window_scale with no scale asked for */
};

// The largest values match the smaller of width / 640 and height / 480 in whole numbers, but never
// less than 1. So 2560 x 1440 gives min(4, 3) = 3, 3840 x 1080 gives min(6, 2) = 2, and 320 x 200
// gives 1. The rows one pixel short of 1280 or 960 test each axis's boundary alone.
const size_case sizes[] = {
    {"smaller than the picture", 320, 200, 1, 1},
    {"the picture itself", 640, 480, 1, 1},
    {"one pixel short of scale 2 across", 1279, 960, 1, 1},
    {"one pixel short of scale 2 down", 1280, 959, 1, 1},
    {"exactly scale 2", 1280, 960, 2, 1},
    {"1366 x 768, a laptop", 1366, 768, 1, 1},
    {"1920 x 1080", 1920, 1080, 2, 2},
    {"odd, 1921 x 1081", 1921, 1081, 2, 2},
    {"2560 x 1440", 2560, 1440, 3, 2},
    {"3840 x 2160", 3840, 2160, 4, 4},
    {"two 1920 x 1080 side by side", 3840, 1080, 2, 2},
    {"a tall monitor, 1080 x 1920", 1080, 1920, 1, 1},
};

TEST(Scaling, TheLargestWholeScaleThatFits)
{
    for (const size_case &c : sizes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(largest_scale(c.width, c.height), c.largest);
        EXPECT_EQ(window_scale(c.width, c.height, 0), c.window);
        const int s = largest_scale(c.width, c.height);
        // A size below 640 x 480 still reports scale 1, though scale 1 does not fit it, so the fit
        // is checked only where the picture fits at all. One step above the largest must never
        // fit.
        if (c.width >= screen_width && c.height >= screen_height) {
            EXPECT_TRUE(scale_fits(s, c.width, c.height));
        }
        EXPECT_FALSE(scale_fits(s + 1, c.width, c.height));
    }
}

// window_scale keeps an asked scale even where scale_fits rejects it for a screen of that size, as
// 3 on 1920 x 1080 shows.
TEST(Scaling, APlayersScaleIsKeptForTheWindowAndCheckedForTheScreen)
{
    EXPECT_EQ(window_scale(1920, 1080, 3), 3);
    EXPECT_EQ(window_scale(640, 480, 1), 1);
    EXPECT_TRUE(scale_fits(2, 1920, 1080));
    EXPECT_FALSE(scale_fits(3, 1920, 1080));
    EXPECT_TRUE(scale_fits(3, 2560, 1440));
    EXPECT_FALSE(scale_fits(1, 639, 480));
    EXPECT_FALSE(scale_fits(1, 640, 479));
}

struct layout_case {
    const char *what;
    int width, height, scale;
    int x, y; /* the picture's corner in the window */
};

// The expected corner is half the room left over, rounded toward zero: (1920 - 1280) / 2 = 320 and
// (1080 - 960) / 2 = 60, and (963 - 960) / 2 = 1. A window smaller than the picture gives a
// negative corner, (600 - 640) / 2 = -20, so the picture overhangs it on both sides.
TEST(Scaling, ThePictureStandsInTheMiddleOfTheWindow)
{
    const layout_case cases[] = {
        {"full screen 1920 x 1080", 1920, 1080, 2, 320, 60},
        {"full screen 2560 x 1440", 2560, 1440, 3, 320, 0},
        {"a window just its size", 1280, 960, 2, 0, 0},
        {"odd sizes round down", 1281, 963, 2, 0, 1},
        {"a window smaller than the picture", 600, 400, 1, -20, -40},
        {"scale 1 on 1366 x 768", 1366, 768, 1, 363, 144},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.what);
        const area a = centred_picture(c.width, c.height, c.scale);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.width, 640 * c.scale);
        EXPECT_EQ(a.height, 480 * c.scale);
    }
}

/* 2560 x 1440 on the left, 1920 x 1080 beside it at the top. */
const std::vector<area> two_monitors = {area{0, 0, 2560, 1440}, area{2560, 0, 1920, 1080}};

// A point on no monitor counts as being on monitor 0. A window across the seam goes to the monitor
// that holds more of it: at x 1900, a 1280-wide window has 660 columns on the left and 620 on the
// right; at x 2000 it has 560 and 720.
TEST(Scaling, ThePointerAndAWindowAreOnTheMonitorThatHoldsThem)
{
    const struct {
        const char *what;
        int x, y;
        int monitor;
    } points[] = {
        {"top-left corner of the left one", 0, 0, 0},
        {"last pixel of the left one", 2559, 1439, 0},
        {"first pixel of the right one", 2560, 0, 1},
        {"below the right one, where no monitor is", 3000, 1200, 0},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(monitor_at(two_monitors, p.x, p.y), p.monitor);
    }
    const struct {
        const char *what;
        area window;
        int monitor;
    } windows[] = {
        {"whole on the right one", area{2600, 50, 1280, 960}, 1},
        {"across the seam, mostly left", area{1900, 0, 1280, 960}, 0},
        {"across the seam, mostly right", area{2000, 0, 1280, 960}, 1},
        {"off every monitor", area{5000, 0, 100, 100}, 0},
        {"full screen on the right one", area{2560, 0, 1920, 1080}, 1},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(monitor_of(two_monitors, w.window), w.monitor);
    }
    EXPECT_EQ(monitor_at({area{0, 0, 640, 480}}, 700, 10), 0) << "one monitor";
}

TEST(Scaling, TheWindowStandsWholeOnItsMonitor)
{
    // window_on centres a window of the picture's size at the given scale on the monitor: 2560 +
    // (1920 - 1280) / 2 = 2880 across and (1080 - 960) / 2 = 60 down.
    const area centred = window_on(two_monitors[1], window_scale(1920, 1080, 0));
    EXPECT_EQ(centred.x, 2560 + 320);
    EXPECT_EQ(centred.y, 60);
    EXPECT_EQ(centred.width, 1280);
    EXPECT_EQ(centred.height, 960);

    const struct {
        const char *what;
        area window, monitor;
        int x, y;
    } cases[] = {
        {"already inside stays", area{100, 100, 1280, 960}, two_monitors[0], 100, 100},
        {"over the right edge comes back", area{2000, 0, 1280, 960}, two_monitors[0], 1280, 0},
        {"over the left edge of the right monitor", area{2000, 500, 1280, 960}, two_monitors[1],
         2560, 120},
        {"larger than the monitor keeps its top-left", area{-50, -50, 2000, 2000},
         area{0, 0, 1920, 1080}, 0, 0},
    };
    // moved_inside shifts a window back by the amount it overhangs. 2000 + 1280 passes 2560 by
    // 720, so x becomes 1280. On the right monitor, x 2000 rises to its left edge at 2560, and y
    // 500 + 960 passes 1080, which gives 120. A window larger than the monitor takes the monitor's
    // top-left corner, and the width never changes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const area a = moved_inside(c.window, c.monitor);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.width, c.window.width);
    }
}

// A width of 0 in the expected pixels means no picture pixel is touched; x and y are then not
// compared.
struct exposure_case {
    const char *what;
    area exposed;
    int scale;
    area pixels; /* width 0: none */
};

// The expected pixels run from the exposure's start divided by the scale, rounded down, to its end
// divided by the scale, rounded up, cut to 640 x 480. So {4, 7, 5, 1} at scale 3 spans 1 to 3
// across and 2 to ceil(8 / 3) = 3 down, giving 2 x 1. The overhang at 1270 ends at ceil(1370 / 2)
// = 685, which is cut to 640, so the width is 5.
TEST(Scaling, AnExposureAsksForThePicturePixelsItTouches)
{
    const exposure_case cases[] = {
        {"the whole picture at scale 2", {0, 0, 1280, 960}, 2, {0, 0, 640, 480}},
        {"one window pixel inside a picture pixel", {3, 5, 1, 1}, 2, {1, 2, 1, 1}},
        {"straddling two picture pixels", {1, 1, 2, 2}, 2, {0, 0, 2, 2}},
        {"odd rectangle at scale 3", {4, 7, 5, 1}, 3, {1, 2, 2, 1}},
        {"past the right and bottom edges", {1270, 950, 100, 100}, 2, {635, 475, 5, 5}},
        {"wholly outside", {1300, 0, 10, 10}, 2, {0, 0, 0, 0}},
        {"scale 1 as it is", {10, 20, 30, 40}, 1, {10, 20, 30, 40}},
        {"nothing exposed", {10, 20, 0, 5}, 2, {0, 0, 0, 0}},
    };
    for (const exposure_case &c : cases) {
        SCOPED_TRACE(c.what);
        const area a = picture_pixels_of(c.exposed, c.scale);
        EXPECT_EQ(a.width, c.pixels.width);
        EXPECT_EQ(a.height, c.pixels.height);
        if (c.pixels.width) {
            EXPECT_EQ(a.x, c.pixels.x);
            EXPECT_EQ(a.y, c.pixels.y);
        }
    }
}

// clip_to_picture keeps the part of a region inside 0, 0, 640, 480. A 20 x 20 region at -5, -8
// keeps 15 x 12 from the corner. A region wholly outside comes back with no size, and its position
// is left unchecked.
TEST(Scaling, ARegionIsCutToThePicture)
{
    const struct {
        const char *what;
        area in, out;
    } cases[] = {
        {"inside", {10, 10, 20, 20}, {10, 10, 20, 20}},
        {"over the top-left corner", {-5, -8, 20, 20}, {0, 0, 15, 12}},
        {"over the bottom-right corner", {630, 470, 20, 20}, {630, 470, 10, 10}},
        {"left of the picture", {-30, 0, 20, 20}, {0, 0, 0, 0}},
        {"below the picture", {0, 480, 20, 20}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const area a = clip_to_picture(c.in);
        EXPECT_EQ(a.width, c.out.width);
        EXPECT_EQ(a.height, c.out.height);
        if (c.out.width) {
            EXPECT_EQ(a.x, c.out.x);
            EXPECT_EQ(a.y, c.out.y);
        }
    }
}

// Joining spans both regions: 200, 300 of 10 x 10 joined with 5, 7 of 3 x 2 gives 5, 7, with width
// 210 - 5 = 205 and height 310 - 7 = 303. A region with zero width or height adds nothing wherever
// it stands, and two such regions give all zeros.
TEST(Scaling, TwoRegionsAreHeldByTheSmallestRectangleAroundBoth)
{
    const struct {
        const char *what;
        area a, b, both;
    } cases[] = {
        {"one inside the other", {10, 10, 100, 50}, {20, 20, 5, 5}, {10, 10, 100, 50}},
        {"apart, the second below and right", {0, 0, 10, 10}, {600, 470, 40, 10}, {0, 0, 640, 480}},
        {"apart, the second above and left", {200, 300, 10, 10}, {5, 7, 3, 2}, {5, 7, 205, 303}},
        {"overlapping", {10, 10, 20, 20}, {25, 5, 20, 10}, {10, 5, 35, 25}},
        {"the same", {3, 4, 5, 6}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {"nothing and a region", {0, 0, 0, 0}, {20, 30, 40, 50}, {20, 30, 40, 50}},
        {"a region and nothing", {20, 30, 40, 50}, {0, 0, 0, 0}, {20, 30, 40, 50}},
        {"a region and an empty row far off", {20, 30, 40, 50}, {600, 0, 30, 0}, {20, 30, 40, 50}},
        {"nothing twice", {0, 0, 0, 0}, {100, 100, 0, 5}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const area j = joined(c.a, c.b);
        EXPECT_EQ(j.x, c.both.x);
        EXPECT_EQ(j.y, c.both.y);
        EXPECT_EQ(j.width, c.both.width);
        EXPECT_EQ(j.height, c.both.height);
    }
}

/* Two frames of 640 x 480 bytes: the one shown and the next. */
struct frames {
    std::vector<unsigned char> was = std::vector<unsigned char>(640 * 480, 0);
    std::vector<unsigned char> now = std::vector<unsigned char>(640 * 480, 0);
    // changed_bands reads each frame through an array of row pointers, which are built once here
    // to point into the flat vectors.
    std::vector<const unsigned char *> was_rows, now_rows;
    frames()
    {
        for (int y = 0; y < 480; y++) {
            was_rows.push_back(&was[static_cast<size_t>(y) * 640]);
            now_rows.push_back(&now[static_cast<size_t>(y) * 640]);
        }
    }
    void change(int x, int y)
    {
        now[static_cast<size_t>(y) * 640 + x] = 7;
    }
    // The output is first given room for most_bands(480) bands, then cut to the count that
    // changed_bands returns.
    std::vector<band> bands()
    {
        std::vector<band> out(most_bands(480));
        out.resize(changed_bands(now_rows.data(), was_rows.data(), 640, 480, out.data()));
        return out;
    }
};

// Spells out every band, so a failure shows the whole list in one string.
std::string text(const std::vector<band> &bands)
{
    std::string s;
    for (const band &b : bands)
        s += "rows " + std::to_string(b.top) + "+" + std::to_string(b.height) + " columns " +
             std::to_string(b.left) + "+" + std::to_string(b.width) + "; ";
    return s;
}

// A band holds a run of adjacent changed rows and spans from the leftmost to the rightmost changed
// column of any of its rows. Columns 10, 30 and 20 in rows 100 to 102 give left 10 and width 30 -
// 10 + 1 = 21. One unchanged row between two changed ones splits them into two bands.
TEST(Scaling, OnlyTheRowsThatChangedAreSent)
{
    const struct {
        const char *what;
        bool whole;                               /* every pixel changed */
        std::vector<std::pair<int, int>> changed; /* x, y */
        std::string bands;
    } cases[] = {
        {"nothing changed", false, {}, ""},
        {"one pixel in the top row", false, {{5, 0}}, "rows 0+1 columns 5+1; "},
        {"one row at the bottom, its two ends",
         false,
         {{0, 479}, {639, 479}},
         "rows 479+1 columns 0+640; "},
        {"the whole frame", true, {}, "rows 0+480 columns 0+640; "},
        {"two rows apart make two bands",
         false,
         {{10, 100}, {20, 102}},
         "rows 100+1 columns 10+1; rows 102+1 columns 20+1; "},
        {"adjacent rows make one band from the first to the last changed column",
         false,
         {{10, 100}, {30, 101}, {20, 102}},
         "rows 100+3 columns 10+21; "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        frames f;
        for (const auto &[x, y] : c.changed)
            f.change(x, y);
        if (c.whole)
            std::memset(f.now.data(), 3, f.now.size());
        EXPECT_EQ(text(f.bands()), c.bands);
    }
}

// Changing every even row leaves an unchanged row between each pair, so 240 bands result, which
// must be every band most_bands(480) allows; the last one starts at 478.
TEST(Scaling, EveryOtherRowChangedFillsEveryBand)
{
    frames f;
    for (int y = 0; y < 480; y += 2)
        f.change(y % 640, y);
    const std::vector<band> b = f.bands();
    ASSERT_EQ(b.size(), static_cast<size_t>(most_bands(480)));
    EXPECT_EQ(b.back().top, 478);
    EXPECT_EQ(b.back().height, 1);
}

// Output pixel p of a row is input pixel p / scale, each pixel being bytes bytes wide. At scale 3,
// output pixels 0, 1 and 2 all repeat input pixel 0.
TEST(Scaling, ARowIsEnlargedPixelByPixel)
{
    for (int bytes : {1, 2, 3, 4}) {
        for (int scale : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE("bytes " + std::to_string(bytes) + ", scale " + std::to_string(scale));
            std::vector<unsigned char> from(5 * bytes);
            // Every source byte gets its own value, so a byte copied from the wrong place shows
            // up.
            for (size_t i = 0; i < from.size(); i++)
                from[i] = static_cast<unsigned char>(i + 1);
            /* One pixel of room past the end, which must stay as it was. */
            std::vector<unsigned char> to((5 * scale + 1) * bytes, 0xee);
            enlarge_row(from.data(), to.data(), 5, scale, bytes);
            for (int p = 0; p < 5 * scale; p++)
                for (int k = 0; k < bytes; k++)
                    ASSERT_EQ(to[p * bytes + k], from[(p / scale) * bytes + k])
                        << "pixel " << p << " byte " << k;
            // The guard pixel past 5 * scale must still hold 0xee, which shows enlarge_row writes
            // nothing beyond the enlarged row.
            for (int k = 0; k < bytes; k++)
                EXPECT_EQ(to[5 * scale * bytes + k], 0xee);
        }
    }
}

} // namespace
