// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Full rows: their removal, the rows above moving down, the flash of the
 * removed rows on the screen, the points, the lines, the level and the fall
 * speed. The flash goes straight to the real screen, so these tests run
 * with the game's display.
 */
#include <gtest/gtest.h>

#include <string>

#include "display.h"
#include "game_display.h"
#include "gamedata.h"
#include "playfield.h"

using namespace playfield;

namespace
{

class LineClearing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display());
        reset();
        fall_speed = 300;
        clear_to_color(screen, 0);
    }
};

/* Cells of the blocks in use, sorted. */
std::vector<cell> used_cells()
{
    std::vector<cell> out;
    for (int j = 0; j < block_count; j++)
        if (blocks[j].used == 1)
            out.push_back(cell_of(blocks[j]));
    std::sort(out.begin(), out.end());
    return out;
}

/* Cells of a row, every column but the gaps. */
std::vector<cell> row_cells(int row, std::vector<int> gaps = {})
{
    std::vector<cell> out;
    for (int col = 0; col < 14; col++)
        if (std::find(gaps.begin(), gaps.end(), col) == gaps.end())
            out.push_back({col, row});
    return out;
}

std::vector<cell> sorted(std::vector<cell> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

/* 1 if playfield row `row` on the screen shows the flash strip, 0 if it
 * shows the colour the screen was cleared to, -1 for anything else. */
int row_flashed(int row)
{
    BITMAP *strip = static_cast<BITMAP *>(data[GD_FLASH_STRIP].dat);
    bool all_strip = true, all_clear = true;
    for (int y = 0; y < 15; y++) {
        for (int x = 0; x < 210; x++) {
            int p = getpixel(screen, 100 + x, row_y(row) + y);
            all_strip = all_strip && p == getpixel(strip, x, y);
            all_clear = all_clear && p == 0;
        }
    }
    return all_strip ? 1 : all_clear ? 0 : -1;
}

std::vector<int> flashed_rows()
{
    std::vector<int> out;
    for (int row = 0; row < 20; row++) {
        int f = row_flashed(row);
        EXPECT_NE(f, -1) << "row " << row << " shows neither the flash nor the old screen";
        if (f == 1)
            out.push_back(row);
    }
    return out;
}

} // namespace

TEST_F(LineClearing, TheFlashStripIsVisibleOnAClearedScreen)
{
    /* The flash tests below tell the strip from colour 0. */
    BITMAP *strip = static_cast<BITMAP *>(data[GD_FLASH_STRIP].dat);
    int nonzero = 0;
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 210; x++)
            nonzero += getpixel(strip, x, y) != 0;
    EXPECT_GT(nonzero, 210 * 15 / 2);
}

TEST_F(LineClearing, RemovesFullRowsMovesTheRestDownAndScores)
{
    struct clearing_case {
        const char *what;
        std::vector<std::vector<int>> rows; /* gaps of rows 19, 18, ...; {-1} = empty row */
        std::vector<cell> expected_left;
        std::vector<int> expected_flash;
        int lines_added, points;
    };
    const clearing_case cases[] = {
        {"no full row",
         {{3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         sorted([] {
             std::vector<cell> v = row_cells(19, {3});
             for (int c : {10, 11, 12, 13})
                 v.push_back({c, 18});
             return v;
         }()),
         {},
         0,
         0},
        {"one full bottom row under a partial stack",
         {{},
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         {{13, 18}, {0, 19}},
         {19},
         1,
         100},
        {"two full rows with a partial row between",
         {{}, {4}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         sorted([] {
             std::vector<cell> v = row_cells(19, {4});
             v.push_back({13, 18});
             return v;
         }()),
         {19, 17},
         2,
         400},
        {"four full rows",
         {{}, {}, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
         {{12, 19}, {13, 19}},
         {19, 18, 17, 16},
         4,
         2000},
        {"a row of thirteen is not full", {{6}}, row_cells(19, {6}), {}, 0, 0},
    };
    for (const clearing_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        fall_speed = 300;
        lines = 3;
        old_lines = 1;
        score = 500;
        clear_to_color(screen, 0);
        for (size_t i = 0; i < c.rows.size(); i++)
            fill_row(19 - static_cast<int>(i), c.rows[i]);

        check_for_lines();

        EXPECT_EQ(used_cells(), c.expected_left);
        std::vector<int> expected_flash = c.expected_flash;
        std::sort(expected_flash.begin(), expected_flash.end());
        EXPECT_EQ(flashed_rows(), expected_flash);
        EXPECT_EQ(lines, 3 + c.lines_added);
        EXPECT_EQ(old_lines, 3) << "the count before this landing";
        EXPECT_EQ(score, 500 + c.points);
        EXPECT_EQ(level, 0);
        EXPECT_EQ(fall_speed, 300);
    }
}

TEST_F(LineClearing, RemovedBlocksGoBackToThePoolAndKeepTheirPictures)
{
    fill_row(19, {}, 4);
    put_block({3, 18}, 6);
    check_for_lines();
    int used = 0;
    for (int j = 0; j < block_count; j++)
        used += blocks[j].used;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(blocks[14].used, 1);
    EXPECT_EQ(cell_of(blocks[14]), (cell{3, 19}));
    EXPECT_EQ(blocks[14].block_bitmap, 6) << "a block moved down keeps its shape's picture";
}

TEST_F(LineClearing, PassingTenLinesRaisesTheLevelOnce)
{
    lines = 9;
    fill_row(19);
    fill_row(18);
    check_for_lines();
    EXPECT_EQ(lines, 11);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(fall_speed, 280);
    EXPECT_EQ(score, 400) << "points do not depend on the level";
}

/* Each level comes from one row cleared at the tenth line; the fall period
 * shortens by 20 ms up to level 10, by 10 ms after, and a period under
 * 50 ms starts again at 70 ms. */
TEST_F(LineClearing, EveryTenLinesTheLevelRisesAndTheShapesFallFaster)
{
    const int expected_speed[21] = {300, 280, 260, 240, 220, 200, 180, 160, 140, 120, 100,
                                    90,  80,  70,  60,  50,  70,  60,  50,  70,  60};
    for (int next_level = 1; next_level <= 20; next_level++) {
        SCOPED_TRACE("level " + std::to_string(next_level));
        lines = 10 * next_level - 1;
        fill_row(19);
        check_for_lines();
        EXPECT_EQ(lines, 10 * next_level);
        EXPECT_EQ(level, next_level);
        EXPECT_EQ(fall_speed, expected_speed[next_level]);
    }
}
