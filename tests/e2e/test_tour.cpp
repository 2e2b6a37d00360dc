// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A tour of the game as a player makes it: every menu screen, then a game
 * in which the shapes are steered with the keys until rows are complete
 * and clear, the quit prompt, a name entry for a score that makes the
 * table, and a game that ends without one.
 *
 * Each screen is kept as a screenshot in the build tree's screenshots
 * folder. With QUADFALL_DOCS_SCREENSHOTS=1 in the environment the tour
 * also writes the pictures that README.md shows into docs/screenshots:
 *
 *   QUADFALL_DOCS_SCREENSHOTS=1 ctest --test-dir build -R Tour --output-on-failure
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../src/data/colours.h"
#include "../support/highscore_file.h"
#include "autoplayer.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* ---- screenshots ---- */

void keep(const std::string &name, const screen_image &img)
{
    EXPECT_TRUE(keep_screenshot("tour_", name, img)) << name;
}

/* ---- the menu screens ---- */

/* Some text of colour `index` of the title palette in the rectangle. */
bool title_text(const screen_image &img, int x0, int y0, int x1, int y1, int index)
{
    return title_pixels(img, x0, y0, x1, y1, index) > 10;
}

struct menu_screen {
    const char *name;
    int entry;
    /* The screen's texts are drawn: its opening animation is over. */
    bool (*drawn)(const screen_image &img);
};

const menu_screen menu_screens[] = {
    {"options", 1,
     [](const screen_image &img) {
         /* Labels, and the values from the screen's second frame on. */
         return options_shown(img) && title_text(img, 370, 228, 409, 245, item_colour) &&
                title_text(img, 370, 258, 409, 275, item_colour);
     }},
    {"highscores", 2,
     [](const screen_image &img) {
         return title_text(img, 210, 220, 400, 237, column_head_colour) &&
                title_text(img, 210, 360, 400, 377, item_colour);
     }},
    {"credits", 3,
     [](const screen_image &img) {
         return title_text(img, 210, 230, 400, 247, label_colour) &&
                title_text(img, 210, 340, 409, 357, address_colour);
     }},
    {"help", 4,
     [](const screen_image &img) {
         return title_text(img, 210, 280, 400, 297, label_colour) &&
                title_text(img, 210, 320, 409, 337, item_colour);
     }},
};

/* ---- the play screen's panels ---- */

/* The name entry's panel, read on its own. */
screen_image name_panel()
{
    return grab_picture(160, 150, 315, 165);
}

/* A game whose high-score table ends with a score of 50, beaten by one
 * cleared row. */
game::options with_table_to_beat()
{
    game::options o;
    o.highscore = files::table_file(
        {{"MIRA", 2400}, {"JONAS", 1500}, {"ELLA", 800}, {"TEO", 300}, {"SAM", 50}});
    o.has_highscore = true;
    return o;
}

/* Types a name in capitals, a letter at a time, each until the panel
 * shows it: the entry reads one key a frame and drops keys typed while it
 * draws. */
bool type_name(const std::string &capitals)
{
    bool typed = true;
    key_down(XK_Shift_L);
    for (size_t n = 1; n <= capitals.size() && typed; n++) {
        const std::string shown = capitals.substr(0, n);
        typed = tap_until(XK_a + (capitals[n - 1] - 'A'),
                          [&] { return name_entry_differences(name_panel(), shown) == 0; });
    }
    key_up(XK_Shift_L);
    return typed;
}

} // namespace

TEST(Tour, MenuScreens)
{
    game g(with_table_to_beat());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 5000));
    keep("title", grab_screen());

    for (const menu_screen &m : menu_screens) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(choose_menu_entry(m.entry));
        ASSERT_TRUE(wait_until([&] { return m.drawn(menu_box()); }, 10000)) << "not drawn";
        keep(m.name, grab_screen());
        ASSERT_TRUE(tap_until(XK_Escape, [&] { return !m.drawn(menu_box()); }));
        ASSERT_TRUE(wait_until([&] { return main_menu_at(m.entry); }, 10000)) << "no way back";
    }
}

TEST(Tour, AGameWithClearedRowsTheQuitPromptANameEntryAndAGameOver)
{
    game g(with_table_to_beat());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(choose_menu_entry(0));
    ASSERT_TRUE(wait_for_play_screen()) << "no play screen after START";

    /* Rows filled with steered shapes clear, and the line count shown
     * beside the playfield changes with them. */
    const screen_image lines_before = grab_picture(415, 275, 150, 17);
    steered_game s;
    for (int shapes = 0; shapes < 80 && s.lines < 2; shapes++)
        ASSERT_TRUE(place_next_shape(s, true)) << "shape " << shapes << ", " << s.lines << " rows";
    ASSERT_GE(s.lines, 2) << "no two rows cleared with 80 shapes";
    EXPECT_TRUE(grab_picture(415, 275, 150, 17).pixels != lines_before.pixels)
        << "the line count did not change";

    /* In play: the next shape turned and moved over its place, falling. */
    bool falling = false;
    for (int shapes = 0; shapes < 3 && !falling; shapes++) {
        ASSERT_TRUE(place_next_shape(s, false));
        falling = wait_until(
            [&] {
                cell_set shape;
                return falling_shape(s.stack, &shape) && min_row(shape) >= 5;
            },
            10000);
    }
    ASSERT_TRUE(falling) << "no shape seen falling over the stack";
    keep("play", grab_screen());

    /* Escape asks; N goes on with the game. */
    ASSERT_TRUE(tap_until(XK_Escape, quit_prompt_up));
    keep("quit_prompt", grab_screen());
    ASSERT_TRUE(tap_until(XK_n, [] { return !quit_prompt_up(); }));

    /* The rows cleared make the table: the name entry. */
    ASSERT_TRUE(hold_down_until_over()) << "the game did not end";
    ASSERT_TRUE(type_name("ROBIN")) << "the name entry did not take the name";
    keep("name_entry", grab_screen());
    tap(XK_Return);
    ASSERT_TRUE(wait_for_title_menu()) << "no title screen after the name entry";

    /* A game that keeps away from complete rows does not make the table,
     * which now ends at 200 points or more, and ends on the grey game-over
     * frame, which waits. */
    ASSERT_TRUE(choose_menu_entry(0));
    ASSERT_TRUE(wait_for_play_screen()) << "no play screen after START";
    steered_game low;
    low.row_worth = -8.0;
    for (int shapes = 0; shapes < 8; shapes++)
        ASSERT_TRUE(place_next_shape(low, true)) << "shape " << shapes;
    ASSERT_TRUE(hold_down_until_over()) << "the game did not end";
    sleep_ms(500);
    EXPECT_TRUE(is_game_over_frame(grab_screen()));
    EXPECT_FALSE(name_entry_up(name_panel()));
    keep("game_over", grab_screen());
    tap(XK_Return);
    EXPECT_TRUE(wait_for_title_menu()) << "no title screen after the game-over frame";
}
