/*
 * High scores on the real binary, as a player meets them: a game that ends
 * with a score good enough for the table asks for a name, the name is typed
 * with real key events and lands in highscore.dat at its place, and the
 * HIGHSCORES screen lists it. A game that is not good enough asks nothing.
 *
 * A game is ended quickly by holding Down from the start: every shape drops
 * straight into the middle of the playfield, no row is ever completed, and
 * the score stays 0. A prepared highscore.dat with negative scores lets
 * that 0 into the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>

#include "../../src/colours.h"
#include "../support/highscore_file.h"
#include "cycle.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

using files::bytes;
using files::table_file;

using pictures::font_of;
using pictures::frame_picture;

/* Waits until the panel shows exactly `name`. */
::testing::AssertionResult panel_shows(const std::string &name, int timeout_ms = 5000)
{
    if (wait_until([&] { return name_entry_differences(grab_screen(), name) == 0; }, timeout_ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the panel does not show the name \"" << name
           << "\": " << name_entry_differences(grab_screen(), name) << " pixels differ";
}

/* Starts a game from the title menu and holds Down until the grey
 * game-over frame shows, or the name entry's panel that covers it: the
 * held key may repeat and bring the panel up at once. */
::testing::AssertionResult play_until_game_over(game &g)
{
    if (!wait_for_title_menu())
        return ::testing::AssertionFailure() << "no title menu; stderr: " << g.stderr_text();
    if (!start_from_title())
        return ::testing::AssertionFailure() << "no play screen with a shape after START";
    if (!hold_down_until_over(180000))
        return ::testing::AssertionFailure() << "the game did not end within three minutes";
    return ::testing::AssertionSuccess();
}

/* A key the name entry reads, then a pause long enough for it to be
 * handled before the next key: each key is read after the last frame has
 * been drawn, and keys typed while it is drawn are dropped. */
void press(unsigned long keysym)
{
    tap(keysym);
    sleep_ms(150);
}

/* Letters one by one, the upper-case ones with Shift held. */
void type(const std::string &letters)
{
    for (char c : letters) {
        bool upper = c >= 'A' && c <= 'Z';
        if (upper)
            key_down(XK_Shift_L);
        press(XK_a + (upper ? c - 'A' : c - 'a'));
        if (upper)
            key_up(XK_Shift_L);
    }
}

/* From the title menu with the pointer on START, opens HIGHSCORES. Each
 * key is tapped until the game shows it saw it: on a busy machine a short
 * tap can come and go between two frames. */
::testing::AssertionResult open_highscores_screen()
{
    for (int index = 1; index <= 2; index++) {
        if (!tap_until(XK_Down, [&] { return main_menu_at(index); }))
            return ::testing::AssertionFailure() << "the pointer did not move to entry " << index;
    }
    if (!main_menu_at(2))
        return ::testing::AssertionFailure() << "the pointer went past HIGHSCORES";
    if (!tap_until(XK_Return, [] { return !main_menu_shown(menu_box()); }))
        return ::testing::AssertionFailure() << "HIGHSCORES did not open";
    return ::testing::AssertionSuccess();
}

struct listed_row {
    std::string name;
    std::string score;
};

/* The five rows inside the black menu box: names at x 210, scores at
 * x 345, from y 240 every 30 pixels, in colour 17 of the title palette,
 * and nothing else from y 240 down to below the last row. */
int listing_differences(const std::vector<listed_row> &rows)
{
    FONT *font = font_of(built_gamedata());
    frame_picture expected;
    for (size_t i = 0; i < rows.size(); i++) {
        int y = 240 + 30 * static_cast<int>(i);
        textout_ex(expected.bmp, font, rows[i].name.c_str(), 210, y, item_colour, -1);
        textout_ex(expected.bmp, font, rows[i].score.c_str(), 345, y, item_colour, -1);
    }
    return differences(grab_screen(), expected.bmp, GD_PAL_TITLE, 200, 240, 410,
                     360 + text_height(font) + 4);
}

std::set<std::string> files_in(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

const std::vector<files::score_entry> table_with_negative_scores = {
    {"ALPHA", 300}, {"BRAVO", 0}, {"CHARLIE", -1}, {"DELTA", -5}, {"ECHO", INT32_MIN}};

} // namespace

TEST(HighScoreGame, QualifyingGameAsksForANameThatLandsInTheFileAndTheListing)
{
    game::options opt;
    opt.highscore = table_file(table_with_negative_scores);
    opt.has_highscore = true;
    game g(opt);
    ASSERT_TRUE(play_until_game_over(g));
    save_screenshot("highscore_game_over");

    /* The first key brings up the panel; Enter with no name does nothing
     * more. (Down, held until the end, may already have brought it up.) */
    press(XK_Return);
    ASSERT_TRUE(panel_shows(""));

    /* Letters as typed, with Shift in upper case; digits and space are not
     * letters. */
    type("q");
    EXPECT_TRUE(panel_shows("q"));
    type("W");
    EXPECT_TRUE(panel_shows("qW"));
    press(XK_1);
    press(XK_space);
    press(XK_KP_5);
    type("e");
    EXPECT_TRUE(panel_shows("qWe"));

    /* Backspace removes the last letter, and on an empty name does
     * nothing; Enter on an empty name does not end the entry. */
    for (int i = 0; i < 4; i++)
        press(XK_BackSpace);
    EXPECT_TRUE(panel_shows(""));
    press(XK_Return);
    type("z");
    EXPECT_TRUE(panel_shows("z")) << "the entry ended without a name";
    press(XK_BackSpace);
    EXPECT_TRUE(panel_shows(""));

    /* Twelve letters keep the first eleven: the twelfth is not stored, so
     * Backspace then takes the eleventh. */
    type("quadFALLabc");
    ASSERT_TRUE(panel_shows("quadFALLabc"));
    type("x");
    EXPECT_TRUE(panel_shows("quadFALLabc"));
    press(XK_BackSpace);
    EXPECT_TRUE(panel_shows("quadFALLab"));
    type("c");
    ASSERT_TRUE(panel_shows("quadFALLabc"));
    save_screenshot("highscore_name_entry");

    /* The file has not been touched while the name was typed. */
    EXPECT_EQ(g.read_file("highscore.dat"), opt.highscore);

    press(XK_Return);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu after the name entry";

    /* The final 0 is above CHARLIE's -1 and equal to BRAVO's 0: it goes
     * below BRAVO, and ECHO drops out. */
    EXPECT_EQ(
        g.read_file("highscore.dat"),
        table_file(
            {{"ALPHA", 300}, {"BRAVO", 0}, {"quadFALLabc", 0}, {"CHARLIE", -1}, {"DELTA", -5}}));

    ASSERT_TRUE(open_highscores_screen());
    const std::vector<listed_row> rows = {{"ALPHA", "300"},
                                          {"BRAVO", "0"},
                                          {"quadFALLabc", "0"},
                                          {"CHARLIE", "4294967295"},
                                          {"DELTA", "4294967291"}};
    EXPECT_TRUE(wait_until([&] { return listing_differences(rows) == 0; }, 10000))
        << listing_differences(rows) << " pixels of the rows differ";
    save_screenshot("highscore_listing");

    EXPECT_TRUE(g.running());
    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
    EXPECT_EQ(g.stderr_text().find("high scores"), std::string::npos) << g.stderr_text();
}

TEST(HighScoreGame, GameNoBetterThanTheTableAsksForNoName)
{
    /* A final score of 0 against a file of zeros: equal is not better. */
    game::options opt;
    opt.highscore = bytes(100, 0);
    opt.has_highscore = true;
    game g(opt);
    ASSERT_TRUE(play_until_game_over(g));

    /* A letter neither brings up the panel nor ends the game-over wait. */
    press(XK_a);
    sleep_ms(500);
    screen_image img = grab_screen();
    EXPECT_GT(name_entry_differences(img, ""), 1000) << "the name entry's panel is shown";
    EXPECT_TRUE(is_game_over_frame(img));

    tap(XK_Return);
    ASSERT_TRUE(wait_for_title_menu()) << "Enter did not end the game-over frame";
    EXPECT_EQ(g.read_file("highscore.dat"), opt.highscore);
    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
}

TEST(HighScoreGame, TableThatCannotBeSavedIsReportedAndTheGameGoesOn)
{
    game::options opt;
    opt.highscore = table_file(table_with_negative_scores);
    opt.has_highscore = true;
    game g(opt);
    ASSERT_TRUE(play_until_game_over(g));
    press(XK_Return);
    ASSERT_TRUE(panel_shows(""));

    /* While the name is typed, a directory takes the file's place: the
     * table can be neither replaced nor written. */
    std::string file = g.dir() + "/highscore.dat";
    ASSERT_EQ(std::remove(file.c_str()), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    const std::set<std::string> files_before = files_in(g.dir());

    type("abc");
    ASSERT_TRUE(panel_shows("abc"));
    press(XK_Return);
    ASSERT_TRUE(wait_for_title_menu()) << "the game did not go on to the title screen";
    EXPECT_TRUE(g.running());

    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(files_in(file), std::set<std::string>{}) << "something was written into it";
    EXPECT_EQ(files_in(g.dir()), files_before) << "a temporary file was left behind";

    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
    /* The sound libraries may say things of their own on standard error;
     * the game says one line about the table. */
    std::string err = g.stderr_text();
    std::istringstream lines(err);
    int lines_about_it = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("highscore.dat") != std::string::npos)
            lines_about_it++;
    EXPECT_EQ(lines_about_it, 1) << err;
}
