// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Making shapes from the block pool: the emptied pool, the lowest free
 * blocks taken first, the random choice of the next type, and the end of
 * the game when the pool cannot supply four blocks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "playfield.h"

using namespace playfield;

namespace
{

// Fixture for the spawning tests; SetUp calls reset() before every test, and tests with several
// cases call it again for each one.
class ShapeSpawning : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset();
    }
};

// Counts the pool entries whose used field is exactly 1, across all block_count entries.
int used_count()
{
    int n = 0;
    for (int j = 0; j < block_count; j++)
        n += blocks[j].used == 1;
    return n;
}

/* Every pool entry in use but `free_entries`. */
void fill_pool_except(const std::set<int> &free_entries)
{
    for (int j = 0; j < block_count; j++) {
        blocks[j].used = free_entries.count(j) ? 0 : 1;
        // The column cycles through 0 to 12 and the row through 1 to 19, so entry 30 sits at
        // column 4, row 3; a test only needs each used entry to have a position.
        blocks[j].x = col_x(j % 13);
        blocks[j].y = row_y(1 + (j / 13) % 19);
    }
}

} // namespace

TEST_F(ShapeSpawning, AnEmptiedPoolGivesTheFirstShapeEntriesZeroToThree)
{
    // Every field is set to a value blocks_init must overwrite, so the checks below can tell that
    // it ran.
    for (int j = 0; j < block_count; j++) {
        blocks[j].used = 1;
        blocks[j].id = -1;
        blocks[j].x = blocks[j].y = blocks[j].old_x = blocks[j].old_y = 123;
    }
    blocks_init();
    for (int j = 0; j < block_count; j++) {
        ASSERT_EQ(blocks[j].id, j);
        ASSERT_EQ(blocks[j].used, 0);
        // The OR of the four coordinates is zero only when all four are zero.
        ASSERT_EQ(blocks[j].x | blocks[j].y | blocks[j].old_x | blocks[j].old_y, 0);
    }

    for (int type = 1; type <= 7; type++) {
        SCOPED_TRACE(type_names[type]);
        blocks_init();
        // These flags are set to non-zero values first, so the checks below show that
        // create_new_shape clears them.
        the_shape.current_rotation = 3;
        the_shape.landed = 1;
        no_move = 1;
        next_shape = type;

        create_new_shape();

        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(the_shape.building_blocks[k], k);
            EXPECT_EQ(blocks[k].used, 1);
            EXPECT_EQ(blocks[k].block_bitmap, type);
        }
        EXPECT_EQ(used_count(), 4);
        EXPECT_EQ(the_shape.type, type);
        EXPECT_EQ(cells_of_shape(), start_cells[type]);
        EXPECT_EQ(the_shape.current_rotation, 0);
        EXPECT_EQ(the_shape.landed, 0);
        EXPECT_EQ(no_move, 0);
        // create_new_shape also draws the following type, which must fall in the range 1 to 7.
        EXPECT_GE(next_shape, 1);
        EXPECT_LE(next_shape, 7);
    }
}

TEST_F(ShapeSpawning, ANewShapeTakesTheLowestNumberedFreeBlocks)
{
    struct reuse_case {
        const char *what;
        std::set<int> free_entries;
        int expected[4];
    };
    // Each expected list holds the four lowest free entries; in the first case entries 41 and 200
    // stay free.
    const reuse_case cases[] = {
        {"gaps left by removed rows", {4, 9, 12, 40, 41, 200}, {4, 9, 12, 40}},
        {"only the end of the pool free", {246, 247, 248, 249}, {246, 247, 248, 249}},
        {"the first block and the last ones", {0, 247, 248, 249}, {0, 247, 248, 249}},
    };
    for (const reuse_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        fill_pool_except(c.free_entries);
        // Type 5 is fixed so that the shape's cells can be compared with start_cells[5].
        next_shape = 5;

        create_new_shape();

        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(the_shape.building_blocks[k], c.expected[k]) << "block " << k;
            EXPECT_EQ(blocks[c.expected[k]].used, 1);
        }
        // The pool starts with the free entries unused, and the shape takes four of them: with six
        // free, used is block_count - 6 + 4.
        EXPECT_EQ(used_count(), block_count - static_cast<int>(c.free_entries.size()) + 4);
        EXPECT_EQ(cells_of_shape(), start_cells[5]);
    }
}

TEST_F(ShapeSpawning, EveryTypeComesUpAndNoOther)
{
    int seen[9] = {0};
    // 700 draws give each of the seven types 100 on average, so a type that never appears points
    // to a range error, not to chance.
    for (int n = 0; n < 700; n++) {
        create_next_shape();
        ASSERT_GE(next_shape, 1);
        ASSERT_LE(next_shape, 7);
        seen[next_shape]++;
    }
    for (int type = 1; type <= 7; type++)
        EXPECT_GT(seen[type], 0) << type_names[type];
}

/* The pool holds 250 blocks; a full stack holds up to 247, so a new shape
 * can find only three. No shape is made from fewer than four: the game ends
 * as if the stack had reached the top, high-score test included. */
TEST_F(ShapeSpawning, APoolShortOfFourBlocksEndsTheGame)
{
    ASSERT_TRUE(start_game_display());
    struct short_case {
        const char *what;
        std::set<int> free_entries;
        int32_t stored_scores;
        int ends, enters_table;
    };
    // The score of 5000 enters a table stored at 1000 but not one stored at 100000, which is what
    // enters_table expects.
    const short_case cases[] = {
        {"four free: a shape is made", {3, 100, 200, 249}, 1000, 0, 0},
        {"three free, a high score", {100, 200, 249}, 1000, 1, 1},
        {"one free, a high score", {249}, 1000, 1, 1},
        {"none free, a high score", {}, 1000, 1, 1},
        {"three free, a score below the table", {7, 8, 9}, 100000, 1, 0},
    };
    for (const short_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        write_highscores(c.stored_scores);
        score = 5000;
        fill_pool_except(c.free_entries);
        // Entries 10 to 13 are in use in every case, so the old shape points at occupied blocks.
        the_shape.building_blocks[0] = 10;
        the_shape.building_blocks[1] = 11;
        the_shape.building_blocks[2] = 12;
        the_shape.building_blocks[3] = 13;
        next_shape = 2;

        create_new_shape();

        EXPECT_EQ(game_end_flag, c.ends);
        EXPECT_EQ(draw_gray_blocks, c.ends);
        EXPECT_EQ(table_entry_flag, c.enters_table);
        if (c.ends) {
            // When the game ends, no block is taken: only the entries that were already in use
            // stay used.
            EXPECT_EQ(used_count(), block_count - static_cast<int>(c.free_entries.size()))
                << "no block taken";
            for (int j : c.free_entries)
                EXPECT_EQ(blocks[j].used, 0);
        } else {
            // In the four-free case, the new shape takes the last free entries, so every entry is
            // in use.
            EXPECT_EQ(used_count(), block_count);
            EXPECT_EQ(cells_of_shape(), start_cells[2]);
        }
    }
}
