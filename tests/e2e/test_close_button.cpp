/*
 * The close button of the game's window: the game's own window, and the
 * library's window that a set-up file in a HOME of the test's own names.
 * The test presses the close button as a window manager does. Wherever the
 * game waits for the player, it ends at once as EXIT ends it: status 0,
 * nothing on standard output; a name being typed is not written into the
 * table.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../../src/colours.h"
#include "../support/temp_dir.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace {

struct place {
    const char *what;
    bool beatable_table;
    std::function<bool()> reach; /* from the open title menu */
};

bool listing_shown()
{
    /* The column heads. */
    return title_pixels(grab_screen(), 205, 215, 400, 235, column_head_colour) > 20;
}

} // namespace

TEST(CloseButton, EndsTheGameAsExitDoesWhereverItWaits)
{
    const place places[] = {
        {"the title menu", false, [] { return true; }},
        {"the options screen", false,
         [] { return choose_menu_entry(1) && wait_until([] { return options_shown(grab_screen()); }, 5000); }},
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
             tap(XK_a);
             sleep_ms(150);
             tap(XK_b);
             return wait_until([] { return name_entry_up(grab_screen()); }, 5000);
         }},
    };

    files::temp_dir library_window_home("home");
    library_window_home.write("allegro.cfg", windowed_setup);
    const struct {
        const char *what;
        std::string home; /* empty: the harness's own, without allegro.cfg */
    } windows[] = {
        {"the game's own window", ""},
        {"the library's window", library_window_home.path()},
    };
    for (const auto &window : windows) {
        for (const place &p : places) {
            SCOPED_TRACE(std::string(window.what) + ", " + p.what);
            game::options o;
            if (!window.home.empty())
                o.env.push_back("HOME=" + window.home);
            o.highscore = table_to_beat(p.beatable_table);
            o.has_highscore = true;
            game g(o);
            ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
            ASSERT_TRUE(p.reach()) << "not reached";

            ASSERT_TRUE(press_close_button()) << "no window with a close button";
            ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
            ASSERT_TRUE(WIFEXITED(g.exit_status()))
                << "the game crashed, status " << g.exit_status();
            EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
            EXPECT_EQ(g.stdout_text(), "");
            EXPECT_EQ(g.read_file("highscore.dat"), table_to_beat(p.beatable_table))
                << "the table changed";
        }
    }
}
