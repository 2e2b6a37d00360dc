// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * shape_update, the game logic of one frame, driven pass by pass with the
 * key snapshots and the timer counters set by the test: fixing a resting
 * shape, the game-over step, the sideways repeat, one turn per press and
 * the down key. The game's timers are real and tick meanwhile, so each
 * test sets a counter right before the pass, which starts the timers
 * afresh, and keeps clear of the thresholds where a tick could carry it
 * over; the fall timer's period is a minute, so it never ticks.
 */
#include <gtest/gtest.h>

#include <string>

#include "playfield.h"

using namespace playfield;

namespace
{

class ShapeUpdate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display());
        reset();
    }
    void TearDown() override
    {
        remove_game_timers();
        sideways_delay = 9;
        sideways_interval = 11;
    }
};

/* One pass with the given counters set just before it. The timers are
 * taken off first, so the pass installs them afresh and none of them ticks
 * before a full period has passed. */
struct counters {
    int left_right = 0;
    int rotate = 0;
    int fall = 0;
    int rest = -1; /* fall_time_2; -1 leaves it as it is */
};

void pass(counters c = {})
{
    remove_game_timers();
    left_right_time = c.left_right;
    rotate_time = c.rotate;
    fall_time = c.fall;
    if (c.rest >= 0)
        fall_time_2 = c.rest;
    shape_update();
}

bool same_blocks(const int a[4], const int b[4])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

/* Columns moved by `dx`. */
shape_cells shifted(shape_cells cells, int dx)
{
    for (cell &c : cells)
        c.col += dx;
    return cells;
}

} // namespace

TEST_F(ShapeUpdate, ARestingShapeIsFixedOnceItHasRestedLongEnough)
{
    struct fixing_case {
        const char *what;
        int landed;
        int rest_ticks; /* fall_time_2 at the pass */
        int fixed;
    };
    const fixing_case cases[] = {
        {"resting for six ticks of the 20 ms timer", 1, 6, 1},
        {"resting for many ticks", 1, 40, 1},
        {"resting for five ticks", 1, 5, 0},
        {"just come to rest", 1, 0, 0},
        {"not resting", 0, 40, 0},
    };
    for (const fixing_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(7, 0, {6, 18}); /* columns 5-7 of row 18, column 5 of row 19 */
        put_block({6, 19});
        the_shape.landed = c.landed;
        start_fall_time_2 = c.landed;
        int coming_type = next_shape;
        int before_ids[4];
        for (int k = 0; k < 4; k++)
            before_ids[k] = the_shape.building_blocks[k];
        shape_cells before = cells_of_shape();

        pass({0, 0, 0, c.rest_ticks});

        if (c.fixed) {
            EXPECT_FALSE(same_blocks(before_ids, the_shape.building_blocks)) << "no new shape";
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(blocks[before_ids[k]].used, 1) << "a fixed block stays in the pool";
                EXPECT_EQ(cell_of(blocks[before_ids[k]]), before[k]);
            }
            EXPECT_EQ(the_shape.type, coming_type);
            EXPECT_EQ(cells_of_shape(), start_cells[coming_type]);
            EXPECT_EQ(start_fall_time_2, 0);
            EXPECT_EQ(no_move, 0) << "the new shape can move";
        } else {
            EXPECT_TRUE(same_blocks(before_ids, the_shape.building_blocks));
            EXPECT_EQ(cells_of_shape(), before);
        }
        EXPECT_EQ(game_end_flag, 0);
    }
}

TEST_F(ShapeUpdate, FixingAShapeThatCompletesARowClearsIt)
{
    fill_row(19, {4, 5});
    place_shape(1, 0, {4, 18}); /* columns 4-5, rows 18-19 */
    block_collisions();
    ASSERT_EQ(the_shape.landed, 1);
    pass({0, 0, 0, 6});
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(score, 100);
    int in_bottom_row = 0;
    for (int j = 0; j < block_count; j++)
        in_bottom_row += blocks[j].used == 1 && blocks[j].y == row_y(19);
    EXPECT_EQ(in_bottom_row, 2) << "the square's top pair has moved down into row 19";
}

/* The shape that rests with a block in row 0 is not fixed: the game ends
 * with the grey frame and the high-score test, unless the player has just
 * left the game at the quit prompt in the same pass. */
TEST_F(ShapeUpdate, AShapeRestingInTheTopRowEndsTheGame)
{
    struct top_case {
        const char *what;
        int row;          /* of the square's upper pair */
        int quit_already; /* Y at the quit prompt in this pass */
        int game_over;
    };
    const top_case cases[] = {
        {"resting in rows 0 and 1", 0, 0, 1},
        {"resting in rows 0 and 1 after Y at the quit prompt", 0, 1, 0},
        {"resting in rows 1 and 2", 1, 0, 0},
    };
    for (const top_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        write_highscores(1000);
        score = 5000;
        lines = 7;
        place_shape(1, 0, {6, c.row});
        /* The row under the square's lower pair would be completed by it. */
        fill_row(c.row + 1, {6, 7});
        put_block({6, c.row + 2});
        block_collisions();
        ASSERT_EQ(the_shape.landed, 1);
        game_end_flag = c.quit_already;
        int before_ids[4];
        for (int k = 0; k < 4; k++)
            before_ids[k] = the_shape.building_blocks[k];

        pass({0, 0, 0, 6});

        EXPECT_EQ(game_end_flag, c.game_over || c.quit_already);
        EXPECT_EQ(draw_gray_blocks, c.game_over);
        EXPECT_EQ(table_entry_flag, c.game_over) << "the high-score test";
        int shape_fixed = !c.game_over && !c.quit_already;
        EXPECT_EQ(same_blocks(before_ids, the_shape.building_blocks), !shape_fixed);
        EXPECT_EQ(lines, shape_fixed ? 8 : 7) << "a row completed by the last shape is not counted";
        EXPECT_EQ(score, shape_fixed ? 5100 : 5000);

        /* The game-over step removes the four game timers; after Y they go
         * on counting. */
        fall_time_2 = 0;
        left_right_time = 0;
        rotate_time = 0;
        rest(100);
        if (c.game_over) {
            EXPECT_EQ(fall_time_2, 0);
            EXPECT_EQ(left_right_time, 0);
            EXPECT_EQ(rotate_time, 0);
        } else {
            EXPECT_GT(rotate_time, 0);
            EXPECT_GT(left_right_time, 0);
        }
    }
}

TEST_F(ShapeUpdate, FixingAShapeWhenThePoolIsShortEndsTheGame)
{
    write_highscores(1000);
    score = 5000;
    /* A square in columns 12-13 of rows 18-19 on a stack of 243 blocks:
     * every cell of columns 0-12 in rows 1-19 but the square's and column
     * 5 of the two bottom rows. With the square that is 247 blocks in use,
     * three free, and no row full. */
    place_shape(1, 0, {12, 18});
    for (int row = 1; row <= 19; row++)
        for (int col = 0; col <= 12; col++)
            if (!(row >= 18 && (col == 12 || col == 5)))
                put_block({col, row});
    block_collisions();
    ASSERT_EQ(the_shape.landed, 1);
    int free_blocks = 0;
    for (int j = 0; j < block_count; j++)
        free_blocks += blocks[j].used == 0;
    ASSERT_EQ(free_blocks, 3);

    pass({0, 0, 0, 6});

    EXPECT_EQ(game_end_flag, 1);
    EXPECT_EQ(draw_gray_blocks, 1);
    EXPECT_EQ(table_entry_flag, 1);
    EXPECT_EQ(lines, 0);
    for (int j = 0; j < block_count; j++)
        free_blocks -= blocks[j].used == 0;
    EXPECT_EQ(free_blocks, 0) << "no shape made from the three free blocks";
}

TEST_F(ShapeUpdate, HoldingLeftMovesOnceThenRepeatsFromTheTenthPass)
{
    place_shape(1, 0, {6, 10});
    shape_cells start = cells_of_shape();
    i_leftkey = 1;

    pass({100, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -1)) << "one move when the key goes down";
    for (int n = 2; n <= 9; n++) {
        pass({100, 0, 0});
        EXPECT_EQ(cells_of_shape(), shifted(start, -1)) << "pass " << n << " of the hold";
    }
    pass({11, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -2)) << "the tenth pass repeats";
    EXPECT_LT(left_right_time, 5) << "the repeat restarts the 10 ms count";
    pass({5, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -2)) << "no repeat before 11 ticks";
    pass({11, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -3));

    /* Released and pressed again: a move at once. */
    i_leftkey = 0;
    pass({100, 0, 0});
    EXPECT_EQ(left_right_count, 0);
    i_leftkey = 1;
    pass({0, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -4));

    /* A long hold neither overflows nor starts the delay again. */
    left_right_count = 201;
    pass({0, 0, 0});
    EXPECT_EQ(left_right_count, 10);
    EXPECT_EQ(cells_of_shape(), shifted(start, -4));
}

/* The settings file's repeat: here from the fourth pass of the hold, each
 * time 30 ticks have passed. */
TEST_F(ShapeUpdate, TheSidewaysRepeatFollowsItsSettings)
{
    sideways_delay = 3;
    sideways_interval = 30;
    place_shape(1, 0, {6, 10});
    const shape_cells start = cells_of_shape();
    i_leftkey = 1;

    const struct {
        const char *what;
        int ticks;
        int moved;
    } passes[] = {
        {"the key goes down: one move", 100, 1},
        {"pass 2 waits", 100, 1},
        {"pass 3 waits", 100, 1},
        {"pass 4, 29 ticks: not yet", 29, 1},
        {"pass 5, 30 ticks: a repeat", 30, 2},
        {"pass 6, 29 ticks since: not yet", 29, 2},
        {"pass 7, 30 ticks since: a repeat", 30, 3},
    };
    for (const auto &p : passes) {
        SCOPED_TRACE(p.what);
        pass({p.ticks, 0, 0});
        EXPECT_EQ(cells_of_shape(), shifted(start, -p.moved));
    }

    /* A long hold goes back to just past the delay, and repeats on. */
    left_right_count = 3 + 191;
    pass({0, 0, 0});
    EXPECT_EQ(left_right_count, 4);
    pass({30, 0, 0});
    EXPECT_EQ(cells_of_shape(), shifted(start, -4));
}

TEST_F(ShapeUpdate, LeftWinsOverRight)
{
    struct keys_case {
        const char *what;
        int left, right, dx;
    };
    const keys_case cases[] = {
        {"Left", 1, 0, -1},
        {"Right", 0, 1, 1},
        {"Left and Right together", 1, 1, -1},
    };
    for (const keys_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(1, 0, {6, 10});
        shape_cells start = cells_of_shape();
        i_leftkey = c.left;
        i_rightkey = c.right;
        pass();
        EXPECT_EQ(cells_of_shape(), shifted(start, c.dx));
        for (int n = 2; n <= 10; n++)
            pass({11, 0, 0});
        EXPECT_EQ(cells_of_shape(), shifted(start, 2 * c.dx)) << "the repeat goes the same way";
    }
}

TEST_F(ShapeUpdate, EachPressOfJOrKTurnsTheShapeOnce)
{
    struct turn_key {
        const char *what;
        int *snapshot;
        bool clockwise;
    };
    const turn_key keys[] = {{"J", &i_clockwise, true}, {"K", &i_anticlockwise, false}};
    for (const turn_key &k : keys) {
        SCOPED_TRACE(k.what);
        reset();
        place_shape(6, 0, {6, 10});
        shape_cells start = cells_of_shape();
        shape_cells once = quarter_turn(start, 1, k.clockwise);
        shape_cells twice = quarter_turn(once, 1, k.clockwise);

        *k.snapshot = 1;
        pass({0, 3, 0});
        EXPECT_EQ(cells_of_shape(), start) << "seen only at a rotation check";
        pass({0, 11, 0});
        EXPECT_EQ(cells_of_shape(), once) << "turned at the check";
        EXPECT_LT(rotate_time, 5) << "the check restarts the 4 ms count";
        pass({0, 11, 0});
        pass({0, 11, 0});
        EXPECT_EQ(cells_of_shape(), once) << "holding the key does not repeat";

        *k.snapshot = 0;
        pass({0, 3, 0});
        *k.snapshot = 1;
        pass({0, 11, 0});
        EXPECT_EQ(cells_of_shape(), once) << "a release between two checks is not seen";

        *k.snapshot = 0;
        pass({0, 11, 0});
        *k.snapshot = 1;
        pass({0, 11, 0});
        EXPECT_EQ(cells_of_shape(), twice) << "released at a check, pressed again";
    }
}

TEST_F(ShapeUpdate, TheSquareNeverTurns)
{
    place_shape(1, 0, {6, 10});
    shape_cells start = cells_of_shape();
    for (int *snapshot : {&i_clockwise, &i_anticlockwise}) {
        *snapshot = 1;
        pass({0, 11, 0});
        *snapshot = 0;
        pass({0, 11, 0});
    }
    EXPECT_EQ(cells_of_shape(), start);
    EXPECT_EQ(the_shape.current_rotation, 0);
}

/* The fall is due (two ticks of the fall timer) but not overdue enough for
 * the turn's own landing test to drop the shape. */
TEST_F(ShapeUpdate, OnlyJHoldsBackTheFallInThePassItIsSeen)
{
    struct hold_case {
        const char *what;
        int j, k, rotate_ticks, falls;
    };
    const hold_case cases[] = {
        {"no key", 0, 0, 11, 1},
        {"J seen at a rotation check", 1, 0, 11, 0},
        {"J held between checks", 1, 0, 3, 1},
        {"K seen at a rotation check", 0, 1, 11, 1},
    };
    for (const hold_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(6, 0, {6, 10});
        i_clockwise = c.j;
        i_anticlockwise = c.k;
        int row_before = cell_of(shape_block(1)).row;
        pass({0, c.rotate_ticks, 2});
        EXPECT_EQ(cell_of(shape_block(1)).row, row_before + c.falls);
    }
}

TEST_F(ShapeUpdate, DownDropsOneRowPerPassFromTheTenthPassOfTheHold)
{
    place_shape(1, 0, {6, 5});
    shape_cells start = cells_of_shape();
    i_downkey = 1;
    for (int n = 1; n <= 9; n++) {
        pass();
        EXPECT_EQ(cells_of_shape(), start) << "pass " << n << " of the hold";
    }
    pass();
    EXPECT_EQ(cells_of_shape(), lowered(start, 1));
    pass();
    EXPECT_EQ(cells_of_shape(), lowered(start, 2));
    EXPECT_EQ(fall_time, 0) << "each drop restarts the fall count";

    i_downkey = 0;
    pass();
    EXPECT_EQ(downkey_count, 0);
    EXPECT_EQ(cells_of_shape(), lowered(start, 2));

    i_downkey = 1;
    downkey_count = 201;
    pass();
    EXPECT_EQ(downkey_count, 10);
    EXPECT_EQ(cells_of_shape(), lowered(start, 3));
}

TEST_F(ShapeUpdate, WithNoKeyTheShapeFallsOneRowEveryTwoTicksOfTheFallTimer)
{
    place_shape(2, 0, {6, 5});
    shape_cells start = cells_of_shape();
    pass({0, 0, 1});
    EXPECT_EQ(cells_of_shape(), start);
    pass({0, 0, 2});
    EXPECT_EQ(cells_of_shape(), lowered(start, 1));
    EXPECT_EQ(fall_time, 0);
}

TEST_F(ShapeUpdate, HoldingDownOnARestingShapeDoesNotDelayItsFixing)
{
    place_shape(1, 0, {6, 18});
    block_collisions();
    ASSERT_EQ(the_shape.landed, 1);
    int before_ids[4];
    for (int k = 0; k < 4; k++)
        before_ids[k] = the_shape.building_blocks[k];
    i_downkey = 1;
    downkey_count = 20;
    pass({0, 0, 0, 5});
    EXPECT_GE(fall_time_2, 5) << "the fixing count was not restarted";
    EXPECT_TRUE(same_blocks(before_ids, the_shape.building_blocks));
    pass({0, 0, 0, 6});
    EXPECT_FALSE(same_blocks(before_ids, the_shape.building_blocks)) << "fixed";
}
