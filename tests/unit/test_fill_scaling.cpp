// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The picture made the size of a screen or a window: the layout each way
 * of scaling gives on the screens players have, and the sharp fill (each
 * picture pixel enlarged by the whole scale just above the one needed,
 * the whole reduced smoothly), held against the geometry of the picture's
 * pixels on the screen: edges blend over one screen pixel at most, every
 * pixel keeps its size within one, and a whole scale is the whole-scale
 * picture pixel for pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/fill.h"
#include "desktop/scaling.h"
#include "global.h"

namespace
{

/* What a way of scaling gives on a screen: the picture's size, its corner,
 * and its whole scale (0: filled). */
struct shown {
    int width, height, x, y, scale;
};

struct screen_case {
    const char *what;
    int width, height;
    int coverage; /* thousandths covered at the largest whole scale */
    shown automatic, whole, fill;
};

/* Every screen of the table, a tall one, windows and the edges of
 * the rules. */
const screen_case screens[] = {
    {"1280 x 720, TVs and small laptops",
     1280,
     720,
     666,
     {960, 720, 160, 0, 0},
     {640, 480, 320, 120, 1},
     {960, 720, 160, 0, 0}},
    {"1280 x 800, handheld PCs",
     1280,
     800,
     600,
     {1067, 800, 106, 0, 0},
     {640, 480, 320, 160, 1},
     {1067, 800, 106, 0, 0}},
    {"1366 x 768, laptops",
     1366,
     768,
     625,
     {1024, 768, 171, 0, 0},
     {640, 480, 363, 144, 1},
     {1024, 768, 171, 0, 0}},
    {"1440 x 900",
     1440,
     900,
     533,
     {1200, 900, 120, 0, 0},
     {640, 480, 400, 210, 1},
     {1200, 900, 120, 0, 0}},
    {"1600 x 900",
     1600,
     900,
     533,
     {1200, 900, 200, 0, 0},
     {640, 480, 480, 210, 1},
     {1200, 900, 200, 0, 0}},
    {"1024 x 768",
     1024,
     768,
     625,
     {1024, 768, 0, 0, 0},
     {640, 480, 192, 144, 1},
     {1024, 768, 0, 0, 0}},
    {"800 x 600", 800, 600, 800, {800, 600, 0, 0, 0}, {640, 480, 80, 60, 1}, {800, 600, 0, 0, 0}},
    {"1920 x 1200",
     1920,
     1200,
     800,
     {1600, 1200, 160, 0, 0},
     {1280, 960, 320, 120, 2},
     {1600, 1200, 160, 0, 0}},
    {"2880 x 1800",
     2880,
     1800,
     800,
     {2400, 1800, 240, 0, 0},
     {1920, 1440, 480, 180, 3},
     {2400, 1800, 240, 0, 0}},
    {"1080 x 1920, a tall monitor: the width limits",
     1080,
     1920,
     592,
     {1080, 810, 0, 555, 0},
     {640, 480, 220, 720, 1},
     {1080, 810, 0, 555, 0}},
    {"1920 x 1080",
     1920,
     1080,
     888,
     {1280, 960, 320, 60, 2},
     {1280, 960, 320, 60, 2},
     {1440, 1080, 240, 0, 0}},
    {"3840 x 2160",
     3840,
     2160,
     888,
     {2560, 1920, 640, 120, 4},
     {2560, 1920, 640, 120, 4},
     {2880, 2160, 480, 0, 0}},
    {"2560 x 1440: fill is the whole scale",
     2560,
     1440,
     1000,
     {1920, 1440, 320, 0, 3},
     {1920, 1440, 320, 0, 3},
     {1920, 1440, 320, 0, 3}},
    {"3440 x 1440",
     3440,
     1440,
     1000,
     {1920, 1440, 760, 0, 3},
     {1920, 1440, 760, 0, 3},
     {1920, 1440, 760, 0, 3}},
    {"1680 x 1050",
     1680,
     1050,
     914,
     {1280, 960, 200, 45, 2},
     {1280, 960, 200, 45, 2},
     {1400, 1050, 140, 0, 0}},
    {"2560 x 1600",
     2560,
     1600,
     900,
     {1920, 1440, 320, 80, 3},
     {1920, 1440, 320, 80, 3},
     {2133, 1600, 213, 0, 0}},
    {"a window of the picture itself",
     640,
     480,
     1000,
     {640, 480, 0, 0, 1},
     {640, 480, 0, 0, 1},
     {640, 480, 0, 0, 1}},
    {"a window of scale 2",
     1280,
     960,
     1000,
     {1280, 960, 0, 0, 2},
     {1280, 960, 0, 0, 2},
     {1280, 960, 0, 0, 2}},
    {"a window one pixel over scale 2",
     1281,
     961,
     999,
     {1280, 960, 0, 0, 2},
     {1280, 960, 0, 0, 2},
     {1281, 961, 0, 0, 0}},
    {"a window resized to 1000 x 700",
     1000,
     700,
     685,
     {933, 700, 33, 0, 0},
     {640, 480, 180, 110, 1},
     {933, 700, 33, 0, 0}},
    {"a window smaller than the picture shows part of it",
     600,
     400,
     1200,
     {640, 480, -20, -40, 1},
     {640, 480, -20, -40, 1},
     {640, 480, -20, -40, 1}},
    {"taller than the picture but narrower",
     600,
     900,
     1066,
     {640, 480, -20, 210, 1},
     {640, 480, -20, 210, 1},
     {640, 480, -20, 210, 1}},
    {"whole covers 85.1%: auto keeps it",
     900,
     564,
     851,
     {640, 480, 130, 42, 1},
     {640, 480, 130, 42, 1},
     {752, 564, 74, 0, 0}},
    {"whole covers 84.9%: auto fills",
     900,
     565,
     849,
     {753, 565, 73, 0, 0},
     {640, 480, 130, 42, 1},
     {753, 565, 73, 0, 0}},
};

void expect_shown(int width, int height, scaling_mode mode, const shown &want)
{
    const picture_layout l = choose_layout(width, height, mode, 0);
    const area a = centred_layout(width, height, l);
    EXPECT_EQ(l.width, want.width);
    EXPECT_EQ(l.height, want.height);
    EXPECT_EQ(l.scale, want.scale);
    EXPECT_EQ(a.x, want.x);
    EXPECT_EQ(a.y, want.y);
    if (l.scale == 0) {
        /* 4:3 within a pixel, and as large as the screen allows. */
        EXPECT_LE(std::abs(l.width * 3 - l.height * 4), 3) << l.width << " x " << l.height;
        EXPECT_TRUE(l.width == width || l.height == height);
        EXPECT_LE(l.width, width);
        EXPECT_LE(l.height, height);
    }
}

TEST(FillScaling, EachWayLaysThePictureOutOnTheScreensPlayersHave)
{
    for (const screen_case &c : screens) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coverage_per_mille(largest_scale(c.width, c.height), c.width, c.height),
                  c.coverage);
        {
            SCOPED_TRACE("auto");
            expect_shown(c.width, c.height, scaling_mode::automatic, c.automatic);
        }
        {
            SCOPED_TRACE("whole");
            expect_shown(c.width, c.height, scaling_mode::whole, c.whole);
        }
        {
            SCOPED_TRACE("fill");
            expect_shown(c.width, c.height, scaling_mode::fill, c.fill);
        }
    }
}

TEST(FillScaling, AFixedScaleIsThatWholeScaleWhateverTheWay)
{
    for (scaling_mode mode : {scaling_mode::automatic, scaling_mode::whole, scaling_mode::fill}) {
        const picture_layout l = choose_layout(1366, 768, mode, 3);
        EXPECT_EQ(l.scale, 3);
        EXPECT_EQ(l.width, 1920);
        EXPECT_EQ(l.height, 1440);
    }
}

/* The picture's pixels along one axis of `size` screen pixels. */
struct axis {
    int pixels, size;
    std::vector<fill_sample> samples;
    axis(int p, int s) : pixels(p), size(s), samples(static_cast<size_t>(s))
    {
        fill_samples(pixels, size, samples.data());
    }
    /* Where the edge before picture pixel i lies, in screen pixels, times
     * `pixels`: i * size. */
    long edge(int i) const
    {
        return static_cast<long>(i) * size;
    }
    /* Screen pixel x lies wholly inside picture pixel i. */
    bool inside(int x, int i) const
    {
        return static_cast<long>(x) * pixels >= edge(i) &&
               static_cast<long>(x + 1) * pixels <= edge(i + 1);
    }
    /* Screen pixel x lies across the edge before picture pixel i. */
    bool across_edge(int x, int i) const
    {
        return static_cast<long>(x) * pixels < edge(i) &&
               static_cast<long>(x + 1) * pixels > edge(i);
    }
};

struct axis_case {
    int pixels, size;
};

/* Both axes, on the sizes of the screens above and a few more. */
const axis_case axes[] = {
    {640, 641},  {640, 753},  {640, 800},  {640, 933},  {640, 960},  {640, 1024}, {640, 1067},
    {640, 1080}, {640, 1200}, {640, 1281}, {640, 1400}, {640, 1440}, {640, 1600}, {640, 2133},
    {640, 2400}, {640, 2880}, {480, 481},  {480, 565},  {480, 600},  {480, 700},  {480, 720},
    {480, 768},  {480, 800},  {480, 810},  {480, 900},  {480, 1050}, {480, 1080}, {480, 1200},
    {480, 1600}, {480, 1800}, {480, 2160},
};

TEST(FillScaling, EdgesBlendOverOneScreenPixelAndEveryPixelKeepsItsSize)
{
    for (const axis_case &c : axes) {
        SCOPED_TRACE(std::to_string(c.pixels) + " pixels on " + std::to_string(c.size));
        const axis a(c.pixels, c.size);
        std::vector<double> covered(static_cast<size_t>(c.pixels), 0.0);
        int blended = 0;
        for (int x = 0; x < c.size; x++) {
            const fill_sample s = a.samples[x];
            ASSERT_LT(s.from, c.pixels) << "screen pixel " << x;
            ASSERT_LT(s.weight, 256) << "screen pixel " << x;
            if (x > 0) {
                ASSERT_GE(s.from, a.samples[x - 1].from) << "screen pixel " << x;
            }
            if (s.weight) {
                /* A blend only across the edge of the two it blends. */
                blended++;
                ASSERT_LT(s.from + 1, c.pixels);
                ASSERT_TRUE(a.across_edge(x, s.from + 1))
                    << "screen pixel " << x << " blends " << s.from << " and " << s.from + 1
                    << " away from their edge";
            } else {
                ASSERT_TRUE(a.inside(x, s.from) || a.across_edge(x, s.from) ||
                            a.across_edge(x, s.from + 1))
                    << "screen pixel " << x << " shows " << s.from << " outside it";
            }
            covered[s.from] += (256 - s.weight) / 256.0;
            if (s.weight)
                covered[s.from + 1] += s.weight / 256.0;
        }
        /* Wholly inside a picture pixel: that pixel alone. */
        for (int x = 0; x < c.size; x++)
            for (int i = 0; i < c.pixels; i++)
                if (a.inside(x, i)) {
                    ASSERT_EQ(a.samples[x].from, i) << "screen pixel " << x;
                    ASSERT_EQ(a.samples[x].weight, 0) << "screen pixel " << x;
                }
        /* Each picture pixel covers its share of the screen within one
         * screen pixel, and no two screen pixels blend the same edge. */
        const double share = static_cast<double>(c.size) / c.pixels;
        for (int i = 0; i < c.pixels; i++)
            ASSERT_NEAR(covered[i], share, 1.0) << "picture pixel " << i;
        EXPECT_LE(blended, c.pixels - 1);
        EXPECT_GT(blended, 0) << "no edge blended: not a smooth reduction";
    }
}

/* The definition itself, in floating point: enlarged by k = the whole
 * scale just above size / pixels, the centre of screen pixel x falls at
 * (x + 1/2) k pixels / size; between the centres of enlarged pixels j and
 * j + 1 it takes each by its nearness. */
TEST(FillScaling, TheSamplesAreTheEnlargedPictureReducedBetweenItsCentres)
{
    for (const axis_case &c : axes) {
        SCOPED_TRACE(std::to_string(c.pixels) + " pixels on " + std::to_string(c.size));
        const axis a(c.pixels, c.size);
        const int k = static_cast<int>(std::ceil(static_cast<double>(c.size) / c.pixels));
        for (int x = 0; x < c.size; x++) {
            const double at = (x + 0.5) * k * c.pixels / c.size - 0.5;
            const int j = static_cast<int>(std::floor(at));
            const double next = (j + 1) % k == 0 && (j + 1) / k < c.pixels ? at - j : 0.0;
            /* What the screen pixel shows of picture pixels j / k and the
             * next, against the samples. */
            const double got_next = a.samples[x].weight / 256.0;
            const int got_from = a.samples[x].from;
            const double want_first = 1.0 - next, want_next = next;
            if (got_from == j / k) {
                ASSERT_NEAR(got_next, want_next, 0.5 / 256 + 1e-9) << "screen pixel " << x;
            } else {
                /* Rounded over to all of the next one. */
                ASSERT_EQ(got_from, j / k + 1) << "screen pixel " << x;
                ASSERT_LE(want_first, 0.5 / 256 + 1e-9) << "screen pixel " << x;
            }
        }
    }
}

TEST(FillScaling, AWholeMultipleBlendsNothing)
{
    for (int k = 1; k <= 5; k++)
        for (int pixels : {640, 480}) {
            SCOPED_TRACE(std::to_string(pixels) + " pixels times " + std::to_string(k));
            const axis a(pixels, pixels * k);
            for (int x = 0; x < pixels * k; x++) {
                ASSERT_EQ(a.samples[x].from, x / k);
                ASSERT_EQ(a.samples[x].weight, 0);
            }
        }
}

/* The screen pixels that show given picture pixels, and the picture
 * pixels that given screen pixels show, against a look at every one. */
TEST(FillScaling, ARegionOfThePictureIsTheScreenPixelsThatShowIt)
{
    for (const axis_case &c : {axis_case{640, 1024}, axis_case{480, 810}, axis_case{640, 2133}}) {
        const axis a(c.pixels, c.size);
        const int runs[][2] = {{0, 1}, {0, c.pixels}, {c.pixels - 1, 1},
                               {5, 3}, {100, 1},      {17, 40}};
        for (const auto &run : runs) {
            SCOPED_TRACE(std::to_string(c.size) + ": picture pixels " + std::to_string(run[0]) +
                         "+" + std::to_string(run[1]));
            int first = -1, last = -1;
            for (int x = 0; x < c.size; x++) {
                const int lo = a.samples[x].from, hi = lo + (a.samples[x].weight ? 1 : 0);
                if (hi >= run[0] && lo < run[0] + run[1]) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            const span s = screen_span(a.samples.data(), c.size, run[0], run[1]);
            EXPECT_EQ(s.first, first);
            EXPECT_EQ(s.count, last - first + 1);

            /* And back: those screen pixels show the run and at most the
             * pixel on either side of it, which their edges blend in. */
            const span back = picture_span(a.samples.data(), s.first, s.count);
            EXPECT_LE(back.first, run[0]);
            EXPECT_GE(back.first, run[0] - 1);
            EXPECT_GE(back.first + back.count, run[0] + run[1]);
            EXPECT_LE(back.first + back.count, run[0] + run[1] + 1);
        }
    }
}

/* A picture of four-byte pixels, each byte its own test of the blend. */
struct picture {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 480);
    uint32_t &at(int x, int y)
    {
        return pixels[static_cast<size_t>(y) * 640 + x];
    }
    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * 640 + x];
    }
    const unsigned char *bytes() const
    {
        return reinterpret_cast<const unsigned char *>(pixels.data());
    }
};

/* A screen-sized image of four-byte pixels. */
struct filled {
    int width, height;
    std::vector<uint32_t> pixels;
    filled(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0xdeadbeefu) {}
    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }
    unsigned char *bytes()
    {
        return reinterpret_cast<unsigned char *>(pixels.data());
    }
};

/* Byte `b` of a pixel. */
int byte_of(uint32_t p, int b)
{
    return static_cast<int>(p >> (8 * b) & 0xff);
}

/* Fills the whole picture into w x h. */
filled fill_whole(const picture &from, int w, int h)
{
    fill_plan plan;
    plan_fill(plan, w, h);
    filled to(w, h);
    const area made = fill_region(plan, from.bytes(), 640 * 4, to.bytes(),
                                  static_cast<size_t>(w) * 4, area{0, 0, 640, 480});
    EXPECT_EQ(made.x, 0);
    EXPECT_EQ(made.y, 0);
    EXPECT_EQ(made.width, w);
    EXPECT_EQ(made.height, h);
    return to;
}

/* Every screen pixel of `to` holds each byte of the picture pixels under
 * it blended by the two axes' samples, to the nearest level; the bytes
 * never run into each other. */
void expect_blended(const picture &p, const filled &to)
{
    const axis across(640, to.width), down(480, to.height);
    int wrong = 0;
    for (int y = 0; y < to.height; y++)
        for (int x = 0; x < to.width; x++) {
            const fill_sample sx = across.samples[x], sy = down.samples[y];
            const int x1 = sx.weight ? sx.from + 1 : sx.from;
            const int y1 = sy.weight ? sy.from + 1 : sy.from;
            for (int b = 0; b < 4; b++) {
                const double wx = sx.weight / 256.0, wy = sy.weight / 256.0;
                const double want =
                    (1 - wy) * ((1 - wx) * byte_of(p.at(sx.from, sy.from), b) +
                                wx * byte_of(p.at(x1, sy.from), b)) +
                    wy * ((1 - wx) * byte_of(p.at(sx.from, y1), b) + wx * byte_of(p.at(x1, y1), b));
                if (std::abs(byte_of(to.at(x, y), b) - want) > 1.01 && wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") byte " << b << " is "
                                  << byte_of(to.at(x, y), b) << ", not " << want;
            }
        }
    EXPECT_EQ(wrong, 0);
}

/* Stripes and checks of full and empty bytes, and a ramp: every edge
 * blended, every byte on its own. */
picture test_picture()
{
    picture p;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const uint32_t check = (x / 3 + y / 2) % 2 ? 0xff00ff00u : 0x00ff00ffu;
            const uint32_t ramp = static_cast<uint32_t>((x + y) & 0xff) << 8;
            p.at(x, y) = x % 7 == 0 ? 0xffffffffu : y % 5 == 0 ? ramp : check;
        }
    return p;
}

TEST(FillScaling, TheFilledPictureBlendsEachColourOnItsOwn)
{
    const picture p = test_picture();
    for (const axis_case &size : {axis_case{1024, 768}, axis_case{1067, 800}, axis_case{753, 565},
                                  axis_case{1080, 810}, axis_case{2133, 1600}}) {
        SCOPED_TRACE(std::to_string(size.pixels) + " x " + std::to_string(size.size));
        expect_blended(p, fill_whole(p, size.pixels, size.size));
    }
}

TEST(FillScaling, AtAWholeScaleTheFillIsTheEnlargedPicturePixelForPixel)
{
    const picture p = test_picture();
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE("scale " + std::to_string(k));
        const filled to = fill_whole(p, 640 * k, 480 * k);
        std::vector<uint32_t> row(static_cast<size_t>(640 * k));
        for (int y = 0; y < 480 * k; y++) {
            enlarge_row(p.bytes() + static_cast<size_t>(y / k) * 640 * 4,
                        reinterpret_cast<unsigned char *>(row.data()), 640, k, 4);
            ASSERT_EQ(std::memcmp(row.data(), &to.pixels[static_cast<size_t>(y) * 640 * k],
                                  row.size() * 4),
                      0)
                << "row " << y;
        }
    }
}

/* A changed region makes only the screen pixels that show it, and the
 * same pixels as the whole picture filled again. */
TEST(FillScaling, AChangedRegionRemakesOnlyTheScreenPixelsThatShowIt)
{
    const picture before = test_picture();
    fill_plan plan;
    plan_fill(plan, 1024, 768);
    filled to(1024, 768);
    fill_region(plan, before.bytes(), 640 * 4, to.bytes(), 1024 * 4, area{0, 0, 640, 480});

    const struct {
        const char *what;
        area changed;
    } regions[] = {
        {"one pixel", {300, 200, 1, 1}},
        {"a row of the playfield", {100, 385, 210, 15}},
        {"the top-left corner", {0, 0, 5, 5}},
        {"the bottom-right corner", {630, 470, 10, 10}},
        {"over the edge of the picture", {600, 450, 100, 100}},
    };
    picture now = before;
    for (const auto &r : regions) {
        SCOPED_TRACE(r.what);
        const area c = clip_to_picture(r.changed);
        for (int y = c.y; y < c.y + c.height; y++)
            for (int x = c.x; x < c.x + c.width; x++)
                now.at(x, y) ^= 0x00ffffffu;
        filled kept = to;
        const area made = fill_region(plan, now.bytes(), 640 * 4, to.bytes(), 1024 * 4, r.changed);
        const span cols = screen_span(plan.columns.data(), 1024, c.x, c.width);
        const span lines = screen_span(plan.rows.data(), 768, c.y, c.height);
        EXPECT_EQ(made.x, cols.first);
        EXPECT_EQ(made.width, cols.count);
        EXPECT_EQ(made.y, lines.first);
        EXPECT_EQ(made.height, lines.count);
        int outside_changed = 0;
        for (int y = 0; y < 768; y++)
            for (int x = 0; x < 1024; x++) {
                const bool in = x >= made.x && x < made.x + made.width && y >= made.y &&
                                y < made.y + made.height;
                outside_changed += !in && kept.at(x, y) != to.at(x, y);
            }
        EXPECT_EQ(outside_changed, 0);
        const filled again = fill_whole(now, 1024, 768);
        EXPECT_TRUE(again.pixels == to.pixels) << "the region differs from the whole filled again";
    }
}

TEST(FillScaling, NothingOfThePictureMakesNothing)
{
    const picture p = test_picture();
    fill_plan plan;
    plan_fill(plan, 1024, 768);
    filled to(1024, 768);
    EXPECT_EQ(
        fill_region(plan, p.bytes(), 640 * 4, to.bytes(), 1024 * 4, area{700, 0, 10, 10}).width, 0);
    EXPECT_EQ(fill_region(plan, p.bytes(), 640 * 4, to.bytes(), 1024 * 4, area{10, 10, 0, 5}).width,
              0);
    EXPECT_EQ(std::count(to.pixels.begin(), to.pixels.end(), 0xdeadbeefu),
              static_cast<long>(to.pixels.size()));
}

} // namespace
