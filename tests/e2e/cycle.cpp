// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * cycle.cpp: game-cycle steps.
 */
#include "cycle.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "../../src/data/colours.h"
#include "../support/highscore_file.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

namespace e2e
{

// Two sections: the graphics one picks the XWIN card and the sound one sets digi_card to 0, which
// is the silence this set-up promises.
const char windowed_setup[] = "[graphics]\ngfx_card = XWIN\n[sound]\ndigi_card = 0\n";

bool start_from_title()
{
    // Each step needs the one before: the START entry, then the play screen, then up to 5 seconds
    // for any occupied cell to appear.
    return choose_menu_entry(0) && wait_for_play_screen() &&
           wait_until([] { return !occupied_cells_now().empty(); }, 5000);
}

bool open_quit_prompt()
{
    if (!tap_until(XK_Escape, quit_prompt_up))
        return false;
    // The 100 ms give the prompt time to empty the key buffer, so a key sent next is read as the
    // answer.
    sleep_ms(100);
    return true;
}

bool quit_with_y()
{
    // Y is tapped until the prompt goes, and the step succeeds only once the title menu is back.
    return open_quit_prompt() && tap_until(XK_y, [] { return !quit_prompt_up(); }) &&
           wait_for_title_menu();
}

bool exit_from_title()
{
    return wait_for_title_menu() && choose_menu_entry(5);
}

bool hold_down_until_over(int timeout_ms)
{
    // Down stays held while the screen is polled, and is released whether the wait succeeds or
    // times out, so later steps never see a held key.
    key_down(XK_Down);
    bool over = wait_until(
        [] {
            screen_image img = grab_screen();
            // Either screen ends the wait, since the held key can bring up the name entry without
            // the frame being caught.
            return is_game_over_frame(img) || name_entry_up(img);
        },
        timeout_ms);
    key_up(XK_Down);
    return over;
}

std::vector<unsigned char> table_to_beat(bool beatable)
{
    files::bytes b(files::table_bytes, 0);
    // Five records over files::table_bytes zero bytes. Beatable scores run from -1 to -5;
    // unbeatable ones run from INT32_MAX down to INT32_MAX-4. For n = 2 that gives LOW2 with -3,
    // or TOP2 with INT32_MAX-2.
    for (int n = 0; n < 5; n++)
        files::put_record(b, n, (beatable ? "LOW" : "TOP") + std::to_string(n),
                          beatable ? -1 - n : INT32_MAX - n);
    return b;
}

namespace
{

bool listing_shown()
{
    /* The column heads. */
    return title_pixels(grab_screen(), 205, 215, 400, 235, column_head_colour) > 20;
}

} // namespace

const std::vector<waiting_place> &waiting_places()
{
    // Built once, on the first call. Only the name entry needs a beatable table, so that its game
    // over asks for a name.
    static const std::vector<waiting_place> places = {
        {"the title menu", false, [] { return true; }},
        {"the options screen", false,
         [] {
             return choose_menu_entry(1) &&
                    wait_until([] { return options_shown(grab_screen()); }, 5000);
         }},
        {"the high-score listing", false,
         [] { return choose_menu_entry(2) && wait_until(listing_shown, 5000); }},
        {"play", false, start_from_title},
        {"the quit prompt", false,
         [] { return start_from_title() && tap_until(XK_Escape, quit_prompt_up); }},
        {"the game-over frame", false, [] { return start_from_title() && hold_down_until_over(); }},
        {"the name entry, a name half typed", true,
         [] {
             if (!start_from_title() || !hold_down_until_over())
                 return false;
             // Two letters with a pause between make the half-typed name, and the name entry must
             // still be up after them.
             tap(XK_a);
             sleep_ms(150);
             tap(XK_b);
             return wait_until([] { return name_entry_up(grab_screen()); }, 5000);
         }},
    };
    return places;
}

const waiting_place &waiting_place_named(const std::string &what)
{
    for (const waiting_place &p : waiting_places())
        if (what == p.what)
            return p;
    // An unknown name is a mistake in the test, so it throws rather than returning a place.
    throw std::invalid_argument("no waiting place called " + what);
}

} // namespace e2e
