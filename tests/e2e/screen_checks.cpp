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

#include "../../src/colours.h"
#include "gamedata.h"
#include "x_server.h"

namespace e2e
{

namespace
{

/* Menu entries: the pointer's y; labels start at x 260, 2 pixels lower. */
constexpr int menu_pointer_y[6] = {198, 228, 258, 288, 318, 348};

} // namespace

rgb pixel_at(int x, int y)
{
    screen_image part = grab_picture(x, y, 1, 1);
    return part.pixels.empty() ? rgb{0, 0, 0} : part.at(x, y);
}

int differences(const screen_image &img, int x0, int y0, const BITMAP *bitmap, int palette)
{
    int n = 0;
    for (int y = 0; y < bitmap->h; y++)
        for (int x = 0; x < bitmap->w; x++) {
            const int index = getpixel(const_cast<BITMAP *>(bitmap), x, y);
            n += !near(img.at(x0 + x, y0 + y), palette_colour(palette, index));
        }
    return n;
}

int quit_prompt_differences(const screen_image &img)
{
    DATAFILE *data = built_gamedata();
    BITMAP *prompt = create_bitmap_ex(8, 11 * 15, 6 * 15);
    for (int c = 0; c < 11; c++)
        for (int r = 0; r < 6; r++)
            blit(static_cast<BITMAP *>(data[GD_BLOCK_3].dat), prompt, 0, 0, 15 * c, 15 * r, 15, 15);
    textout_ex(prompt, static_cast<FONT *>(data[GD_FONT_MAIN].dat), "QUIT Y/N", 271 - 235,
               188 - 150, play_text_colour, -1);
    const int n = differences(img, 235, 150, prompt, GD_PAL_PLAY);
    destroy_bitmap(prompt);
    return n;
}

bool quit_prompt_up()
{
    return quit_prompt_differences(grab_picture(235, 150, 11 * 15, 6 * 15)) == 0;
}

int title_pixels(const screen_image &img, int x0, int y0, int x1, int y1, int index)
{
    return img.count(x0, y0, x1, y1, palette_colour(GD_PAL_TITLE, index));
}

bool pointer_beside(const screen_image &img, int x, int y)
{
    return title_pixels(img, x, y, x + 14, y + 15, menu_box_colour) < 15 * 16 - 10;
}

bool main_menu_shown(const screen_image &img)
{
    return title_pixels(img, 260, 200, 320, 215, item_colour) > 20 &&
           title_pixels(img, 205, 185, 405, 395, label_colour) == 0;
}

bool main_menu_at(int entry)
{
    screen_image img = grab_picture(200, 180, 211, 221);
    if (!main_menu_shown(img))
        return false;
    for (int e = 0; e < 6; e++)
        if (pointer_beside(img, 240, menu_pointer_y[e]) != (e == entry))
            return false;
    return true;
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

bool choose_menu_entry(int entry)
{
    int at = -1;
    if (!wait_until(
            [&] {
                for (int e = 0; e < 6; e++)
                    if (main_menu_at(e))
                        at = e;
                return at >= 0;
            },
            10000))
        return false;
    while (at != entry) {
        const int next = (at + 1) % 6;
        if (!tap_until(XK_Down, [next] { return main_menu_at(next); }))
            return false;
        at = next;
    }
    return tap_until(XK_Return, [] { return !main_menu_shown(grab_picture(200, 180, 211, 221)); });
}

std::set<playfield::cell> occupied_cell_set(const screen_image &img)
{
    std::vector<bool> cells = occupied_cells(img);
    std::set<playfield::cell> out;
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 14; c++)
            if (cells[r * 14 + c])
                out.insert({c, r});
    return out;
}

std::set<playfield::cell> occupied_now()
{
    return occupied_cell_set(grab_picture(100, 100, 210, 300));
}

std::string show_cells(const std::set<playfield::cell> &cells)
{
    std::string s;
    for (const playfield::cell &c : cells)
        s += "(" + std::to_string(c.col) + "," + std::to_string(c.row) + ") ";
    return s;
}

} // namespace e2e
