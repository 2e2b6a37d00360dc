// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The play screen composed in the off-screen frame, pixel by pixel against
 * the pictures of the game data file: the patterned background with its
 * three tiled areas, the blocks, the preview of the next shape, the texts
 * and the grey game-over frame. Colours are palette indices.
 */
#include <gtest/gtest.h>

#include <string>

#include "display.h"
#include "game_pictures.h"
#include "game_display.h"
#include "data/colours.h"
#include "gamedata.h"
#include "playfield.h"

using namespace playfield;

namespace
{

using pictures::bitmap_of;
using pictures::font_of;

class PlayScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display());
        reset();
        static bool opened = false;
        if (!opened) {
            music_flag = 0;
            game_area_display_init();
            opened = true;
        }
    }
};

/* A copy of the frame as it stands. */
struct frame {
    std::vector<int> pixels;
    frame() : pixels(screen_width * screen_height)
    {
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++)
                pixels[y * screen_width + x] = getpixel(buffer, x, y);
    }
    int at(int x, int y) const
    {
        return pixels[y * screen_width + x];
    }
};

/* Pixels of the 15 x 15 square at (x0, y0) of the frame that differ from
 * the 15 x 15 picture `object`. */
int differs_from_picture(int x0, int y0, int object)
{
    int n = 0;
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++)
            n += getpixel(buffer, x0 + x, y0 + y) != getpixel(bitmap_of(data, object), x, y);
    return n;
}

/* Pixels of the frame that differ from `before`, outside the listed 15 x 15
 * squares. */
int changed_outside(const frame &before, const std::vector<std::pair<int, int>> &squares)
{
    int n = 0;
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool inside = false;
            for (auto [sx, sy] : squares)
                inside = inside || (x >= sx && x < sx + 15 && y >= sy && y < sy + 15);
            if (!inside && getpixel(buffer, x, y) != before.at(x, y))
                n++;
        }
    }
    return n;
}

struct area {
    const char *what;
    int x0, y0, columns, rows;
};

const area play_areas[] = {
    {"playfield", 100, 100, 14, 20},
    {"next-shape area", 400, 100, 5, 5},
    {"status area", 400, 265, 11, 6},
};

/* The picture of the background at (x, y): the area tile inside an area,
 * the 64 x 64 pattern, laid from the frame's corner, everywhere else. */
int background_pixel(int x, int y)
{
    for (const area &a : play_areas)
        if (x >= a.x0 && x < a.x0 + 15 * a.columns && y >= a.y0 && y < a.y0 + 15 * a.rows)
            return getpixel(bitmap_of(data, GD_TILE), (x - a.x0) % 15, (y - a.y0) % 15);
    return getpixel(bitmap_of(data, GD_PATTERN), x % 64, y % 64);
}

} // namespace

TEST_F(PlayScreen, BackgroundIsThePatternWithThreeTiledAreas)
{
    clear_to_color(buffer, 0);
    background_draw();
    int wrong = 0;
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++)
            if (getpixel(buffer, x, y) != background_pixel(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << getpixel(buffer, x, y)
                              << ", not " << background_pixel(x, y);
    EXPECT_EQ(wrong, 0);

    /* The tile and the pattern can be told apart at the areas' edges. */
    for (const area &a : play_areas) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(differs_from_picture(a.x0, a.y0, GD_TILE), 0) << "first tile";
        EXPECT_EQ(
            differs_from_picture(a.x0 + 15 * (a.columns - 1), a.y0 + 15 * (a.rows - 1), GD_TILE), 0)
            << "last tile";
        EXPECT_NE(differs_from_picture(a.x0 + 15 * a.columns, a.y0, GD_TILE), 0)
            << "the tiles go one column too far";
        EXPECT_NE(differs_from_picture(a.x0, a.y0 + 15 * a.rows, GD_TILE), 0)
            << "the tiles go one row too far";
    }
}

TEST_F(PlayScreen, EveryBlockInUseIsDrawnWithItsShapesPicture)
{
    const struct {
        cell at;
        int type;
    } placed[] = {{{0, 0}, 1},  {{13, 0}, 2}, {{0, 19}, 3}, {{13, 19}, 4},
                  {{6, 10}, 5}, {{7, 10}, 6}, {{6, 11}, 7}};
    for (const auto &p : placed)
        put_block(p.at, p.type);
    /* Free entries with stale coordinates in the playfield. */
    int stale_a = put_block({3, 4}, 2);
    int stale_b = put_block({9, 15}, 5);
    blocks[stale_a].used = 0;
    blocks[stale_b].used = 0;

    background_draw();
    frame before;
    blocks_draw();

    std::vector<std::pair<int, int>> squares;
    for (const auto &p : placed) {
        SCOPED_TRACE("type " + std::to_string(p.type) + " at column " + std::to_string(p.at.col) +
                     ", row " + std::to_string(p.at.row));
        EXPECT_EQ(differs_from_picture(col_x(p.at.col), row_y(p.at.row), p.type), 0);
        squares.push_back({col_x(p.at.col), row_y(p.at.row)});
    }
    EXPECT_EQ(changed_outside(before, squares), 0) << "free blocks are never drawn";
}

TEST_F(PlayScreen, TheFallingShapeIsDrawnLikeTheFixedBlocks)
{
    next_shape = 6;
    create_new_shape();
    background_draw();
    blocks_draw();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(differs_from_picture(shape_block(k).x, shape_block(k).y, GD_BLOCK_6), 0)
            << "block " << k;
}

TEST_F(PlayScreen, ThePreviewShowsTheNextShapeAboveNext)
{
    /* Where the game puts each type's preview (display.h). */
    const auto &positions = preview_positions;
    for (int type = 0; type <= 8; type++) {
        SCOPED_TRACE(type >= 1 && type <= 7 ? type_names[type]
                                            : "no shape: " + std::to_string(type));
        background_draw();
        frame before;
        next_shape = type;

        next_shape_draw();

        std::vector<std::pair<int, int>> squares;
        if (type >= 1 && type <= 7) {
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(differs_from_picture(positions[type][k][0], positions[type][k][1], type),
                          0)
                    << "block " << k;
                squares.push_back({positions[type][k][0], positions[type][k][1]});
            }
        }
        EXPECT_EQ(changed_outside(before, squares), 0);
    }
}

/* The texts of the play screen, drawn the way the design places them,
 * compared with what text_write draws. */
TEST_F(PlayScreen, TheScoreIsShownUnsigned)
{
    struct score_case {
        int32_t stored;
        const char *shown;
    };
    const score_case cases[] = {
        {0, "0"},
        {2000, "2000"},
        {2147483647, "2147483647"},
        {-1, "4294967295"},
        {-2147483647 - 1, "2147483648"},
    };
    BITMAP *expected = create_bitmap(screen_width, screen_height);
    for (const score_case &c : cases) {
        SCOPED_TRACE(c.shown);
        score = c.stored;
        lines = 12;
        level = 1;
        background_draw();
        blit(buffer, expected, 0, 0, 0, 0, screen_width, screen_height);
        textout_ex(expected, font_of(data), "NEXT", 415, 155, play_text_colour, -1);
        textout_ex(expected, font_of(data), "LINES: 12", 415, 275, play_text_colour, -1);
        textout_ex(expected, font_of(data), "LEVEL: 1", 415, 300, play_text_colour, -1);
        textout_ex(expected, font_of(data), (std::string("SCORE: ") + c.shown).c_str(), 415, 325,
                   play_text_colour, -1);

        text_write();

        int wrong = 0;
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++)
                wrong += getpixel(buffer, x, y) != getpixel(expected, x, y);
        EXPECT_EQ(wrong, 0);
    }
    destroy_bitmap(expected);
}

TEST_F(PlayScreen, TheGameOverFrameShowsEveryBlockGreyAndGameOver)
{
    fill_row(19, {3}, 4);
    put_block({2, 18}, 7);
    next_shape = 3;
    create_new_shape(); /* the shape that ended the game, in row 0 */
    draw_gray_blocks = 1;

    background_draw();
    frame before;
    blocks_draw();

    std::vector<std::pair<int, int>> squares;
    for (int j = 0; j < block_count; j++) {
        if (blocks[j].used != 1)
            continue;
        SCOPED_TRACE("block at column " + std::to_string(cell_of(blocks[j]).col) + ", row " +
                     std::to_string(cell_of(blocks[j]).row));
        EXPECT_EQ(differs_from_picture(blocks[j].x, blocks[j].y, GD_BLOCK_GREY), 0);
        squares.push_back({blocks[j].x, blocks[j].y});
    }
    EXPECT_EQ(squares.size(), 13u + 1u + 4u);

    /* "GAME OVER" at (260, 260): every pixel of the text as the
     * font draws it, and nothing else. */
    BITMAP *text = create_bitmap(screen_width, screen_height);
    clear_to_color(text, 0);
    textout_ex(text, font_of(data), "GAME OVER", 260, 260, game_over_colour, -1);
    int text_pixels = 0, missing = 0, stray = 0;
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool in_square = false;
            for (auto [sx, sy] : squares)
                in_square = in_square || (x >= sx && x < sx + 15 && y >= sy && y < sy + 15);
            if (getpixel(text, x, y) == game_over_colour) {
                text_pixels++;
                missing += getpixel(buffer, x, y) != game_over_colour;
            } else if (!in_square) {
                stray += getpixel(buffer, x, y) != before.at(x, y);
            }
        }
    }
    destroy_bitmap(text);
    EXPECT_GT(text_pixels, 50);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stray, 0);
}
