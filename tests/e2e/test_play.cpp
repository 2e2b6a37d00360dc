// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Playing the real game: START from the title menu, a shape that appears at
 * the top and falls, moves with the arrow keys and turns with J and K, and
 * a game, left alone or with Down held, that fills up to the grey "GAME
 * OVER" frame and goes back to the title screen on Escape or Enter. The
 * game reads a prepared high-score table that its score cannot enter, so a
 * game over never opens the name entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

#include "../support/shape_catalogue.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;
using playfield::shape_cells;

namespace
{

/* A game whose high-score table no score beats: it ends without the name
 * entry, and the table stays as it is. */
game::options unbeatable_game()
{
    game::options o;
    o.highscore = table_to_beat(false);
    o.has_highscore = true;
    return o;
}

cell_set as_set(const shape_cells &cells)
{
    return cell_set(cells.begin(), cells.end());
}

/* Whether `after` is `before` moved by some (dx, dy), and by how much. */
bool translation(const cell_set &before, const cell_set &after, int &dx, int &dy)
{
    if (before.empty() || before.size() != after.size())
        return false;
    /* The sets are ordered row by row, so a move keeps their first cells
     * together. */
    dx = after.begin()->col - before.begin()->col;
    dy = after.begin()->row - before.begin()->row;
    return shifted(before, dx, dy) == after;
}

/* The type whose start layout the cells show, or 0. */
int type_at_start(const cell_set &cells)
{
    for (int type = 1; type <= 7; type++)
        if (as_set(playfield::start_cells[type]) == cells)
            return type;
    return 0;
}

/* The type whose start layout the cells show, moved straight down by at
 * most `most_rows`, or 0; `rows` is how far it has come. A new shape may
 * take its first step down within a frame of coming in, as the fall timer
 * runs on between shapes, so a busy machine can miss it at the top. */
int type_on_its_way_down(const cell_set &cells, int most_rows, int &rows)
{
    for (rows = 0; rows <= most_rows; rows++)
        if (int type = type_at_start(shifted(cells, 0, -rows)))
            return type;
    return 0;
}

/* The shape of `type` in `state` whose cells are `cells`: its pivot, or a
 * row of -100 if there is none. */
cell pivot_of(int type, int state, const cell_set &cells)
{
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 14; col++)
            if (as_set(playfield::layout_at(type, state, {col, row})) == cells)
                return {col, row};
    return {0, -100};
}

/* Starts a game from the title menu and waits for the play screen. */
void start_playing(game &g)
{
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    tap(XK_Return, 200);
    ASSERT_TRUE(wait_for_play_screen()) << "no play screen after START";
}

/* Waits for the first shape at the top of the empty playfield; its type. */
int wait_for_first_shape(cell_set &cells)
{
    int type = 0;
    wait_until(
        [&] {
            cells = occupied_cells_now();
            type = type_at_start(cells);
            return type != 0;
        },
        5000);
    return type;
}

} // namespace

TEST(Play, AShapeAppearsAtTheTopAndFalls)
{
    game g(unbeatable_game());
    start_playing(g);

    cell_set first;
    int type = wait_for_first_shape(first);
    ASSERT_NE(type, 0) << "no shape in rows 0-1, columns 5-8; the playfield shows "
                       << show_cells(first);
    for (const cell &c : first) {
        EXPECT_LE(c.row, 1);
        EXPECT_GE(c.col, 5);
        EXPECT_LE(c.col, 8);
    }

    /* 600 ms per row at level 0: two rows within a few seconds, straight
     * down. */
    cell_set now;
    EXPECT_TRUE(wait_until(
        [&] {
            now = occupied_cells_now();
            int dx = 0, dy = 0;
            return translation(first, now, dx, dy) && dx == 0 && dy >= 2;
        },
        5000))
        << "the shape did not fall two rows: " << show_cells(now);
    save_screenshot("play_falling");
}

TEST(Play, LeftAndRightMoveTheFallingShape)
{
    game g(unbeatable_game());
    start_playing(g);
    cell_set start;
    ASSERT_NE(wait_for_first_shape(start), 0);

    struct move_case {
        const char *key_name;
        unsigned long key;
        int direction;
    };
    const move_case moves[] = {{"Left", XK_Left, -1}, {"Right", XK_Right, 1}};
    for (const move_case &m : moves) {
        SCOPED_TRACE(m.key_name);
        /* Frames with no key held first: a key that goes down in the same
         * frame as the other comes up only continues that hold, and moves
         * at its next repeat. */
        sleep_ms(100);
        cell_set before = occupied_cells_now();
        tap(m.key, 150);
        /* One column at once, more if the key repeats; the shape may fall
         * meanwhile. */
        cell_set after;
        bool moved_sideways = wait_until(
            [&] {
                after = occupied_cells_now();
                int dx = 0, dy = 0;
                return translation(before, after, dx, dy) && dx * m.direction >= 1 && dy >= 0;
            },
            2000);
        EXPECT_TRUE(moved_sideways)
            << "before " << show_cells(before) << ", after " << show_cells(after);
    }
}

/* J turns the shape out of its start layout into its next rotation state
 * about its pivot; K turns it back. A square does not turn: it is left to
 * fall, and the next shape is used. */
TEST(Play, JAndKTurnTheFallingShape)
{
    game g(unbeatable_game());
    start_playing(g);

    cell_set stack;
    for (int attempt = 0; attempt < 4; attempt++) {
        cell_set start;
        int type = 0, rows_down = 0;
        /* Seen within its first rows, so that it has room to fall two more
         * and turn above the squares. */
        ASSERT_TRUE(wait_until(
            [&] {
                start = without(occupied_cells_now(), stack);
                type = type_on_its_way_down(start, 6, rows_down);
                return type != 0;
            },
            20000))
            << "no new shape: " << show_cells(start);
        if (type == 1) {
            /* Squares pile up in columns 6 and 7; the next shape may come
             * in the frame this one lands. */
            cell_set landed = shifted(start, 0, 18 - 2 * attempt - rows_down);
            cell_set now;
            ASSERT_TRUE(wait_until(
                [&] {
                    now = without(occupied_cells_now(), stack);
                    return std::includes(now.begin(), now.end(), landed.begin(), landed.end());
                },
                20000))
                << "the square did not land on the pile: " << show_cells(now);
            stack.insert(landed.begin(), landed.end());
            continue;
        }
        SCOPED_TRACE(playfield::type_names[type]);

        /* Let it fall two rows, so that every shape has room to turn. */
        cell_set fallen;
        ASSERT_TRUE(wait_until(
            [&] {
                fallen = without(occupied_cells_now(), stack);
                int dx = 0, dy = 0;
                return translation(start, fallen, dx, dy) && dx == 0 && dy >= 2;
            },
            5000));
        cell pivot = pivot_of(type, 0, fallen);
        ASSERT_GE(pivot.row, 2);

        /* J into state 1, K back into state 0, about the same pivot; the
         * shape may fall a row meanwhile. */
        const struct {
            unsigned long key;
            const char *name;
            int state;
        } turns[] = {{XK_j, "J", 1}, {XK_k, "K", 0}};
        for (const auto &t : turns) {
            SCOPED_TRACE(t.name);
            cell_set before = without(occupied_cells_now(), stack);
            tap(t.key, 200);
            cell_set after;
            cell after_pivot{0, -100};
            EXPECT_TRUE(wait_until(
                [&] {
                    after = without(occupied_cells_now(), stack);
                    after_pivot = pivot_of(type, t.state, after);
                    return after_pivot.row >= 0;
                },
                2000))
                << "no turn: before " << show_cells(before) << ", after " << show_cells(after);
            EXPECT_EQ(after_pivot.col, pivot.col) << "the turn is about the pivot";
            if (t.state == 1)
                save_screenshot("play_turned");
        }
        return;
    }
    FAIL() << "four squares in a row";
}

/* How a game is brought to its end: left alone, or with Down held, which
 * drops every shape straight into the same pile sooner. */
struct game_over_case {
    const char *name;
    unsigned long key; /* the key that leaves the game-over frame */
    bool down_held;
};

/* The case by its name, in the test's name and messages. */
void PrintTo(const game_over_case &c, std::ostream *os)
{
    *os << c.name;
}

class GameOver : public ::testing::TestWithParam<game_over_case>
{
};

/* The shapes pile up in the middle until one comes to rest in the top
 * row: every block turns grey and "GAME OVER" shows, until Escape or the
 * main Enter key leads back to the title screen. */
TEST_P(GameOver, TheGameEndsGreyAndTheKeyLeadsBackToTheTitle)
{
    const game_over_case &c = GetParam();
    game g(unbeatable_game());
    start_playing(g);

    if (c.down_held) {
        ASSERT_TRUE(hold_down_until_over()) << "the game did not end";
    }
    ASSERT_TRUE(wait_for_game_over(180000)) << "no game-over frame";
    save_screenshot(std::string("game_over_") + c.name);

    /* Other keys and the keypad's Enter leave the frame standing. The
     * game looks at the keys every 10 ms; the taps are long enough to be
     * seen on a busy machine. */
    tap(XK_KP_Enter, 300);
    tap(XK_space, 300);
    tap(XK_Left, 300);
    sleep_ms(500);
    EXPECT_TRUE(is_game_over_frame(grab_screen())) << "the game-over frame did not wait";

    tap(c.key, 300);
    bool title = wait_for_title_menu();
    if (!title)
        save_screenshot("after_game_over_no_title");
    EXPECT_TRUE(title) << "no title screen after the game-over frame";
    EXPECT_TRUE(g.running());
    EXPECT_EQ(g.read_file("highscore.dat"), table_to_beat(false)) << "the table is untouched";
}

/* The game left alone ends at level 0's pace, over a minute; one case is
 * enough for that, the other reaches the same frame with Down held. */
const game_over_case game_over_cases[] = {
    {"LeftAloneThenEscape", XK_Escape, false},
    {"DownHeldThenEnter", XK_Return, true},
};

INSTANTIATE_TEST_SUITE_P(Play, GameOver, ::testing::ValuesIn(game_over_cases),
                         [](const ::testing::TestParamInfo<game_over_case> &test) {
                             return std::string(test.param.name);
                         });
