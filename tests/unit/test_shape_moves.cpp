// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Moving the falling shape against the walls and the other blocks: the
 * bounds test, sideways moves, landing and the fall by one row, and turns
 * that the playfield or other blocks refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "playfield.h"

using namespace playfield;

namespace
{

// Every test starts from reset(). The playfield, the block pool, the flags and the timers are
// namespace-scope variables, so the case loops below also call reset() before each case. This
// keeps one case's blocks and flags out of the next.
class ShapeMoves : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset();
    }
};

/* Moves every block of the shape to explicit pixel positions. */
void set_shape_pixels(const int xy[4][2])
{
    for (int k = 0; k < 4; k++) {
        shape_block(k).x = xy[k][0];
        shape_block(k).y = xy[k][1];
    }
}

} // namespace

TEST_F(ShapeMoves, BoundsTestKeepsEveryBlockInsideThePlayfield)
{
    // The cases put column 0 and row 0 at pixel 100, with 15 pixels per cell. So 295 = 100 + 13·15
    // is column 13 and 310 is one column past it. Likewise 385 is row 19 and 400 is row 20, and 85
    // is one cell before column 0 or row 0. The field out is the value the bounds test is expected
    // to return.
    struct bounds_case {
        const char *what;
        int x, y; /* of block 3; the others stay in the middle */
        int out;
    };
    const bounds_case cases[] = {
        {"column 0, row 0", 100, 100, 0}, {"column 13", 295, 200, 0},
        {"row 19", 200, 385, 0},          {"right of column 13", 310, 200, 1},
        {"below row 19", 200, 400, 1},    {"left of column 0", 85, 200, 1},
        {"above row 0", 200, 85, 1},
    };
    for (const bounds_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // A lying straight four at pivot (6,10) covers columns 5 to 8 of row 10. The three fixed
        // pixel positions (x 175, 190 and 205, y 250) are columns 5, 6 and 7 of that row, so only
        // block 3 can be outside.
        place_shape(3, 0, {6, 10});
        // An out-of-bounds result puts the blocks back to the positions saved here, so they must
        // be saved before the blocks are moved.
        save_current_coords();
        shape_cells saved = cells_of_shape();
        const int moved[4][2] = {{175, 250}, {190, 250}, {205, 250}, {c.x, c.y}};
        set_shape_pixels(moved);

        EXPECT_EQ(check_out_of_bounds(), c.out);
        // restored_flag follows the return value: it is 1 only when the bounds test put the shape
        // back.
        EXPECT_EQ(restored_flag, c.out);
        if (c.out)
            EXPECT_EQ(cells_of_shape(), saved) << "the whole shape goes back";
        else
            EXPECT_EQ(shape_block(3).x, c.x);
    }
}

TEST_F(ShapeMoves, SidewaysMoveIsStoppedOnlyByABlockRightBesideTheShape)
{
    /* A square at columns 6-7, rows 10-11. */
    struct side_case {
        const char *what;
        char direction;
        cell neighbour;
        int moves;
    };
    // The square covers columns 6-7 and rows 10-11. Only a block in the column just beyond the
    // moving edge, and in one of those two rows, stops the move. A diagonal block, one two columns
    // off, or one behind the shape lets it go.
    const side_case cases[] = {
        {"left, nothing in the way", 'l', {0, 0}, 1},
        {"left, block beside the top row", 'l', {5, 10}, 0},
        {"left, block beside the bottom row", 'l', {5, 11}, 0},
        {"left, block diagonally above", 'l', {5, 9}, 1},
        {"left, block diagonally below", 'l', {5, 12}, 1},
        {"left, block two columns away", 'l', {4, 10}, 1},
        {"right, block beside the top row", 'r', {8, 10}, 0},
        {"right, block beside the bottom row", 'r', {8, 11}, 0},
        {"right, block diagonally above", 'r', {8, 9}, 1},
        {"right, block diagonally below", 'r', {8, 12}, 1},
        {"right, block on the far side", 'r', {5, 10}, 1},
    };
    for (const side_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(1, 0, {6, 10});
        // A neighbour in row 0 stands for none, so the first case runs on an empty playfield and
        // no case can test a block in row 0.
        if (c.neighbour.row != 0)
            put_block(c.neighbour);
        shape_cells before = cells_of_shape();

        side_collisions(c.direction);

        // A move shifts every block by one column: -1 for 'l', +1 for 'r', and 0 when the move is
        // stopped.
        int dx = c.moves ? (c.direction == 'l' ? -1 : 1) : 0;
        shape_cells expected = before;
        for (cell &e : expected)
            e.col += dx;
        EXPECT_EQ(cells_of_shape(), expected);
        EXPECT_EQ(the_shape.landed, 0) << "a sideways move does not land the shape";
    }
}

TEST_F(ShapeMoves, SidewaysMoveIntoAWallLeavesTheShapeWhereItWas)
{
    struct wall_case {
        const char *what;
        char direction;
        cell pivot;
    };
    // The square at pivot column 0 covers columns 0 and 1, and at pivot column 12 it covers
    // columns 12 and 13. One step outward puts a block in column -1 or 14. The bounds test then
    // puts the shape back and sets restored_flag, and the old position it keeps is the one from
    // before the move.
    const wall_case cases[] = {
        {"left wall", 'l', {0, 5}},
        {"right wall", 'r', {12, 5}},
    };
    for (const wall_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(1, 0, c.pivot);
        shape_cells before = cells_of_shape();
        side_collisions(c.direction);
        EXPECT_EQ(cells_of_shape(), before);
        EXPECT_EQ(restored_flag, 1);
        EXPECT_EQ(old_cells_of_shape(), before);
    }
}

TEST_F(ShapeMoves, NoSidewaysMoveWhileAFixedShapeAwaitsTheNext)
{
    // With no_move set, neither key moves the shape, even with nothing in the way.
    place_shape(1, 0, {6, 10});
    no_move = 1;
    shape_cells before = cells_of_shape();
    side_collisions('l');
    side_collisions('r');
    EXPECT_EQ(cells_of_shape(), before);
}

TEST_F(ShapeMoves, LandingTestMakesTheShapeRestOrFallOneRow)
{
    /* A vertical straight four, pivot at column 6 row 10: it covers rows
     * 8 to 11, its lowest block (block 0) in row 11. */
    struct landing_case {
        const char *what;
        cell pivot;
        cell other;   /* row 0: none */
        int free_one; /* the other block is a free pool entry */
        int rests;
    };
    // A pivot in row 18 puts the column in rows 16 to 19, so its lowest block lies on row 19, the
    // bottom row. Only the floor, or a used block straight under the lowest block, makes the shape
    // rest. A block beside it, two rows below, or in the cell of its top block does not.
    const landing_case cases[] = {
        {"nothing below", {6, 10}, {0, 0}, 0, 0},
        {"block right under the lowest block", {6, 10}, {6, 12}, 0, 1},
        {"lowest block on the bottom row", {6, 18}, {0, 0}, 0, 1},
        {"block two rows below", {6, 10}, {6, 13}, 0, 0},
        {"block diagonally below", {6, 10}, {7, 12}, 0, 0},
        {"block in the same cell as its top block", {6, 10}, {6, 8}, 0, 0},
        {"free entry with stale coordinates right under it", {6, 10}, {6, 12}, 1, 0},
    };
    for (const landing_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(3, 1, c.pivot);
        if (c.other.row != 0) {
            int j = put_block(c.other);
            if (c.free_one)
                blocks[j].used = 0;
        }
        shape_cells before = cells_of_shape();
        // Set to a nonzero value so the check below shows that block_collisions zeroes the fall
        // timer whether the shape rests or falls.
        fall_time = 7;

        block_collisions();

        EXPECT_EQ(fall_time, 0) << "the fall timer counts afresh";
        EXPECT_EQ(the_shape.landed, c.rests);
        EXPECT_EQ(cells_of_shape(), lowered(before, c.rests ? 0 : 1));
    }
}

// The three calls must run in this order, each building on the state the last one left. The square
// first falls from rows 17-18 to 18-19, then rests on the floor for the first time, then rests
// again. start_fall_time_2 marks that the fixing count has begun, and fall_time_2 is the count.
// Only the first rest sets the mark and zeroes the count, while a fall clears both.
TEST_F(ShapeMoves, OnlyTheFirstRestStartsTheFixingCount)
{
    place_shape(1, 0, {6, 17}); /* rows 17 and 18 */

    /* Falling to the bottom row zeroes the count and clears the rest. */
    start_fall_time_2 = 1;
    fall_time_2 = 4;
    block_collisions();
    EXPECT_EQ(the_shape.landed, 0);
    EXPECT_EQ(start_fall_time_2, 0);
    EXPECT_EQ(fall_time_2, 0);

    /* The first rest starts the count at 0. */
    fall_time_2 = 3;
    block_collisions();
    EXPECT_EQ(the_shape.landed, 1);
    EXPECT_EQ(start_fall_time_2, 1);
    EXPECT_EQ(fall_time_2, 0);

    /* Later rests, as with Down held, leave it counting. */
    fall_time_2 = 4;
    block_collisions();
    EXPECT_EQ(the_shape.landed, 1);
    EXPECT_EQ(fall_time_2, 4);
}

TEST_F(ShapeMoves, LandingTestAfterATurnDropsAFreeShapeOnlyWhenTheFallIsOverdue)
{
    struct overdue_case {
        int fall_time;
        int falls;
    };
    // The cases put the overdue threshold between 2 and 3: a free shape in rows 5-6 drops one row
    // at fall_time 3 or 9, but not at 0 or 2. Unlike block_collisions, rotate_block_collisions
    // leaves fall_time as it was. A drop clears the rest mark and the count, and no drop leaves
    // them at 1 and 4.
    const overdue_case cases[] = {{0, 0}, {2, 0}, {3, 1}, {9, 1}};
    for (const overdue_case &c : cases) {
        SCOPED_TRACE("fall_time " + std::to_string(c.fall_time));
        reset();
        place_shape(1, 0, {6, 5});
        shape_cells before = cells_of_shape();
        start_fall_time_2 = 1;
        fall_time_2 = 4;
        fall_time = c.fall_time;

        rotate_block_collisions();

        EXPECT_EQ(cells_of_shape(), lowered(before, c.falls));
        EXPECT_EQ(the_shape.landed, 0);
        EXPECT_EQ(fall_time, c.fall_time) << "kept";
        EXPECT_EQ(start_fall_time_2, c.falls ? 0 : 1);
        EXPECT_EQ(fall_time_2, c.falls ? 0 : 4);
    }
}

TEST_F(ShapeMoves, TurnsThatWouldLeaveThePlayfieldAreRefused)
{
    struct wall_turn {
        const char *what;
        int type, state;
        cell pivot;
    };
    // Each turn here would put a block outside the playfield. For example, a lying straight four
    // on row 19 turned upright reaches row 20, and turned lying about column 12 it reaches column
    // 14. With either key, the shape and its state must stay unchanged.
    const wall_turn cases[] = {
        {"upright straight four at the left wall", 3, 1, {0, 10}},
        {"upright straight four one column from the right wall", 3, 1, {12, 10}},
        {"upright straight four at the right wall", 3, 1, {13, 10}},
        {"lying straight four on the floor", 3, 0, {6, 19}},
        {"three with one under the middle, pointing left, at the right wall", 2, 1, {13, 10}},
        {"three with one under the middle, pointing right, at the left wall", 2, 3, {0, 10}},
        {"top pair right, upright, at the right wall", 4, 1, {13, 10}},
        {"top pair left, upright, at the left wall", 5, 1, {0, 10}},
        {"three with foot right, upright, at the left wall", 6, 3, {0, 10}},
        {"three with foot left, upright, at the right wall", 7, 1, {13, 10}},
    };
    for (const wall_turn &c : cases) {
        for (char direction : {'c', 'a'}) {
            SCOPED_TRACE(std::string(c.what) + (direction == 'c' ? ", J" : ", K"));
            reset();
            place_shape(c.type, c.state, c.pivot);
            shape_cells before = cells_of_shape();

            turn(direction);

            EXPECT_EQ(cells_of_shape(), before);
            EXPECT_EQ(the_shape.current_rotation, c.state);
            EXPECT_EQ(restored_flag, 0) << "the entry's own bounds test finds it back inside";
            EXPECT_EQ(old_cells_of_shape(), before);
        }
    }
}

TEST_F(ShapeMoves, NoTurnRightAfterAShapeAppears)
{
    /* Every turn out of the start layout lifts a block above row 0; after
     * one row of fall the shapes can turn, the straight four after two. */
    for (int type = 2; type <= 7; type++) {
        for (char direction : {'c', 'a'}) {
            for (int rows_fallen = 0; rows_fallen <= 2; rows_fallen++) {
                SCOPED_TRACE(std::string(type_names[type]) + (direction == 'c' ? ", J" : ", K") +
                             ", fallen " + std::to_string(rows_fallen) + " rows");
                reset();
                next_shape = type;
                // create_new_shape enters the type held in next_shape. Each block_collisions call
                // on the empty field then drops the shape one row, which the ASSERT confirms
                // before the turn.
                create_new_shape();
                for (int r = 0; r < rows_fallen; r++)
                    block_collisions();
                shape_cells before = cells_of_shape();
                ASSERT_EQ(before, lowered(start_cells[type], rows_fallen));

                turn(direction);

                // Shapes enter in rows 0 and 1, and every first turn lifts a block above row 0.
                // One row of fall is enough for most shapes, but the straight four (type 3) needs
                // two.
                int can_turn = rows_fallen >= (type == 3 ? 2 : 1);
                if (can_turn) {
                    EXPECT_NE(cells_of_shape(), before);
                    EXPECT_NE(the_shape.current_rotation, 0);
                } else {
                    EXPECT_EQ(cells_of_shape(), before);
                    EXPECT_EQ(the_shape.current_rotation, 0);
                }
            }
        }
    }
}

/* For every turn of every shape and every cell that the turn would newly
 * cover: a block there refuses the turn. */
TEST_F(ShapeMoves, TurnOntoAnOccupiedCellIsRefused)
{
    // Counts the refused turns tried. If turn stopped moving shapes, after would equal before and
    // every target would be skipped, so nothing would be asserted; the lower bound of 30 catches
    // that.
    int refused_cases = 0;
    for (int type = 2; type <= 7; type++) {
        for (int state = 0; state < state_layouts[type].states; state++) {
            for (char direction : {'c', 'a'}) {
                // A first turn on an empty field finds the cells the turn newly covers. Each of
                // those cells is then blocked in its own fresh run.
                reset();
                place_shape(type, state, {6, 10});
                shape_cells before = cells_of_shape();
                turn(direction);
                shape_cells after = cells_of_shape();

                for (const cell &target : after) {
                    if (std::find(before.begin(), before.end(), target) != before.end())
                        continue;
                    SCOPED_TRACE(std::string(type_names[type]) + " in state " +
                                 std::to_string(state) + (direction == 'c' ? ", J" : ", K") +
                                 ", block at " + std::to_string(target.col) + "," +
                                 std::to_string(target.row));
                    reset();
                    place_shape(type, state, {6, 10});
                    put_block(target);

                    turn(direction);

                    EXPECT_EQ(cells_of_shape(), before);
                    EXPECT_EQ(the_shape.current_rotation, state);
                    // restore_rotation_flag is expected to be set when another block refuses the
                    // turn. In the wall cases, by contrast, restored_flag ends at 0.
                    EXPECT_EQ(restore_rotation_flag, 1);
                    refused_cases++;
                }
            }
        }
    }
    EXPECT_GE(refused_cases, 30);
}

TEST_F(ShapeMoves, BlocksThatOnlyTouchTheTurnedShapeDoNotRefuseIt)
{
    // The 9-by-9 square of columns 2-10 and rows 6-14 around pivot (6,10) is filled wherever
    // neither layout lies. The turn still goes through, showing that blocks touching the turned
    // shape, or sitting in cells it sweeps past, do not refuse it.
    for (int type = 2; type <= 7; type++) {
        for (char direction : {'c', 'a'}) {
            SCOPED_TRACE(std::string(type_names[type]) + (direction == 'c' ? ", J" : ", K"));
            reset();
            place_shape(type, 0, {6, 10});
            turn(direction);
            shape_cells turned = cells_of_shape();
            int turned_state = the_shape.current_rotation;

            reset();
            place_shape(type, 0, {6, 10});
            shape_cells before = cells_of_shape();
            /* Fill every cell round both layouts that neither covers. */
            for (int col = 2; col <= 10; col++) {
                for (int row = 6; row <= 14; row++) {
                    cell c{col, row};
                    auto covers = [&](const shape_cells &s) {
                        return std::find(s.begin(), s.end(), c) != s.end();
                    };
                    if (!covers(before) && !covers(turned))
                        put_block(c);
                }
            }

            turn(direction);

            EXPECT_EQ(cells_of_shape(), turned);
            EXPECT_EQ(the_shape.current_rotation, turned_state);
        }
    }
}

TEST_F(ShapeMoves, ARefusedTurnStillLetsAnOverdueShapeFall)
{
    struct overdue_turn {
        const char *what;
        int blocked;
    };
    const overdue_turn cases[] = {{"refused turn", 1}, {"standing turn", 0}};
    for (const overdue_turn &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        place_shape(6, 0, {6, 10});
        shape_cells before = cells_of_shape();
        // Shape type 6 at pivot (6,10) is turned a quarter clockwise about block 1 to get the J
        // result, and putting a block in the cell of its block 0 refuses the turn. With fall_time
        // at 3 the fall is overdue, so either way the shape drops one row, from its old layout or
        // from the turned one, and the timer is kept.
        shape_cells turned = quarter_turn(before, 1, true);
        if (c.blocked)
            put_block(turned[0]); /* block 0 turns from (5,10) to (6,9) */
        fall_time = 3;

        turn('c');

        EXPECT_EQ(cells_of_shape(), lowered(c.blocked ? before : turned, 1));
        EXPECT_EQ(the_shape.current_rotation, c.blocked ? 0 : 1);
        EXPECT_EQ(fall_time, 3);
        EXPECT_EQ(the_shape.landed, 0);
    }
}

TEST_F(ShapeMoves, ATurnOffItsSupportLetsARestingShapeFallOn)
{
    /* A lying straight four resting on one block under its right end; the
     * upright shape no longer stands on it. */
    place_shape(3, 0, {6, 10}); /* columns 5 to 8, row 10 */
    // The block under the right end of the lying four (columns 5-8, row 10) lets the first
    // block_collisions land it and start the count. J turns it upright in column 6, clear of
    // (8,11). Because fall_time 3 is overdue, the landing test run by the turn drops it one row
    // and clears landed, the rest mark and the count.
    put_block({8, 11});
    block_collisions();
    ASSERT_EQ(the_shape.landed, 1);
    ASSERT_EQ(start_fall_time_2, 1);
    fall_time = 3;

    turn('c');

    EXPECT_EQ(the_shape.current_rotation, 1);
    EXPECT_EQ(the_shape.landed, 0);
    EXPECT_EQ(cells_of_shape(), lowered(layout_at(3, 1, {6, 10}), 1));
    EXPECT_EQ(start_fall_time_2, 0);
    EXPECT_EQ(fall_time_2, 0);
}
