// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The seven shapes: where each enters the playfield, and every quarter turn
 * of the rotation table, checked as data and as turns of a real falling
 * shape in the open.
 */
#include <gtest/gtest.h>

#include <string>

#include "playfield.h"

using namespace playfield;

namespace
{

/* The state a turn leads to, as the player sees it: J counts up, K down;
 * the two-state shapes flip whichever key is pressed. */
int state_after(int type, int state, char direction)
{
    int n = state_layouts[type].states;
    if (n == 2)
        return 1 - state;
    return direction == 'c' ? (state + 1) % 4 : (state + 3) % 4;
}

/* Which way a turn goes on the screen. The two-state shapes turn one way
 * out of state 0 and back the other way out of state 1: the straight four
 * and the top-pair-left shape anticlockwise first, the top-pair-right
 * shape clockwise first. */
bool turns_clockwise(int type, int state, char direction)
{
    if (state_layouts[type].states == 4)
        return direction == 'c';
    bool first_clockwise = type == 4;
    return state == 0 ? first_clockwise : !first_clockwise;
}

/* The row of the game's table that a turn uses. */
const shape_turn &table_row(int type, int state, char direction)
{
    int column = (state_layouts[type].states == 2 || direction == 'c') ? 0 : 1;
    return rotation_table[type][state][column];
}

struct turn_case {
    int type, state;
    char direction;
};

std::vector<turn_case> every_turn()
{
    std::vector<turn_case> out;
    for (int type = 2; type <= 7; type++)
        for (int state = 0; state < state_layouts[type].states; state++)
            for (char direction : {'c', 'a'})
                out.push_back({type, state, direction});
    return out;
}

std::string describe(const turn_case &t)
{
    return std::string(type_names[t.type]) + " (type " + std::to_string(t.type) + ") in state " +
           std::to_string(t.state) + (t.direction == 'c' ? ", J" : ", K");
}

class ShapeTurns : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset();
    }
};

} // namespace

TEST(ShapeCatalogue, EveryShapeEntersInRowsZeroAndOneColumnsFiveToEight)
{
    for (int type = 1; type <= 7; type++) {
        SCOPED_TRACE(type_names[type]);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(shape_layouts[type][k][0], col_x(start_cells[type][k].col)) << "block " << k;
            EXPECT_EQ(shape_layouts[type][k][1], row_y(start_cells[type][k].row)) << "block " << k;
            EXPECT_GE(start_cells[type][k].col, 5);
            EXPECT_LE(start_cells[type][k].col, 8);
            EXPECT_LE(start_cells[type][k].row, 1);
        }
        /* The start layout is state 0 of the shape's turns. */
        int pivot = state_layouts[type].pivot;
        EXPECT_EQ(layout_at(type, 0, start_cells[type][pivot]), start_cells[type]);
        EXPECT_EQ(rotation_states[type], state_layouts[type].states);
    }
}

/* Every row of the game's rotation table moves the blocks from the layout
 * of its state to the layout of the state it names, by a quarter turn about
 * the pivot, in the direction its key promises. */
TEST(ShapeCatalogue, EveryRowOfTheRotationTableIsAQuarterTurnAboutThePivot)
{
    for (const turn_case &t : every_turn()) {
        SCOPED_TRACE(describe(t));
        const shape_turn &row = table_row(t.type, t.state, t.direction);
        int pivot = state_layouts[t.type].pivot;
        shape_cells before = layout_at(t.type, t.state, {6, 10});
        shape_cells after;
        for (int k = 0; k < 4; k++) {
            ASSERT_EQ(row.offset[k][0] % 15, 0);
            ASSERT_EQ(row.offset[k][1] % 15, 0);
            after[k] = {before[k].col + row.offset[k][0] / 15,
                        before[k].row + row.offset[k][1] / 15};
        }
        EXPECT_EQ(row.offset[pivot][0], 0) << "the pivot moves";
        EXPECT_EQ(row.offset[pivot][1], 0) << "the pivot moves";
        EXPECT_EQ(row.next_state, state_after(t.type, t.state, t.direction));
        EXPECT_EQ(after,
                  quarter_turn(before, pivot, turns_clockwise(t.type, t.state, t.direction)));
        EXPECT_EQ(after, layout_at(t.type, row.next_state, {6, 10}));
    }
}

/* The same turns made by the game on a falling shape in the middle of an
 * empty playfield: J and K out of every state of every shape. */
TEST_F(ShapeTurns, EachKeyTurnsAFreeShapeAQuarterTurnAboutItsPivot)
{
    for (const turn_case &t : every_turn()) {
        SCOPED_TRACE(describe(t));
        reset();
        place_shape(t.type, t.state, {6, 10});
        shape_cells before = cells_of_shape();
        int pivot = state_layouts[t.type].pivot;

        turn(t.direction);

        int next = state_after(t.type, t.state, t.direction);
        EXPECT_EQ(cells_of_shape(),
                  quarter_turn(before, pivot, turns_clockwise(t.type, t.state, t.direction)));
        EXPECT_EQ(cells_of_shape(), layout_at(t.type, next, {6, 10}));
        EXPECT_EQ(the_shape.current_rotation, next);
        EXPECT_EQ(restored_flag, 0);
        EXPECT_EQ(restore_rotation_flag, 0);
        EXPECT_EQ(old_cells_of_shape(), before) << "the position before the turn";
    }
}

TEST_F(ShapeTurns, FullCirclesAndTurnsBackReturnTheShapeToWhereItWas)
{
    struct sequence {
        const char *what;
        const char *keys;
        int types_from, types_to;
    };
    const sequence sequences[] = {
        {"four J presses", "cccc", 2, 7}, {"four K presses", "aaaa", 2, 7},
        {"J then K", "ca", 2, 7},         {"K then J", "ac", 2, 7},
        {"two J presses", "cc", 3, 5},    {"two K presses", "aa", 3, 5},
    };
    for (const sequence &s : sequences) {
        for (int type = s.types_from; type <= s.types_to; type++) {
            for (int state = 0; state < state_layouts[type].states; state++) {
                SCOPED_TRACE(std::string(s.what) + ", " + type_names[type] + " from state " +
                             std::to_string(state));
                reset();
                place_shape(type, state, {6, 10});
                shape_cells start = cells_of_shape();
                for (const char *k = s.keys; *k; k++)
                    turn(*k);
                EXPECT_EQ(cells_of_shape(), start);
                EXPECT_EQ(the_shape.current_rotation, state);
            }
        }
    }
}

TEST_F(ShapeTurns, TwoStateShapesTurnTheSameWithEitherKey)
{
    for (int type = 3; type <= 5; type++) {
        for (int state = 0; state < 2; state++) {
            SCOPED_TRACE(std::string(type_names[type]) + " from state " + std::to_string(state));
            reset();
            place_shape(type, state, {6, 10});
            turn('c');
            shape_cells with_j = cells_of_shape();
            int state_j = the_shape.current_rotation;

            reset();
            place_shape(type, state, {6, 10});
            turn('a');
            EXPECT_EQ(cells_of_shape(), with_j);
            EXPECT_EQ(the_shape.current_rotation, state_j);
            EXPECT_EQ(state_j, 1 - state);
        }
    }
}

TEST_F(ShapeTurns, AnyOtherCharacterTurnsNothing)
{
    for (int type = 2; type <= 7; type++) {
        SCOPED_TRACE(type_names[type]);
        reset();
        place_shape(type, 0, {6, 10});
        shape_cells before = cells_of_shape();
        turn('x');
        EXPECT_EQ(cells_of_shape(), before);
        EXPECT_EQ(the_shape.current_rotation, 0);
    }
}
