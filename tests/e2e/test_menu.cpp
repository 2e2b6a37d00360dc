/*
 * The title menu and its screens on the real binary, as a player meets
 * them: the pointer moved with Up and Down, the options that hide the next
 * shape and stop the music for the rest of the run, the high-score, credits
 * and help screens, the quit prompt of a running game, and EXIT.
 *
 * What the screen should show is drawn with the pictures and the font of
 * the built gamedata.dat at the places of the game's layout, and
 * compared with the screen pixel by pixel through the palette in force:
 * the title palette on the menu screens, the play palette on the play
 * screen. Lines whose words are ours to choose (the web address, the
 * credited name, the contact line) are checked for their colour and place
 * only.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../../src/colours.h"
#include "../support/highscore_file.h"
#include "cycle.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace {

using pictures::bitmap_of;
using pictures::font_of;
using pictures::frame_picture;

int line_height()
{
    return text_height(font_of(built_gamedata()));
}

/* A line of text on a screen; without words, a line whose words are ours
 * to choose, of which only the colour and the place are checked. */
struct shown_text {
    const char *words;
    int x, y, colour;
};

/* A menu picture: the border, the panel, the backdrop, the black box down
 * to `bottom`, the web-address line, texts in the box and the pointer. */
struct menu_picture {
    int bottom;
    std::vector<shown_text> texts;
    int pointer_x = -1, pointer_y = 0;
};

/* Why the screen does not show `m`; empty if it does. */
std::string menu_mismatch(const screen_image &img, const menu_picture &m)
{
    const std::vector<rgb> &title = colours_of(GD_PAL_TITLE);
    frame_picture expected;
    pictures::draw_menu_picture(expected.bmp, built_gamedata(), m.bottom);
    if (m.pointer_x >= 0)
        draw_sprite(expected.bmp, bitmap_of(built_gamedata(), GD_POINTER), m.pointer_x, m.pointer_y);

    std::vector<shown_text> free_lines = {{nullptr, 195, 420, address_colour}};
    for (const shown_text &t : m.texts) {
        if (t.words)
            textout_ex(expected.bmp, font_of(built_gamedata()), t.words, t.x, t.y, t.colour, -1);
        else
            free_lines.push_back(t);
    }
    auto in_free_line = [&](int y) {
        for (const shown_text &t : free_lines)
            if (y >= t.y && y < t.y + line_height())
                return true;
        return false;
    };

    int differing = 0;
    std::string first;
    for (int y = 0; y < 480; y++) {
        if (in_free_line(y))
            continue;
        for (int x = 0; x < 640; x++) {
            int want = getpixel(expected.bmp, x, y);
            if (!near(img.at(x, y), title[want]) && differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not colour " +
                        std::to_string(want);
        }
    }
    if (differing)
        return std::to_string(differing) + " pixels differ, first " + first;

    const int advance = text_length(font_of(built_gamedata()), "M");
    for (const shown_text &t : free_lines) {
        int coloured = 0, left = 640, right = -1;
        for (int y = t.y; y < t.y + line_height(); y++) {
            for (int x = 0; x < 640; x++) {
                if (near(img.at(x, y), title[t.colour])) {
                    coloured++;
                    left = std::min(left, x);
                    right = std::max(right, x);
                } else if (!near(img.at(x, y), title[getpixel(expected.bmp, x, y)])) {
                    return "a stray colour at (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") in the line at y " + std::to_string(t.y);
                }
            }
        }
        std::string where = " in colour " + std::to_string(t.colour) + " at (" +
                            std::to_string(t.x) + ", " + std::to_string(t.y) + ")";
        if (coloured < 20)
            return "no line" + where;
        if (left < t.x || left >= t.x + advance)
            return "the line" + where + " starts at x " + std::to_string(left);
        int limit = t.y < 400 ? 410 : 620; /* in the box, or on the panel */
        if (right > limit)
            return "the line" + where + " runs out to x " + std::to_string(right);
    }
    return "";
}

::testing::AssertionResult screen_shows(const menu_picture &m, int timeout_ms = 5000)
{
    std::string why;
    if (wait_until([&] { return (why = menu_mismatch(grab_screen(), m)).empty(); }, timeout_ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

bool screen_shows_now(const menu_picture &m)
{
    return menu_mismatch(grab_screen(), m).empty();
}

/* ---- the title menu ---- */

const char *const entry_labels[6] = {"START", "OPTIONS", "HIGHSCORES", "CREDITS", "HELP", "EXIT"};

menu_picture title_menu(int entry)
{
    menu_picture m{400, {}};
    for (int n = 0; n < 6; n++)
        m.texts.push_back({entry_labels[n], 260, 200 + 30 * n, item_colour});
    m.pointer_x = 240;
    m.pointer_y = pictures::menu_pointer_y(entry);
    return m;
}

/* Taps Down or Up until the pointer stands at `entry`, one entry a tap. */
void select_entry(int entry)
{
    for (int taps = 0; taps < 6; taps++) {
        int now = -1;
        ASSERT_TRUE(wait_until([&] { return (now = pointer_entry(grab_screen())) != -1; }, 5000))
            << "no pointer on the title menu";
        if (now == entry)
            return;
        ASSERT_TRUE(tap_until(entry > now ? XK_Down : XK_Up, [&] {
            return pointer_entry(grab_screen()) != now;
        })) << "the pointer did not move";
    }
    FAIL() << "the pointer did not reach entry " << entry;
}

/* Enter on an entry: the menu box begins to close, or the screen to fade. */
void choose_entry(int entry)
{
    ASSERT_NO_FATAL_FAILURE(select_entry(entry));
    ASSERT_TRUE(tap_until(XK_Return, [&] { return !screen_shows_now(title_menu(entry)); }))
        << "Enter did nothing";
}

/* Up or Down on the title menu, seen by the game. */
void move_pointer(unsigned long keysym)
{
    int before = pointer_entry(grab_screen());
    ASSERT_TRUE(tap_until(keysym, [&] { return pointer_entry(grab_screen()) != before; }))
        << "the pointer did not move";
}

/* Entries the pointer stood at while watched for `ms`, each once in turn,
 * after `from`, where it stood before. */
std::vector<int> watch_pointer(int from, int ms)
{
    std::vector<int> seen = {from};
    wait_until(
        [&] {
            int e = pointer_entry(grab_screen());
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
        s += std::string(s.empty() ? "" : " ") + entry_labels[e];
    return s;
}

/* ---- the play screen ---- */

void tile(BITMAP *b, int object, int x0, int y0, int columns, int rows)
{
    for (int c = 0; c < columns; c++)
        for (int r = 0; r < rows; r++)
            blit(bitmap_of(built_gamedata(), object), b, 0, 0, x0 + 15 * c, y0 + 15 * r, 15, 15);
}

/* The next-shape area, x 400..474, y 100..174, with nothing but its tiles
 * and "NEXT": pixels that differ. */
int next_area_differences(const screen_image &img)
{
    frame_picture expected;
    tile(expected.bmp, GD_TILE, 400, 100, 5, 5);
    textout_ex(expected.bmp, font_of(built_gamedata()), "NEXT", 415, 155, play_text_colour, -1);
    return differences(img, expected.bmp, GD_PAL_PLAY, 400, 100, 474, 174);
}

/* Escape during play; the prompt reads the answer once it has emptied the
 * key buffer, a moment after it is shown. */
void open_quit_prompt()
{
    ASSERT_TRUE(tap_until(XK_Escape, quit_prompt_up))
        << "no quit prompt: " << quit_prompt_differences(grab_screen()) << " pixels differ";
    sleep_ms(100);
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
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu on START";
    ASSERT_TRUE(start_from_title()) << "no shape on the play screen after START";
}

/* Escape, Y: back to the title menu of a new cycle. */
void quit_game()
{
    ASSERT_TRUE(quit_with_y()) << "Escape and Y did not lead back to the title";
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu after Y";
}

/* ---- the options screen ---- */

menu_picture options(int pointer_row, bool next_shape_on, bool music_on);

/* Escape on the options screen showing `shown`: back to the title menu. */
void leave_options(const menu_picture &shown)
{
    ASSERT_TRUE(tap_until(XK_Escape, [&] { return !screen_shows_now(shown); }))
        << "the options screen stays";
    ASSERT_TRUE(screen_shows(title_menu(1))) << "no title menu after the options";
}

menu_picture options(int pointer_row, bool next_shape_on, bool music_on)
{
    menu_picture m{400,
                   {{"OPTIONS", 265, 190, item_colour},
                    {"NEXT SHAPE", 230, 228, label_colour},
                    {"MUSIC", 230, 258, label_colour},
                    {next_shape_on ? "ON" : "OFF", 370, 228, item_colour},
                    {music_on ? "ON" : "OFF", 370, 258, item_colour}}};
    m.pointer_x = 210;
    m.pointer_y = 228 + 30 * pointer_row;
    return m;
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
    std::vector<shown_text> t = {
        {"HIGHSCORES", 250, 190, item_colour},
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
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu; stderr: " << g.stderr_text();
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
        EXPECT_TRUE(screen_shows(title_menu(s.entry)));
    }
}

/* A tap moves the pointer one entry; a hold moves it one entry at once and
 * then, after a moment, again and again in the same direction. With Up and
 * Down held together it goes down. */
TEST(Menu, ATapMovesOneEntryAndAHoldKeepsMoving)
{
    game g;
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu";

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
        EXPECT_TRUE(screen_shows(title_menu(t.entry), 100));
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
        int before = pointer_entry(grab_screen());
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
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu";

    /* A first game shows the next shape. */
    ASSERT_NO_FATAL_FAILURE(start_game());
    EXPECT_TRUE(wait_until([] { return next_area_differences(grab_screen()) > 100; }, 2000))
        << "no next shape beside the playfield";
    ASSERT_NO_FATAL_FAILURE(quit_game());

    ASSERT_NO_FATAL_FAILURE(choose_entry(1));
    ASSERT_TRUE(screen_shows(options(0, true, true))) << "no options screen";
    save_screenshot("menu_options");

    struct step {
        const char *what;
        unsigned long key;
        bool changes;
        menu_picture shown;
    };
    const step steps[] = {
        {"Up on NEXT SHAPE changes nothing", XK_Up, false, options(0, true, true)},
        {"Down selects MUSIC", XK_Down, true, options(1, true, true)},
        {"Down on MUSIC changes nothing", XK_Down, false, options(1, true, true)},
        {"Up selects NEXT SHAPE", XK_Up, true, options(0, true, true)},
        {"Right turns NEXT SHAPE off", XK_Right, true, options(0, false, true)},
        {"Left turns it on again", XK_Left, true, options(0, true, true)},
        {"and Right off again", XK_Right, true, options(0, false, true)},
        {"Down selects MUSIC", XK_Down, true, options(1, false, true)},
        {"Left turns MUSIC off", XK_Left, true, options(1, false, false)},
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

    ASSERT_NO_FATAL_FAILURE(leave_options(options(1, false, false)));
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
    EXPECT_TRUE(screen_shows(options(0, false, false)));
    EXPECT_TRUE(tap_until(XK_Right, [] { return screen_shows_now(options(0, true, false)); }));
    ASSERT_NO_FATAL_FAILURE(leave_options(options(0, true, false)));
    ASSERT_NO_FATAL_FAILURE(select_entry(0));
    ASSERT_NO_FATAL_FAILURE(start_game());
    EXPECT_TRUE(wait_until([] { return next_area_differences(grab_screen()) > 100; }, 2000))
        << "turned on again, the next shape is still hidden";
    EXPECT_EQ(g.stdout_text(), "");
}

class MenuScreen : public ::testing::TestWithParam<still_screen> {};

/* Each screen opens in the menu box with its texts in their colours and
 * places, and closes with Escape, Enter or the keypad's Enter, back to the
 * title menu with the pointer where it was. */
TEST_P(MenuScreen, OpensFromTheMenuAndClosesWithEscapeOrEnter)
{
    const still_screen &s = GetParam();
    game g(with_table());
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu";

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
        EXPECT_TRUE(screen_shows(title_menu(s.entry))) << "the menu did not come back";
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuScreen, ::testing::ValuesIn(still_screens),
                         [](const ::testing::TestParamInfo<still_screen> &info) {
                             return std::string(info.param.name);
                         });

/* Escape during play asks "QUIT Y/N" in a box over the play screen; keys
 * other than Y and N leave it asking; N goes on with the same game; Y ends
 * it without the game-over frame, and a new cycle begins at the title. */
TEST(Menu, EscapeAsksQuitYNAndNGoesOnWhileYLeavesTheGame)
{
    game g(with_table());
    ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu";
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
        ASSERT_NO_FATAL_FAILURE(open_quit_prompt());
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
        EXPECT_TRUE(wait_until([] { return !quit_prompt_up(); }, 3000))
            << "the game did not go on";
        EXPECT_EQ(blocks_in_row(grab_screen(), 19), floor_blocks) << "not the same game";
    }

    /* Y: the screen fades out and the title comes back, no grey frame. */
    ASSERT_NO_FATAL_FAILURE(open_quit_prompt());
    key_down(XK_Shift_L);
    tap(XK_y);
    release_all_keys();
    bool grey_frame = false;
    EXPECT_TRUE(wait_until(
        [&] {
            screen_image img = grab_screen();
            grey_frame = grey_frame || game_over_text_shown(img);
            return menu_mismatch(img, title_menu(0)).empty();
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
        ASSERT_TRUE(screen_shows(title_menu(0), 15000)) << "no title menu";
        if (c.play_first) {
            ASSERT_NO_FATAL_FAILURE(start_game());
            ASSERT_NO_FATAL_FAILURE(quit_game());
        }
        ASSERT_NO_FATAL_FAILURE(move_pointer(XK_Up));
        ASSERT_TRUE(screen_shows(title_menu(5)));
        ASSERT_NO_FATAL_FAILURE(choose_entry(5));
        ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "the game crashed, status " << g.exit_status();
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
        EXPECT_EQ(g.stdout_text(), "");
    }
}
