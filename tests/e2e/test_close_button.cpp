// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The close button of the game's window: the game's own window, and the
 * library's window that a set-up file in a HOME of the test's own names.
 * The test presses the close button as a window manager does. Wherever the
 * game waits for the player, it ends at once as EXIT ends it: status 0,
 * nothing on standard output; a name being typed is not written into the
 * table.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "../support/temp_dir.h"
#include "cycle.h"
#include "harness.h"

using namespace e2e;

TEST(CloseButton, EndsTheGameAsExitDoesWhereverItWaits)
{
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
        for (const waiting_place &p : waiting_places()) {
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
