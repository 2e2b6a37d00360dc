// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * menu_pictures.cpp: the menus as they should look, against the screen.
 */
#include "menu_pictures.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <string>
#include <vector>

#include "../../src/data/colours.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "screen_checks.h"

namespace e2e
{

namespace
{

using pictures::bitmap_of;
using pictures::font_of;
using pictures::frame_picture;

// The rows a line of free words can take run from its y down to y plus this height, in the font of
// the built gamedata.
int line_height()
{
    return text_height(font_of(built_gamedata()));
}

/* Draws `m` into `expected` (a frame picture), all but the lines whose
 * words are ours to choose, which it returns with the web address. */
std::vector<shown_text> draw_expected(BITMAP *expected, const menu_picture &m)
{
    // The pointer is drawn over the menu picture, and the texts after it. A pointer_x below 0, the
    // default of -1, leaves the pointer out.
    pictures::draw_menu_picture(expected, built_gamedata(), m.bottom);
    if (m.pointer_x >= 0)
        draw_sprite(expected, bitmap_of(built_gamedata(), GD_POINTER), m.pointer_x, m.pointer_y);

    // The web-address line at (195, 420) is always free, and its words are never drawn. Each text
    // without words joins it, so the caller checks those lines by colour and place only.
    // Background -1 draws the glyphs without a background, so the box shows between them.
    std::vector<shown_text> free_lines = {{nullptr, 195, 420, address_colour}};
    for (const shown_text &t : m.texts) {
        if (t.words)
            textout_ex(expected, font_of(built_gamedata()), t.words, t.x, t.y, t.colour, -1);
        else
            free_lines.push_back(t);
    }
    return free_lines;
}

} // namespace

// Entry n sits at y 200 + 30n in title_menu_picture; HIGHSCORES (2), for example, is at y 260.
const char *const menu_entry_labels[6] = {"START",   "OPTIONS", "HIGHSCORES",
                                          "CREDITS", "HELP",    "EXIT"};

menu_picture title_menu_picture(int entry)
{
    // The black box reaches down to row 400, and the six labels are added below this line.
    menu_picture m{400, {}};
    for (int n = 0; n < 6; n++)
        m.texts.push_back({menu_entry_labels[n], 260, 200 + 30 * n, item_colour});
    m.pointer_x = pictures::menu_pointer_x;
    m.pointer_y = pictures::menu_pointer_y(entry);
    return m;
}

// Rows are 30 apart: row 0 puts the pointer at y 228 on NEXT SHAPE, row 1 at y 258 on MUSIC. The
// pointer stands at x 210, left of the labels at 230.
menu_picture options_picture(int pointer_row, bool next_shape_on, bool music_on)
{
    menu_picture m{400,
                   {{"OPTIONS", 265, 190, item_colour},
                    {"NEXT SHAPE", 230, 228, label_colour},
                    {"MUSIC", 230, 258, label_colour},
                    {next_shape_on ? "ON" : "OFF", 370, 228, item_colour},
                    {music_on ? "ON" : "OFF", 370, 258, item_colour}}};
    m.pointer_x = 210;
    m.pointer_y = 228 + 30 * pointer_row;
    return m;
}

namespace
{

/* `m` drawn once, for a wait that reads the screen again and again: the
 * palette entry of each pixel, and the lines whose words are ours. */
struct expected_menu {
    explicit expected_menu(const menu_picture &m) : wanted(640 * 480)
    {
        built_gamedata(); /* the library, started for the pictures */
        frame_picture expected;
        free_lines = draw_expected(expected.bmp, m);
        // Each entry is the palette index of the 8-bit frame picture at that pixel. mismatch turns
        // it into a title-palette colour on every read, so the picture is drawn only once for a
        // whole wait.
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                wanted[static_cast<size_t>(y) * 640 + x] =
                    static_cast<uint8_t>(getpixel(expected.bmp, x, y));
    }

    // Rows in [t.y, t.y + line_height()) of any free line are left out of the whole-picture pass
    // and checked on their own afterwards.
    bool in_free_line(int y) const
    {
        for (const shown_text &t : free_lines)
            if (y >= t.y && y < t.y + line_height())
                return true;
        return false;
    }

    // There are two passes. First, every row outside the free lines must match within `tolerance`.
    // Only when nothing differs is each free line checked for its colour, its start and its end.
    std::string mismatch(const screen_image &img, int tolerance) const
    {
        // This catches an image of another size before any pixel is indexed as 640 wide.
        if (img.width != 640 || img.height != 480)
            return "no picture was read";
        const std::vector<rgb> &title = colours_of(GD_PAL_TITLE);
        int differing = 0;
        std::string first;
        for (int y = 0; y < 480; y++) {
            if (in_free_line(y))
                continue;
            const uint8_t *want = &wanted[static_cast<size_t>(y) * 640];
            const rgb *shown = &img.pixels[static_cast<size_t>(y) * 640];
            for (int x = 0; x < 640; x++)
                if (!near(shown[x], title[want[x]], tolerance) && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is not colour " + std::to_string(want[x]);
        }
        if (differing)
            return std::to_string(differing) + " pixels differ, first " + first;

        // The leftmost coloured pixel may lie up to one "M" width right of t.x, which allows for
        // the blank left edge of the first glyph.
        const int advance = text_length(font_of(built_gamedata()), "M");
        for (const shown_text &t : free_lines) {
            // left 640 and right -1 stay unchanged when no pixel has the colour; the coloured < 20
            // test rejects that case first.
            int coloured = 0, left = 640, right = -1;
            for (int y = t.y; y < t.y + line_height(); y++) {
                for (int x = 0; x < 640; x++) {
                    // In a free line each pixel is either in the line's colour, and counted, or in
                    // the colour of the picture drawn beneath it; any other colour fails at once.
                    if (near(img.at(x, y), title[t.colour], tolerance)) {
                        coloured++;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    } else if (!near(img.at(x, y), title[wanted[static_cast<size_t>(y) * 640 + x]],
                                     tolerance)) {
                        return "a stray colour at (" + std::to_string(x) + ", " +
                               std::to_string(y) + ") in the line at y " + std::to_string(t.y);
                    }
                }
            }
            std::string where = " in colour " + std::to_string(t.colour) + " at (" +
                                std::to_string(t.x) + ", " + std::to_string(t.y) + ")";
            if (coloured < 20)
                return "no line" + where;
            if (left < t.x || left >= t.x + advance)
                return "the line" + where + " starts at x " + std::to_string(left);
            // Lines above y 400 lie in the box and must end by x 410. The web address at y 420
            // lies on the panel and may reach 620.
            int limit = t.y < 400 ? 410 : 620; /* in the box, or on the panel */
            if (right > limit)
                return "the line" + where + " runs out to x " + std::to_string(right);
        }
        // An empty string means the screen matches; screen_shows and screen_shows_now test for
        // that.
        return "";
    }

    std::vector<uint8_t> wanted;
    std::vector<shown_text> free_lines;
};

} // namespace

std::string menu_mismatch(const screen_image &img, const menu_picture &m, int tolerance)
{
    // The expected picture is built anew on every call. screen_shows builds it once and reuses it
    // across its polls.
    return expected_menu(m).mismatch(img, tolerance);
}

known_picture menu_as_shown(const menu_picture &m)
{
    const std::vector<rgb> &title = colours_of(GD_PAL_TITLE);
    frame_picture expected;
    known_picture k;
    // The rows of each free line are marked unknown, clipped at row 480.
    for (const shown_text &t : draw_expected(expected.bmp, m))
        for (int y = t.y; y < std::min(480, t.y + line_height()); y++)
            k.known_rows[y] = false;
    k.image.width = 640;
    k.image.height = 480;
    // Pixels are pushed row by row, which is the y * width + x order that at() reads.
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            k.image.pixels.push_back(title[getpixel(expected.bmp, x, y)]);
    return k;
}

::testing::AssertionResult screen_shows(const menu_picture &m, int timeout_ms, int tolerance)
{
    const expected_menu expected(m);
    std::string why;
    // `why` is overwritten on each poll, so a timeout reports the last mismatch seen.
    if (wait_until([&] { return (why = expected.mismatch(grab_screen(), tolerance)).empty(); },
                   timeout_ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

bool screen_shows_now(const menu_picture &m)
{
    return menu_mismatch(grab_screen(), m).empty();
}

} // namespace e2e
