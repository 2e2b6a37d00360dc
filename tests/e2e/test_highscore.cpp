// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * High scores on the real binary, as a player meets them: a game that ends
 * with a score good enough for the table asks for a name, the name is typed
 * with real key events and lands in highscore.dat at its place, and the
 * HIGHSCORES screen lists it. A game that is not good enough asks nothing.
 * Several games that share a table, each on a screen of its own, keep
 * every score that belongs in it; a table that cannot be read is told in
 * one line and the game goes on; a signal in the middle of a save leaves a
 * whole table and no temporary file.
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
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../src/data/colours.h"
#include "../support/highscore_file.h"
#include "cycle.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"
#include "x_server.h"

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
                                          /* Cut at the menu box's edge. */
                                          {"CHARLIE", "429496"},
                                          {"DELTA", "429496"}};
    EXPECT_TRUE(wait_until([&] { return listing_differences(rows) == 0; }, 10000))
        << listing_differences(rows) << " pixels of the rows differ";
    save_screenshot("highscore_listing");

    EXPECT_TRUE(g.running());
    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
    EXPECT_EQ(g.stderr_text().find("high scores"), std::string::npos) << g.stderr_text();
}

/* A table from elsewhere, or damaged: names of every byte above 0x7f and
 * of fifteen letters without a terminator, the largest and the smallest
 * scores. Each row stays in its column and inside the black box, a byte
 * without a glyph shows as '?', and showing the table leaves its file as
 * it was. */
TEST(HighScoreGame, ATableFromElsewhereIsListedInsideTheBox)
{
    files::bytes table = table_file({{"", INT32_MAX},
                                     {"", INT32_MIN},
                                     {"", static_cast<int32_t>(-1)},
                                     {"", 123456},
                                     {"ABCDEFGHIJKLMNO", 7}});
    /* Names of the bytes 0x80 .. 0xff, fourteen a record, each filling its
     * field but for the terminator; the last record's fills all fifteen. */
    for (int n = 0; n < 4; n++)
        for (int i = 0; i < 14; i++)
            table[20 * n + i] = static_cast<unsigned char>(0x80 + 14 * n + i);
    for (int i = 0; i < 15; i++)
        table[20 * 4 + i] = static_cast<unsigned char>('A' + i);
    game::options opt;
    opt.highscore = table;
    opt.has_highscore = true;
    game g(opt);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu";
    ASSERT_TRUE(open_highscores_screen());
    const std::string unknown(11, '?');
    const std::vector<listed_row> rows = {{unknown, "214748"},
                                          {unknown, "214748"},
                                          {unknown, "429496"},
                                          {unknown, "123456"},
                                          {"ABCDEFGHIJK", "7"}};
    EXPECT_TRUE(wait_until([&] { return listing_differences(rows) == 0; }, 10000))
        << listing_differences(rows) << " pixels of the rows differ";
    /* Right of the box, where long rows ran before, only the panel. */
    frame_picture panel_only;
    rectfill(panel_only.bmp, 0, 0, 639, 479, panel_colour);
    EXPECT_EQ(differences(grab_screen(), panel_only.bmp, GD_PAL_TITLE, 411, 240, 440, 380), 0)
        << "a row runs past the black box";
    save_screenshot("highscore_foreign_table");
    EXPECT_EQ(g.read_file("highscore.dat"), table) << "showing the table changed its file";
    EXPECT_EQ(g.stderr_text(), "");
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

/* ---------------------------------------------------------------------
 * Several games at once, each on an X server of its own so that each has
 * its own screen and keys, sharing one table.
 */

namespace
{

/* Games side by side, each on a 640 x 480 X server of its own; the test
 * looks at one of them at a time. Ends them all, and their servers, and
 * gives the test its own server back. */
class side_by_side
{
  public:
    side_by_side() : display_before_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {}
    ~side_by_side()
    {
        for (auto &g : games_)
            g->kill();
        games_.clear();
        servers_.clear();
        setenv("DISPLAY", display_before_.c_str(), 1);
    }

    /* Starts a game on a new server and looks at it. */
    game &start(const game::options &opt)
    {
        servers_.push_back(std::make_unique<x_server>(640, 480));
        servers_.back()->make_current();
        games_.push_back(std::make_unique<game>(opt));
        return *games_.back();
    }

    /* Makes game `i`'s server the one the harness reads and types on. */
    game &look_at(size_t i)
    {
        servers_[i]->make_current();
        return *games_[i];
    }

    size_t size() const
    {
        return games_.size();
    }

  private:
    std::string display_before_;
    std::vector<std::unique_ptr<x_server>> servers_;
    std::vector<std::unique_ptr<game>> games_;
};

/* Every game, from its title menu, starts and holds Down until it is over:
 * all of them at once. */
::testing::AssertionResult play_all_until_game_over(side_by_side &games)
{
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        if (!wait_for_title_menu() || !start_from_title())
            return ::testing::AssertionFailure() << "game " << i << " did not start";
        key_down(XK_Down);
    }
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        bool over = wait_until(
            [] {
                screen_image img = grab_screen();
                return is_game_over_frame(img) || name_entry_up(img);
            },
            180000);
        key_up(XK_Down);
        if (!over)
            return ::testing::AssertionFailure() << "game " << i << " did not end";
    }
    return ::testing::AssertionSuccess();
}

/* Presses `keysym` until the panel shows `name`, at most three times: the
 * entry drops a key typed while it draws a frame, which on a machine busy
 * with several games can take longer than the pause after a key. */
bool press_until_panel_shows(unsigned long keysym, const std::string &name)
{
    for (int tries = 0; tries < 3; tries++) {
        press(keysym);
        if (wait_until([&] { return name_entry_differences(grab_screen(), name) == 0; }, 3000))
            return true;
    }
    return false;
}

/* At the game-over frame or the name entry of the game looked at: brings
 * up the entry and types `name` (lower-case letters), each key checked on
 * the panel. */
::testing::AssertionResult type_name(const std::string &name)
{
    if (!press_until_panel_shows(XK_Return, ""))
        return ::testing::AssertionFailure() << "no name entry";
    for (size_t i = 0; i < name.size(); i++)
        if (!press_until_panel_shows(XK_a + (name[i] - 'a'), name.substr(0, i + 1)))
            return ::testing::AssertionFailure() << "the name did not show";
    return ::testing::AssertionSuccess();
}

/* Presses Enter until `done` holds within a few seconds, at most three
 * times while the panel still shows `name`. */
bool press_enter_until(const std::string &name, const std::function<bool()> &done)
{
    for (int tries = 0; tries < 3; tries++) {
        press(XK_Return);
        if (wait_until(done, 4000))
            return true;
        if (name_entry_differences(grab_screen(), name) != 0)
            return false;
    }
    return false;
}

/* At the name entry of the game looked at: types `name` and Enter, and
 * waits until `table` holds `expected`. */
::testing::AssertionResult enter_name(const std::string &name, const std::string &table,
                                      const bytes &expected)
{
    ::testing::AssertionResult typed = type_name(name);
    if (!typed)
        return typed;
    if (press_enter_until(name, [&] { return files::read_bytes(table) == expected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the table is not as expected after the save:\n"
                                         << ::testing::PrintToString(files::read_bytes(table));
}

/* The names of the games, and the table they all start from: each game
 * ends with 0, which beats CHARLIE's -1 and goes below BRAVO's 0 and below
 * every 0 saved before it. */
const char *const player_names[] = {"ann", "bob", "cyd"};

/* The table after the games of `order` have saved, in that order. */
bytes table_after(const std::vector<int> &order)
{
    std::vector<files::score_entry> t = {{"ALPHA", 300}, {"BRAVO", 0}};
    for (int g : order)
        t.push_back({player_names[g], 0});
    for (size_t n = 2; t.size() < 5; n++)
        t.push_back(table_with_negative_scores[n]);
    return table_file(t);
}

/* Plays one round for each order: every game to its name entry, then
 * each saves in the order given; after each save the table holds every
 * score saved so far. `table` is the path of the shared table itself. */
void play_rounds(side_by_side &games, const std::string &table,
                 const std::vector<std::vector<int>> &orders)
{
    for (const std::vector<int> &order : orders) {
        std::string round;
        for (int g : order)
            round += player_names[g] + std::string(" ");
        SCOPED_TRACE("saving in the order " + round);
        files::write_bytes(table, table_file(table_with_negative_scores));
        ASSERT_TRUE(play_all_until_game_over(games));
        std::vector<int> saved;
        for (int g : order) {
            games.look_at(static_cast<size_t>(g));
            /* The next game saves once this one's save is on disk; it then
             * goes back to its title screen, where the next round finds
             * it. */
            saved.push_back(g);
            ASSERT_TRUE(enter_name(player_names[g], table, table_after(saved)))
                << player_names[g] << " saved";
        }
    }
}

} // namespace

/* Three games in one folder; each instance plays the two orders that
 * begin with one of them, so that the six orders run as three tests side
 * by side. */
class HighScoreGamesInOneFolder : public ::testing::TestWithParam<int>
{
};

TEST_P(HighScoreGamesInOneFolder, KeepEveryScoreInEveryOrderOfSaving)
{
    side_by_side games;
    game &first = games.start(game::options());
    const std::string folder = first.dir();
    for (int i = 1; i < 3; i++) {
        game::options opt;
        opt.command_prefix = {"env", "-C", folder};
        games.start(opt);
    }
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        ASSERT_TRUE(wait_for_title_menu())
            << "game " << i << ": " << games.look_at(i).stderr_text();
    }

    const int a = GetParam(), b = (a + 1) % 3, c = (a + 2) % 3;
    play_rounds(games, folder + "/highscore.dat", {{a, b, c}, {a, c, b}});

    EXPECT_EQ(files_in(folder),
              (std::set<std::string>{".stderr", ".stdout", "gamedata.dat", "highscore.dat"}))
        << "a temporary file was left";
    for (size_t i = 0; i < games.size(); i++) {
        game &g = games.look_at(i);
        EXPECT_TRUE(g.running());
        EXPECT_EQ(g.stderr_text().find("high scores"), std::string::npos) << g.stderr_text();
    }
}

INSTANTIATE_TEST_SUITE_P(HighScoreGame, HighScoreGamesInOneFolder, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int> &test) {
                             return std::string(player_names[test.param]) + "SavesFirst";
                         });

TEST(HighScoreGame, TwoGamesInTwoFoldersKeepEveryScoreInATableBothLinkTo)
{
    /* The table lives in a folder of the first game's; its highscore.dat
     * links there by a relative path, the other game's by a full one. */
    side_by_side games;
    game::options first_opt;
    first_opt.prepare = [](const std::string &dir) {
        ASSERT_EQ(mkdir((dir + "/shared").c_str(), 0755), 0);
        ASSERT_EQ(symlink("shared/table.dat", (dir + "/highscore.dat").c_str()), 0);
    };
    game &first = games.start(first_opt);
    const std::string shared = first.dir() + "/shared";
    game::options second_opt;
    second_opt.prepare = [&](const std::string &dir) {
        ASSERT_EQ(symlink((shared + "/table.dat").c_str(), (dir + "/highscore.dat").c_str()), 0);
    };
    game &second = games.start(second_opt);
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        ASSERT_TRUE(wait_for_title_menu()) << "game " << i;
    }

    play_rounds(games, shared + "/table.dat", {{0, 1}, {1, 0}});

    for (const game *g : {&first, &second}) {
        struct stat st;
        ASSERT_EQ(lstat((g->dir() + "/highscore.dat").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << g->dir() << ": the link was replaced";
        EXPECT_EQ(files_in(g->dir()).count("highscore.dat"), 1u);
        EXPECT_EQ(files_in(g->dir()).size(), g == &first ? 5u : 4u)
            << "something was left beside the link";
    }
    EXPECT_EQ(files_in(shared), std::set<std::string>{"table.dat"}) << "a temporary file was left";
}

namespace
{

/* The command that runs a game as a user whom file permissions bind, when
 * the tests run as root. */
std::vector<std::string> as_unprivileged_user()
{
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

} // namespace

TEST(HighScoreGame, TableThatCannotBeReadIsToldInOneLineAndTheGameGoesOnToTheEnd)
{
    struct odd_case {
        const char *what;
        std::function<void(const std::string &dir)> make;
        bool unprivileged;
        const char *told;
    };
    const odd_case cases[] = {
        {"a FIFO",
         [](const std::string &d) { ASSERT_EQ(mkfifo((d + "/highscore.dat").c_str(), 0666), 0); },
         false, "highscore.dat is a FIFO"},
        {"a folder",
         [](const std::string &d) { ASSERT_EQ(mkdir((d + "/highscore.dat").c_str(), 0755), 0); },
         false, "highscore.dat is a folder"},
        {"a file the player may not read",
         [](const std::string &d) {
             files::write_bytes(d + "/highscore.dat", table_file(table_with_negative_scores));
             ASSERT_EQ(chmod((d + "/highscore.dat").c_str(), 0), 0);
             /* The player's own folder, which the player can reach. */
             ASSERT_EQ(chmod(d.c_str(), 0755), 0);
         },
         true, "highscore.dat: Permission denied"},
    };

    /* All three at once, each on its own screen. */
    side_by_side games;
    for (const odd_case &c : cases) {
        game::options opt;
        opt.prepare = c.make;
        if (c.unprivileged)
            opt.command_prefix = as_unprivileged_user();
        games.start(opt);
    }
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        ASSERT_TRUE(wait_for_title_menu())
            << cases[i].what << ": " << games.look_at(i).stderr_text();
    }
    ASSERT_TRUE(play_all_until_game_over(games));

    const std::vector<listed_row> blank(5, listed_row{"", "0"});
    for (size_t i = 0; i < games.size(); i++) {
        const odd_case &c = cases[i];
        SCOPED_TRACE(c.what);
        game &g = games.look_at(i);
        /* An empty table: a final 0 is no high score, and no name is asked
         * for. */
        ASSERT_TRUE(is_game_over_frame(grab_screen()));
        tap(XK_Return);
        ASSERT_TRUE(wait_for_title_menu()) << "no title menu after game over";
        ASSERT_TRUE(open_highscores_screen());
        EXPECT_TRUE(wait_until([&] { return listing_differences(blank) == 0; }, 10000))
            << listing_differences(blank) << " pixels of the rows differ";
        if (i == 0)
            save_screenshot("highscore_fifo_listing");
        ASSERT_TRUE(tap_until(XK_Escape, [] { return main_menu_shown(grab_screen()); }));
        ASSERT_TRUE(exit_from_title());
        ASSERT_TRUE(g.wait_exit(10000)) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(g.exit_status()) && WEXITSTATUS(g.exit_status()) == 0)
            << "status " << g.exit_status();

        std::vector<std::string> about_it;
        std::istringstream lines(g.stderr_text());
        for (std::string line; std::getline(lines, line);)
            if (line.find("high scores") != std::string::npos)
                about_it.push_back(line);
        ASSERT_EQ(about_it.size(), 1u) << g.stderr_text();
        EXPECT_NE(about_it[0].find(c.told), std::string::npos) << about_it[0];

        struct stat st;
        ASSERT_EQ(lstat((g.dir() + "/highscore.dat").c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size == 0) << "it was saved over";
        EXPECT_EQ(files_in(g.dir()),
                  (std::set<std::string>{".stderr", ".stdout", "gamedata.dat", "highscore.dat"}));
    }
}

TEST(HighScoreGame, SignalDuringTheSaveLeavesAWholeTableAndNoTemporaryFile)
{
    /* Each game's save is held halfway through its write; the signal lands
     * while the temporary file holds half the new table. */
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    const bytes old_table = table_file(table_with_negative_scores);
    const bytes new_table =
        table_file({{"ALPHA", 300}, {"BRAVO", 0}, {"sig", 0}, {"CHARLIE", -1}, {"DELTA", -5}});
    side_by_side games;
    for (size_t i = 0; i < std::size(signals); i++) {
        game::options opt;
        opt.binary = QUADFALL_SLOW_SAVE_BINARY;
        opt.env = {"QUADFALL_SAVE_PAUSE_MS=1500"};
        opt.highscore = old_table;
        opt.has_highscore = true;
        games.start(opt);
    }
    for (size_t i = 0; i < games.size(); i++) {
        games.look_at(i);
        ASSERT_TRUE(wait_for_title_menu()) << "game " << i;
    }
    ASSERT_TRUE(play_all_until_game_over(games));

    for (size_t i = 0; i < games.size(); i++) {
        const int sig = signals[i];
        SCOPED_TRACE(strsignal(sig));
        game &g = games.look_at(i);
        ASSERT_TRUE(type_name("sig"));
        auto half_written = [&] {
            for (const std::string &f : files_in(g.dir())) {
                struct stat st;
                if (f.rfind("highscore.dat.", 0) == 0 &&
                    stat((g.dir() + "/" + f).c_str(), &st) == 0 && st.st_size == 50)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(press_enter_until("sig", half_written)) << "the save did not begin";
        ASSERT_EQ(::kill(g.pid(), sig), 0);
        ASSERT_TRUE(g.wait_exit(10000)) << "the game did not end";

        const int st = g.exit_status();
        EXPECT_TRUE((WIFEXITED(st) && WEXITSTATUS(st) == 128 + sig) ||
                    (WIFSIGNALED(st) && WTERMSIG(st) == sig && !WCOREDUMP(st)))
            << "status " << st;
        EXPECT_EQ(files_in(g.dir()),
                  (std::set<std::string>{".stderr", ".stdout", "gamedata.dat", "highscore.dat"}))
            << "a temporary file was left";
        const bytes now = g.read_file("highscore.dat");
        EXPECT_TRUE(now == old_table || now == new_table) << "the table is not whole";
    }
}
