// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * play.cpp: the benchmark's game and the steps it is played through.
 */
#include "play.h"

#include <X11/keysym.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../tests/support/file_bytes.h"
#include "bench.h"
#include "cycle.h"
#include "screen_checks.h"

using namespace e2e;

namespace bench
{

namespace
{

bool name_entry_shown()
{
    return name_entry_up(grab_screen());
}

} // namespace

game::options game_options(bool beatable, const std::vector<std::string> &wrapper)
{
    game::options o;
    o.highscore = table_to_beat(beatable);
    o.has_highscore = true;
    o.command_prefix = wrapper;
    return o;
}

void write_highscores(const game &g, bool beatable)
{
    files::write_bytes(g.dir() + "/highscore.dat", table_to_beat(beatable));
}

void expect(bool ok, const char *step)
{
    if (!ok) {
        save_screenshot(std::string("bench-failed-") + step);
        give_up(std::string("the game did not get through: ") + step +
                " (screenshot in the build folder's screenshots/)");
    }
}

bool play_until_over(bool name_entry)
{
    if (!start_from_title() || !hold_down_until_over(120000 * patience))
        return false;
    if (!name_entry)
        return wait_for_game_over(10000 * patience);
    /* The name entry follows the grey frame at once, but draws its panel
     * only once it has read a key: Down, which it ignores. A key that comes
     * before it has emptied the key buffer is lost; so again until it
     * shows. */
    for (int attempt = 0; attempt < 5; attempt++) {
        tap(XK_Down);
        if (wait_until(name_entry_shown, 2000 * patience))
            return true;
    }
    return false;
}

bool leave_game_over()
{
    return tap_until(XK_Return, [] { return !is_game_over_frame(grab_screen()); }) &&
           wait_for_title_menu(30000 * patience);
}

bool enter_name()
{
    sleep_ms(200);
    for (unsigned long k : {XK_b, XK_e, XK_n, XK_c, XK_h}) {
        tap(k);
        sleep_ms(150 * patience);
    }
    return tap_until(XK_Return, [] { return !name_entry_shown(); }) &&
           wait_for_title_menu(30000 * patience);
}

bool leave_menu_screen()
{
    return tap_until(XK_Escape, [] { return main_menu_shown(menu_box()); }) &&
           wait_for_title_menu(15000 * patience);
}

bool exit_game(game &g)
{
    expect(exit_from_title(), "exit");
    return g.wait_exit(10000 * patience) && WIFEXITED(g.exit_status()) &&
           WEXITSTATUS(g.exit_status()) == 0;
}

} // namespace bench
