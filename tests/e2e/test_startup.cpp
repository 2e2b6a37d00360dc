// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Start-up of the real binary: the error lines of a failed start, and the
 * first picture of a good one.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "../../src/data/colours.h"
#include "../support/temp_dir.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"

using namespace e2e;

namespace
{

struct failed_start {
    const char *what;
    game::options options;
    const char *expected_stdout;
};

game::options without_gamedata()
{
    game::options o;
    o.with_gamedata = false;
    return o;
}

game::options without_display()
{
    game::options o;
    o.unset_display = true;
    return o;
}

game::options with_wrong_display()
{
    game::options o;
    o.env.push_back("DISPLAY=:4711");
    return o;
}

/* The library's set-up in a HOME of its own picks a graphics driver (the
 * direct one) that this X server cannot give 640 x 480. */
game::options with_refusing_driver(const files::temp_dir &home)
{
    home.write("allegro.cfg", "[graphics]\ngfx_card = DGA2\n");
    game::options o;
    o.env.push_back("HOME=" + home.path());
    return o;
}

} // namespace

TEST(Startup, FailedStartPrintsOneErrorLineAndExitsNonZero)
{
    files::temp_dir home("home");
    const failed_start cases[] = {
        {"no gamedata.dat", without_gamedata(), "Error: Couldn't find gamedata.dat\n"},
        {"DISPLAY unset", without_display(), nullptr},
        {"DISPLAY names no server", with_wrong_display(), nullptr},
        {"a driver that cannot set the mode", with_refusing_driver(home),
         "Error: Couldn't set video mode!\n"},
    };
    for (const failed_start &c : cases) {
        SCOPED_TRACE(c.what);
        game g(c.options);
        ASSERT_TRUE(g.wait_exit(20000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "the game crashed, status " << g.exit_status();
        EXPECT_NE(WEXITSTATUS(g.exit_status()), 0);
        std::string out = g.stdout_text();
        if (c.expected_stdout) {
            EXPECT_EQ(out, c.expected_stdout);
        } else {
            EXPECT_EQ(out.rfind("Error: ", 0), 0u) << out;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than one line: " << out;
        }
    }
}

TEST(Startup, ShowsTheTitleScreenAndPrintsNothing)
{
    game g;
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    screen_image img = grab_screen();
    /* The menu pointer stands at the first entry, left of "START". */
    rgb box = palette_colour(GD_PAL_TITLE, menu_box_colour);
    EXPECT_LT(img.count(240, 198, 255, 212, box), 16 * 15) << "no pointer beside START";
    save_screenshot("title");
    EXPECT_TRUE(g.running());
    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
}

/* ALSA's default device leads nowhere and the library may use only ALSA:
 * no sound at all. The game starts all the same, plays and ends as
 * always, without a word on standard output and with one line on standard
 * error. */
TEST(Startup, WithoutASoundDeviceTheGameGoesOnSilently)
{
    files::temp_dir home("home");
    home.write(".asoundrc", "pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n");
    home.write("allegro.cfg", "[sound]\ndigi_card = ALSA\nmidi_card = ALSA\n");
    game::options o;
    o.env.push_back("HOME=" + home.path());
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();
    ASSERT_TRUE(start_from_title()) << "no game after START";
    ASSERT_TRUE(quit_with_y()) << "no title menu after Y";
    ASSERT_TRUE(exit_from_title());
    ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "the game crashed, status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
    EXPECT_EQ(g.stdout_text(), "");
    /* One line of the game's own, and none of ALSA's about each device it
     * tried. */
    const std::string err = g.stderr_text();
    EXPECT_EQ(err.rfind("quadfall: no sound device could be opened", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
}

/* No sound card at all: the library's detection settles on silence without
 * a word, and the game says it once, whatever the cycles that follow; a
 * player whose allegro.cfg asks for silence (digi_card = 0) is told
 * nothing. */
TEST(Startup, WithoutASoundCardTheGameSaysSoOnce)
{
    const struct {
        const char *what;
        const char *allegro_cfg;
        bool said;
    } cases[] = {
        {"detection finds no card", "# the library's own choices\n", true},
        {"the player asks for silence", "[sound]\ndigi_card = 0\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        files::temp_dir home("home");
        home.write(".asoundrc",
                   "pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n");
        home.write("allegro.cfg", c.allegro_cfg);
        game::options o;
        o.env.push_back("HOME=" + home.path());
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();
        ASSERT_TRUE(start_from_title()) << "no game after START";
        ASSERT_TRUE(quit_with_y()) << "no title menu after Y";
        ASSERT_TRUE(wait_for_title_menu()) << "no second cycle";
        ASSERT_TRUE(exit_from_title());
        ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
        EXPECT_EQ(g.stderr_text(),
                  c.said ? "quadfall: no sound device was found; playing in silence (does 'aplay "
                           "-l' list your card? ALSA's default device is set in ~/.asoundrc or "
                           "/etc/asound.conf)\n"
                         : "");
    }
}
