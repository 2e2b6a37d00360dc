// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * screen_checks.cpp: quick looks at parts of the screen and the menus as
 * the player sees them.
 */
#include "screen_checks.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "../../src/data/colours.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "x_server.h"

namespace e2e
{

namespace
{

/* How `img` is read for the pointer: through the title palette. */
pictures::shows_colour title_colours_of(const screen_image &img)
{
    // The lambda keeps a reference to `img`, so the returned function must not outlive that image;
    // `index` picks one of the title palette's 256 colours.
    return [&img](int x, int y, int index) {
        return near(img.at(x, y), colours_of(GD_PAL_TITLE)[index]);
    };
}

/* Pixels of the w x h part of `bitmap` at (bx, by) that the screen does
 * not show at (bx + dx, by + dy) through palette object `palette`. */
int count_differences(const screen_image &img, const BITMAP *bitmap, int palette, int bx, int by,
                      int w, int h, int dx, int dy)
{
    const std::vector<rgb> &colours = colours_of(palette);
    BITMAP *b = const_cast<BITMAP *>(bitmap);
    /* A memory bitmap of 8 bits is read by its rows, as the library lets
     * one; any other through getpixel. */
    const bool rows = is_memory_bitmap(b) && bitmap_color_depth(b) == 8;
    int n = 0;
    for (int y = by; y < by + h; y++)
        for (int x = bx; x < bx + w; x++)
            n += !near(img.at(x + dx, y + dy), colours[rows ? b->line[y][x] : getpixel(b, x, y)]);
    return n;
}

} // namespace

bool wait_for_title_menu(int timeout_ms)
{
    rgb box = palette_colour(GD_PAL_TITLE, menu_box_colour);
    rgb panel = palette_colour(GD_PAL_TITLE, panel_colour);
    rgb background = palette_colour(GD_PAL_TITLE, background_colour);
    return wait_until(
        [&] {
            screen_image img = grab_screen();
            // All four probes must match in the same grab: background at (5, 5), panel at (30,
            // 455), and box interior at (405, 395) and (205, 395).
            return near(img.at(5, 5), background) && near(img.at(30, 470 - 15), panel) &&
                   near(img.at(405, 395), box) && near(img.at(205, 395), box);
        },
        timeout_ms);
}

rgb pixel_at(int x, int y)
{
    return grab_picture(x, y, 1, 1).at(x, y);
}

const std::vector<rgb> &colours_of(int palette)
{
    // One vector is kept for each palette object and filled with 256 entries on first request; the
    // returned references stay valid because std::map never moves its elements.
    static std::map<int, std::vector<rgb>> known;
    std::vector<rgb> &colours = known[palette];
    if (colours.empty())
        for (int i = 0; i < 256; i++)
            colours.push_back(palette_colour(palette, i));
    return colours;
}

int differences(const screen_image &img, int x0, int y0, const BITMAP *bitmap, int palette)
{
    return count_differences(img, bitmap, palette, 0, 0, bitmap->w, bitmap->h, x0, y0);
}

int differences(const screen_image &img, const BITMAP *expected, int palette, int x0, int y0,
                int x1, int y1)
{
    // The bounds are inclusive, so 400..474 gives a width of 75. `expected` is read at the same
    // coordinates as the screen, so it must be a picture of the whole frame.
    return count_differences(img, expected, palette, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0, 0);
}

int quit_prompt_differences(const screen_image &img)
{
    DATAFILE *data = built_gamedata();
    BITMAP *prompt = create_bitmap_ex(8, 11 * 15, 6 * 15);
    for (int c = 0; c < 11; c++)
        for (int r = 0; r < 6; r++)
            blit(pictures::bitmap_of(data, GD_BLOCK_3), prompt, 0, 0, 15 * c, 15 * r, 15, 15);
    // The prompt is built at (0, 0) on a 165 x 90 bitmap, so the text goes at (271, 188) minus the
    // panel's origin (235, 150), which is (36, 38).
    textout_ex(prompt, pictures::font_of(data), "QUIT Y/N", 271 - 235, 188 - 150, play_text_colour,
               -1);
    const int n = differences(img, 235, 150, prompt, GD_PAL_PLAY);
    destroy_bitmap(prompt);
    return n;
}

bool quit_prompt_up()
{
    return quit_prompt_differences(grab_picture(235, 150, 11 * 15, 6 * 15)) == 0;
}

bool name_entry_up(const screen_image &img)
{
    // Only the squares at (160, 150) and (460, 300) are checked, so the panel is recognised
    // whatever name it shows.
    return shows_picture(img, 160, 150, GD_BLOCK_3) && shows_picture(img, 460, 300, GD_BLOCK_3);
}

int name_entry_differences(const screen_image &img, const std::string &name, int pad_cursor)
{
    const DATAFILE *data = built_gamedata();
    FONT *font = pictures::font_of(data);
    pictures::frame_picture expected;
    // x runs 160, 175 ... 460 (21 squares) and y runs 150 ... 300 (11 squares), covering 160..474
    // by 150..314.
    for (int x = 160; x <= 474; x += 15)
        for (int y = 150; y <= 314; y += 15)
            blit(pictures::bitmap_of(data, GD_BLOCK_3), expected.bmp, 0, 0, x, y, 15, 15);
    textout_ex(expected.bmp, font, "CONGRATULATIONS YOU GOT", 187, 160, play_text_colour, -1);
    textout_ex(expected.bmp, font, "A HIGH SCORE", 245, 180, play_text_colour, -1);
    textout_ex(expected.bmp, font, "ENTER YOUR NAME:", 225, 200, play_text_colour, -1);
    textout_centre_ex(expected.bmp, font, name.c_str(), 320, 240, play_text_colour, -1);
    if (pad_cursor != no_pad_cursor) {
        if (pad_cursor < 11) {
            // The cursor sits pad_cursor letter widths right of the centred name's left edge; for
            // example, with letters 8 pixels wide, name "AB" and place 2 give 320 - 8 + 16 = 328.
            const int left =
                320 - text_length(font, name.c_str()) / 2 + text_length(font, "A") * pad_cursor;
            textout_ex(expected.bmp, font, "_", left, 240, play_text_colour, -1);
        }
        const char *const lines[] = {"UP DOWN: LETTER", "A: NEXT  B: DELETE", "START: DONE"};
        for (int i = 0; i < 3; i++)
            textout_centre_ex(expected.bmp, font, lines[i], 320, 260 + 20 * i, play_text_colour,
                              -1);
    }
    return differences(img, expected.bmp, GD_PAL_PLAY, 160, 150, 474, 314);
}

int title_pixels(const screen_image &img, int x0, int y0, int x1, int y1, int index)
{
    return img.count(x0, y0, x1, y1, palette_colour(GD_PAL_TITLE, index));
}

bool pointer_beside(const screen_image &img, int x, int y)
{
    return pictures::pointer_shown(built_gamedata(), x, y, title_colours_of(img));
}

int pointer_entry(const screen_image &img)
{
    return pictures::pointer_entry(built_gamedata(), title_colours_of(img));
}

screen_image menu_box()
{
    // A 211 x 221 grab from (200, 180) covers x 200..410 and y 180..400.
    return grab_picture(200, 180, 211, 221);
}

bool main_menu_shown(const screen_image &img)
{
    // The check needs more than 20 item-colour pixels in the first label's band and no
    // label-colour pixel anywhere in the box, which is the colour options_shown counts.
    return title_pixels(img, 260, 200, 320, 215, item_colour) > 20 &&
           title_pixels(img, 205, 185, 405, 395, label_colour) == 0;
}

int main_menu_entry()
{
    screen_image img = menu_box();
    // The pointer is looked for only while the main menu shows, so a pointer on another screen
    // gives -1.
    return main_menu_shown(img) ? pointer_entry(img) : -1;
}

bool main_menu_at(int entry)
{
    return main_menu_entry() == entry;
}

bool options_shown(const screen_image &img)
{
    return title_pixels(img, 230, 228, 360, 245, label_colour) > 20;
}

bool tap_until(unsigned long keysym, const std::function<bool()> &seen)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        tap(keysym);
        const bool done = wait_until(seen, 2000);
        /* A key pressed again before the game has seen it up would count
         * as the same press. */
        sleep_ms(50);
        if (done)
            return true;
    }
    return false;
}

bool select_menu_entry(int entry)
{
    int at = -1;
    // This waits up to 10 s for the main menu with a single pointer; `at` keeps the entry found.
    if (!wait_until([&] { return (at = main_menu_entry()) >= 0; }, 10000))
        return false;
    while (at != entry) {
        // The pointer moves one entry at a time, each step confirmed on screen; for example, from
        // 1 to 3 is Down to 2, then Down to 3.
        const int next = entry > at ? at + 1 : at - 1;
        if (!tap_until(entry > at ? XK_Down : XK_Up, [next] { return main_menu_at(next); }))
            return false;
        at = next;
    }
    return true;
}

bool choose_menu_entry(int entry)
{
    // Return is tapped again until the main menu's labels are no longer seen in the box.
    return select_menu_entry(entry) &&
           tap_until(XK_Return, [] { return !main_menu_shown(menu_box()); });
}

} // namespace e2e
