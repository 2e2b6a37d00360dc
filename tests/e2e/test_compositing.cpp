// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The game under mutter, GNOME's compositing window manager on X, run for
 * real on a 1920 x 1080 screen. mutter shows the game's window from a copy
 * it takes of it and draws the screen itself; the picture is read from that
 * screen, never from the game's window. After a fade the whole picture is
 * the one the game drew, in the final palette, to the colour: at start
 * after fresh start, the title (a change mutter missed at one start in
 * three stayed on the screen one fade step too dark, outside the menu box,
 * for as long as nothing else was drawn), and through a whole cycle, the
 * play screen and the title again.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/keysym.h>
#include <allegro.h>

#include <memory>
#include <string>
#include <vector>

#include "compositing_desktop.h"
#include "cycle.h"
#include "desktops.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "harness.h"
#include "menu_pictures.h"
#include "play_screen.h"
#include "screen_checks.h"
#include "x_server.h"

using namespace e2e;

namespace
{

constexpr int screen_w = 1920, screen_h = 1080;

/* Fresh starts of the game: a fault of one start in three goes unseen in
 * all of them once in some 60 runs. */
constexpr int fresh_starts = 10;

/* The game puts what it drew once more 0.1 s and 1 s after the picture
 * last changed: by then the screen shows it, or never does. */
constexpr int settled_within_ms = 3000;

/* The colours as the library turns the palette's 6-bit levels into the
 * 24-bit screen's, which the harness's rounding comes within 1 of: one
 * fade step is 4 or more away in every level that is not 0. */
constexpr int to_the_step = 1;

/* A 1920 x 1080 X server made current, with mutter managing and
 * compositing it. */
struct composited_screen {
    composited_screen() : screen(screen_w, screen_h)
    {
        screen.make_current();
        mutter = std::make_unique<compositing_window_manager>();
    }
    ~composited_screen()
    {
        set_picture_view(0, 0, 1);
    }
    game::options game_options() const
    {
        game::options o;
        o.env.push_back("DISPLAY=" + screen.display());
        return o;
    }
    x_server screen;
    std::unique_ptr<compositing_window_manager> mutter;
};

/* Full screen: the window the size of the screen, the picture at scale 2
 * in its middle. */
bool fills_the_screen(const game_window &w)
{
    return w.fullscreen && w.frame_x == 0 && w.frame_y == 0 && w.frame_width == screen_w &&
           w.frame_height == screen_h && w.width == 1280 && w.x == 320 && w.y == 60;
}

/* Finds the game's window full screen and reads the picture through it. */
::testing::AssertionResult view_full_screen(const composited_screen &s, game &g)
{
    const game_window w = find_game_window(s.screen.display(), 30000, fills_the_screen);
    if (!fills_the_screen(w))
        return ::testing::AssertionFailure()
               << "no full-screen window: " << w.frame_width << " x " << w.frame_height
               << (w.fullscreen ? " (full screen)" : "") << ", picture " << w.width << " at ("
               << w.x << ", " << w.y << "); stderr: " << g.stderr_text();
    view_game_window(w);
    return ::testing::AssertionSuccess();
}

/* Pixels of the play screen outside its three areas (the playfield, x
 * 100..309 and y 100..399, the next shape, x 400..474 and y 100..174, and
 * the lines, level and score, x 400..564 and y 265..354) that are not the
 * play pattern, tiled from the picture's corner, in the play palette's
 * colours to the step. */
int play_pattern_differences(const screen_image &img)
{
    BITMAP *pattern = pictures::bitmap_of(built_gamedata(), GD_PATTERN);
    const std::vector<rgb> &play = colours_of(GD_PAL_PLAY);
    const auto in_area = [](int x, int y) {
        return (x >= 100 && x <= 309 && y >= 100 && y <= 399) ||
               (x >= 400 && x <= 474 && y >= 100 && y <= 174) ||
               (x >= 400 && x <= 564 && y >= 265 && y <= 354);
    };
    int n = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (!in_area(x, y))
                n += !near(img.at(x, y), play[getpixel(pattern, x % pattern->w, y % pattern->h)],
                           to_the_step);
    return n;
}

/* The title menu after its fade, read from the screen mutter draws, the
 * whole picture exactly; the screen is kept where it is not. */
::testing::AssertionResult title_whole(const std::string &when)
{
    if (!wait_for_title_menu())
        return ::testing::AssertionFailure() << "no title menu " << when;
    ::testing::AssertionResult shown =
        screen_shows(title_menu_picture(0), settled_within_ms, to_the_step);
    if (!shown)
        save_screenshot("mutter_title_" + when, true);
    return shown;
}

} // namespace

/* Fresh start after fresh start, the first as soon as mutter has taken the
 * screen: the title after its fade is whole on the screen, in the title
 * palette, every time. */
TEST(CompositingDesktop, TheTitleAfterItsFadeIsWholeOnTheScreenAtEveryStart)
{
    composited_screen s;
    ASSERT_EQ(s.mutter->problem(), "");
    std::vector<std::string> faults;
    for (int start = 1; start <= fresh_starts; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        game g(s.game_options());
        ASSERT_TRUE(view_full_screen(s, g));
        const ::testing::AssertionResult whole = title_whole("at_start_" + std::to_string(start));
        if (!whole)
            faults.push_back("start " + std::to_string(start) + ": " + whole.message());
    }
    std::string all;
    for (const std::string &f : faults)
        all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "the title on the screen after its fade is not the one the "
                                   "game drew:"
                                << all;
}

/* A whole cycle under mutter: the title, START and the play screen after
 * its fade, Escape and Y, the title after its fade again, EXIT: each
 * picture whole on the screen after its fade, in its palette. */
TEST(CompositingDesktop, EveryFadeOfACycleEndsInTheWholePicture)
{
    composited_screen s;
    ASSERT_EQ(s.mutter->problem(), "");
    game g(s.game_options());
    ASSERT_TRUE(view_full_screen(s, g));
    EXPECT_TRUE(title_whole("first"));

    ASSERT_TRUE(start_from_title()) << "no game after START";
    int differing = -1;
    EXPECT_TRUE(
        wait_until([&] { return (differing = play_pattern_differences(grab_screen())) == 0; },
                   settled_within_ms))
        << differing << " pixels of the play screen's pattern are not the play palette's";
    if (differing)
        save_screenshot("mutter_play_screen", true);

    ASSERT_TRUE(quit_with_y()) << "no title menu after Escape and Y";
    EXPECT_TRUE(title_whole("after_play"));
    ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
    ASSERT_TRUE(g.wait_exit(screen_timeout_ms)) << "the game did not end after EXIT";
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
}
