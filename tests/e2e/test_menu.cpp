// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The title menu and its screens on the real binary, as a player meets
 * them: the pointer moved with Up and Down, the options that hide the next
 * shape and stop the music for the rest of the run, the high-score, credits
 * and help screens, the quit prompt of a running game, and EXIT.
 *
 * The menu screens are compared whole with what they should show
 * (menu_pictures.h), through the title palette; the play screen's parts
 * through the play palette.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "../../src/data/colours.h"
#include "../support/highscore_file.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "menu_pictures.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* ---- the title menu ---- */

/* Taps Down or Up until the pointer stands at `entry`, one entry a tap. */
void select_entry(int entry)
{
    ASSERT_TRUE(select_menu_entry(entry)) << "the pointer did not reach entry " << entry;
}

/* Enter on an entry: the menu box begins to close, or the screen to fade. */
void choose_entry(int entry)
{
    ASSERT_NO_FATAL_FAILURE(select_entry(entry));
    ASSERT_TRUE(tap_until(XK_Return, [&] { return !screen_shows_now(title_menu_picture(entry)); }))
        << "Enter did nothing";
}

/* Up or Down on the title menu, seen by the game. */
void move_pointer(unsigned long keysym)
{
    int before = pointer_entry(menu_box());
    ASSERT_TRUE(tap_until(keysym, [&] { return pointer_entry(menu_box()) != before; }))
        << "the pointer did not move";
}

/* Entries the pointer stood at while watched for `ms`, each once in turn,
 * after `from`, where it stood before. */
std::vector<int> watch_pointer(int from, int ms)
{
    std::vector<int> seen = {from};
    wait_until(
        [&] {
            int e = pointer_entry(menu_box());
            if (e != -1 && seen.back() != e)
                seen.push_back(e);
            return false;
        },
        ms);
    return seen;
}

std::string show(const std::vector<int> &entries)
{
    std::string s;
    for (int e : entries)
        s += std::string(s.empty() ? "" : " ") + menu_entry_labels[e];
    return s;
}

/* ---- the play screen ---- */

/* Escape during play, until the quit prompt is up and reads keys. */
void expect_quit_prompt()
{
    ASSERT_TRUE(open_quit_prompt())
        << "no quit prompt: " << quit_prompt_differences(grab_screen()) << " pixels differ";
}

int blocks_in_row(const screen_image &img, int row)
{
    int n = 0;
    for (const cell &c : occupied_cells(img))
        n += c.row == row;
    return n;
}

/* START from the title menu with the pointer on START; waits until the
 * first shape is drawn. */
void start_game()
{
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu on START";
    ASSERT_TRUE(start_from_title()) << "no shape on the play screen after START";
}

/* Escape, Y: back to the title menu of a new cycle. */
void quit_game()
{
    ASSERT_TRUE(quit_with_y()) << "Escape and Y did not lead back to the title";
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu after Y";
}

/* ---- the options screen ---- */

/* Escape on the options screen showing `shown`: back to the title menu. */
void leave_options(const menu_picture &shown)
{
    ASSERT_TRUE(tap_until(XK_Escape, [&] { return !screen_shows_now(shown); }))
        << "the options screen stays";
    ASSERT_TRUE(screen_shows(title_menu_picture(1))) << "no title menu after the options";
}

/* ---- the high-score table ---- */

const std::vector<files::score_entry> table_rows = {
    {"ANNA", 50000}, {"BERT", 40000}, {"CLEO", 30000}, {"DORIS", 2000}, {"EMIL", 1000}};

/* highscore.dat with the rows above. No game that scores nothing enters
 * it. */
game::options with_table()
{
    game::options o;
    o.highscore = files::table_file(table_rows);
    o.has_highscore = true;
    return o;
}

/* ---- the screens that show one picture ---- */

struct still_screen {
    const char *name;
    int entry;
    std::vector<shown_text> texts;
};

std::vector<shown_text> highscore_texts()
{
    std::vector<shown_text> t = {{"HIGHSCORES", 250, 190, item_colour},
                                 {"Name", 210, 220, column_head_colour},
                                 {"Score", 345, 220, column_head_colour}};
    static std::string scores[5];
    for (int i = 0; i < 5; i++) {
        scores[i] = std::to_string(table_rows[i].score);
        t.push_back({table_rows[i].name.c_str(), 210, 240 + 30 * i, item_colour});
        t.push_back({scores[i].c_str(), 345, 240 + 30 * i, item_colour});
    }
    return t;
}

void PrintTo(const still_screen &s, std::ostream *os)
{
    *os << s.name;
}

const still_screen still_screens[] = {
    {"HighScores", 2, highscore_texts()},
    {"Credits",
     3,
     {{"CREDITS", 260, 190, item_colour},
      {"PROGRAMMING AND", 210, 230, label_colour},
      {"GRAPHICS BY", 230, 250, label_colour},
      {nullptr, 210, 270, item_colour},      /* who made the game */
      {nullptr, 210, 340, address_colour}}}, /* the contact line */
    {"Help",
     4,
     {{"HELP", 280, 190, item_colour},
      {"MOVEMENT", 210, 230, label_colour},
      {"Arrow keys", 210, 250, item_colour},
      {"ROTATION", 210, 280, label_colour},
      {"J - Clockwise", 210, 300, item_colour},
      {"K - Anticlockwise", 210, 320, item_colour}}},
};

} // namespace

TEST(Menu, UpOnStartSelectsExitAndDownOnExitSelectsStart)
{
    game g;
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000))
        << "no title menu; stderr: " << g.stderr_text();
    save_screenshot("menu_title");

    struct step {
        const char *what;
        unsigned long key;
        int entry;
    };
    const step steps[] = {
        {"Up on START selects EXIT", XK_Up, 5},        {"Up on EXIT selects HELP", XK_Up, 4},
        {"Down on HELP selects EXIT", XK_Down, 5},     {"Down on EXIT selects START", XK_Down, 0},
        {"Down on START selects OPTIONS", XK_Down, 1},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(move_pointer(s.key));
        EXPECT_TRUE(screen_shows(title_menu_picture(s.entry)));
    }
}

/* A tap moves the pointer one entry; a hold moves it one entry at once and
 * then, after a moment, again and again in the same direction. With Up and
 * Down held together it goes down. */
TEST(Menu, ATapMovesOneEntryAndAHoldKeepsMoving)
{
    game g;
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu";

    struct tap_case {
        const char *what;
        unsigned long key;
        int entry;
    };
    const tap_case taps[] = {{"a tap of Down", XK_Down, 1},
                             {"another tap of Down", XK_Down, 2},
                             {"a tap of Up", XK_Up, 1}};
    for (const tap_case &t : taps) {
        SCOPED_TRACE(t.what);
        ASSERT_NO_FATAL_FAILURE(move_pointer(t.key));
        sleep_ms(600);
        EXPECT_TRUE(screen_shows(title_menu_picture(t.entry), 100));
    }

    struct hold_case {
        const char *what;
        std::vector<unsigned long> keys;
        int step; /* +1 down, -1 up */
    };
    const hold_case holds[] = {
        {"Down held", {XK_Down}, +1},
        {"Up held", {XK_Up}, -1},
        {"Down held, then Up too", {XK_Down, XK_Up}, +1},
    };
    for (const hold_case &h : holds) {
        SCOPED_TRACE(h.what);
        int before = pointer_entry(menu_box());
        ASSERT_NE(before, -1);
        for (unsigned long k : h.keys) {
            key_down(k);
            sleep_ms(30);
        }
        std::vector<int> seen = watch_pointer(before, 1500);
        release_all_keys();

        int steps = 0;
        for (size_t i = 1; i < seen.size(); i++) {
            int d = ((seen[i] - seen[i - 1]) * h.step + 6) % 6;
            EXPECT_TRUE(d == 1 || d == 2) << "a step the wrong way: " << show(seen);
            steps += d;
        }
        EXPECT_GE(steps, 4) << "the pointer did not keep moving: " << show(seen);
        sleep_ms(300);
    }
}

TEST(Menu, OptionsHideTheNextShapeAndStopTheMusicForTheWholeRun)
{
    game g(with_table());
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu";

    /* A first game shows the next shape. */
    ASSERT_NO_FATAL_FAILURE(start_game());
    EXPECT_TRUE(wait_until([] { return next_area_differences(grab_screen()) > 100; }, 2000))
        << "no next shape beside the playfield";
    ASSERT_NO_FATAL_FAILURE(quit_game());

    ASSERT_NO_FATAL_FAILURE(choose_entry(1));
    ASSERT_TRUE(screen_shows(options_picture(0, true, true))) << "no options screen";
    save_screenshot("menu_options");

    struct step {
        const char *what;
        unsigned long key;
        bool changes;
        menu_picture shown;
    };
    const step steps[] = {
        {"Up on NEXT SHAPE changes nothing", XK_Up, false, options_picture(0, true, true)},
        {"Down selects MUSIC", XK_Down, true, options_picture(1, true, true)},
        {"Down on MUSIC changes nothing", XK_Down, false, options_picture(1, true, true)},
        {"Up selects NEXT SHAPE", XK_Up, true, options_picture(0, true, true)},
        {"Right turns NEXT SHAPE off", XK_Right, true, options_picture(0, false, true)},
        {"Left turns it on again", XK_Left, true, options_picture(0, true, true)},
        {"and Right off again", XK_Right, true, options_picture(0, false, true)},
        {"Down selects MUSIC", XK_Down, true, options_picture(1, false, true)},
        {"Left turns MUSIC off", XK_Left, true, options_picture(1, false, false)},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.changes) {
            EXPECT_TRUE(tap_until(s.key, [&] { return screen_shows_now(s.shown); }))
                << menu_mismatch(grab_screen(), s.shown);
        } else {
            tap(s.key);
            sleep_ms(300);
            EXPECT_TRUE(screen_shows(s.shown));
        }
    }
    save_screenshot("menu_options_off");

    ASSERT_NO_FATAL_FAILURE(leave_options(options_picture(1, false, false)));
    ASSERT_NO_FATAL_FAILURE(select_entry(0));

    /* The next game shows no next shape, and neither does the game after
     * its game over. */
    struct later_game {
        const char *what;
        bool played_to_game_over;
    };
    const later_game later_games[] = {{"the next game, played to a game over", true},
                                      {"the game after it, left with Y", false}};
    for (const later_game &later : later_games) {
        SCOPED_TRACE(later.what);
        ASSERT_NO_FATAL_FAILURE(start_game());
        sleep_ms(300);
        screen_image img = grab_screen();
        EXPECT_EQ(next_area_differences(img), 0) << "more than tiles and NEXT";
        if (later.played_to_game_over) {
            save_screenshot("menu_play_without_next_shape");
            key_down(XK_Down);
            ASSERT_TRUE(wait_for_game_over(120000)) << "no game over";
            release_all_keys();
            ASSERT_TRUE(tap_until(XK_Escape, [] { return !game_over_text_shown(grab_screen()); }))
                << "the game-over frame stays";
        } else {
            ASSERT_NO_FATAL_FAILURE(quit_game());
        }
    }

    /* Both settings are still off, shown from the screen's second frame. */
    ASSERT_NO_FATAL_FAILURE(choose_entry(1));
    EXPECT_TRUE(screen_shows(options_picture(0, false, false)));
    EXPECT_TRUE(
        tap_until(XK_Right, [] { return screen_shows_now(options_picture(0, true, false)); }));
    ASSERT_NO_FATAL_FAILURE(leave_options(options_picture(0, true, false)));
    ASSERT_NO_FATAL_FAILURE(select_entry(0));
    ASSERT_NO_FATAL_FAILURE(start_game());
    EXPECT_TRUE(wait_until([] { return next_area_differences(grab_screen()) > 100; }, 2000))
        << "turned on again, the next shape is still hidden";
    EXPECT_EQ(g.stdout_text(), "");
}

class MenuScreen : public ::testing::TestWithParam<still_screen>
{
};

/* Each screen opens in the menu box with its texts in their colours and
 * places, and closes with Escape, Enter or the keypad's Enter, back to the
 * title menu with the pointer where it was. */
TEST_P(MenuScreen, OpensFromTheMenuAndClosesWithEscapeOrEnter)
{
    const still_screen &s = GetParam();
    game g(with_table());
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu";

    const std::pair<const char *, unsigned long> closing_keys[] = {
        {"Escape", XK_Escape}, {"Enter", XK_Return}, {"the keypad's Enter", XK_KP_Enter}};
    bool first = true;
    for (const auto &[key_name, keysym] : closing_keys) {
        SCOPED_TRACE(key_name);
        ASSERT_NO_FATAL_FAILURE(choose_entry(s.entry));
        ASSERT_TRUE(screen_shows(menu_picture{390, s.texts}));
        if (first)
            save_screenshot(std::string("menu_") + s.name);
        first = false;

        sleep_ms(300);
        EXPECT_TRUE(screen_shows(menu_picture{390, s.texts}, 100)) << "the screen did not wait";
        ASSERT_TRUE(tap_until(keysym, [&] {
            return !screen_shows_now(menu_picture{390, s.texts});
        })) << "the screen stays";
        EXPECT_TRUE(screen_shows(title_menu_picture(s.entry))) << "the menu did not come back";
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuScreen, ::testing::ValuesIn(still_screens),
                         [](const ::testing::TestParamInfo<still_screen> &test) {
                             return std::string(test.param.name);
                         });

/* Escape during play asks "QUIT Y/N" in a box over the play screen; keys
 * other than Y and N leave it asking; N goes on with the same game; Y ends
 * it without the game-over frame, and a new cycle begins at the title. */
TEST(Menu, EscapeAsksQuitYNAndNGoesOnWhileYLeavesTheGame)
{
    game g(with_table());
    ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu";
    ASSERT_NO_FATAL_FAILURE(start_game());

    /* Drop the first shape to the floor. */
    key_down(XK_Down);
    bool landed = wait_until([] { return blocks_in_row(grab_screen(), 19) > 0; }, 10000);
    release_all_keys();
    ASSERT_TRUE(landed) << "nothing reached the floor";
    sleep_ms(500);
    int floor_blocks = blocks_in_row(grab_screen(), 19);

    struct answer {
        const char *what;
        unsigned long keysym;
        bool shift;
    };
    const answer go_on[] = {{"n", XK_n, false}, {"N", XK_n, true}};
    for (const answer &a : go_on) {
        SCOPED_TRACE(a.what);
        ASSERT_NO_FATAL_FAILURE(expect_quit_prompt());
        if (&a == &go_on[0])
            save_screenshot("menu_quit_prompt");

        /* Escape again, space and other letters do not answer. */
        for (unsigned long k : {XK_Escape, XK_space, XK_x, XK_Return}) {
            tap(k);
            sleep_ms(200);
            EXPECT_TRUE(quit_prompt_up()) << "the prompt went away on key " << k;
        }

        if (a.shift)
            key_down(XK_Shift_L);
        tap(a.keysym);
        release_all_keys();
        EXPECT_TRUE(wait_until([] { return !quit_prompt_up(); }, 3000)) << "the game did not go on";
        EXPECT_EQ(blocks_in_row(grab_screen(), 19), floor_blocks) << "not the same game";
    }

    /* Y: the screen fades out and the title comes back, no grey frame. */
    ASSERT_NO_FATAL_FAILURE(expect_quit_prompt());
    key_down(XK_Shift_L);
    tap(XK_y);
    release_all_keys();
    bool grey_frame = false;
    EXPECT_TRUE(wait_until(
        [&] {
            screen_image img = grab_screen();
            grey_frame = grey_frame || game_over_text_shown(img);
            return menu_mismatch(img, title_menu_picture(0)).empty();
        },
        15000))
        << "no title menu after Y";
    EXPECT_FALSE(grey_frame) << "the game-over frame was shown";

    /* A new game with an empty floor. */
    ASSERT_NO_FATAL_FAILURE(start_game());
    EXPECT_EQ(blocks_in_row(grab_screen(), 19), 0) << "the old game's blocks are still there";
    EXPECT_TRUE(g.running());
}

TEST(Menu, ExitEndsTheProgramWithStatusZero)
{
    struct exit_case {
        const char *what;
        bool play_first;
    };
    const exit_case cases[] = {{"EXIT on the first title screen", false},
                               {"EXIT after a game left with Y", true}};
    for (const exit_case &c : cases) {
        SCOPED_TRACE(c.what);
        game g;
        ASSERT_TRUE(screen_shows(title_menu_picture(0), 15000)) << "no title menu";
        if (c.play_first) {
            ASSERT_NO_FATAL_FAILURE(start_game());
            ASSERT_NO_FATAL_FAILURE(quit_game());
        }
        ASSERT_NO_FATAL_FAILURE(move_pointer(XK_Up));
        ASSERT_TRUE(screen_shows(title_menu_picture(5)));
        ASSERT_NO_FATAL_FAILURE(choose_entry(5));
        ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "the game crashed, status " << g.exit_status();
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
        EXPECT_EQ(g.stdout_text(), "");
    }
}
