// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * shape_catalogue.h: the seven shapes as a player sees them on the screen,
 * written out independently of the game's own tables so that tests can
 * hold the game to them: where each shape enters the playfield, how each
 * of its rotation states looks, and what a quarter turn is. Cells are
 * columns 0..13 and rows 0..19 of the playfield.
 */
#ifndef SHAPE_CATALOGUE_H_INCLUDED
#define SHAPE_CATALOGUE_H_INCLUDED

#include <array>
#include <ostream>

namespace playfield
{

/* One cell of the playfield: column 0..13, row 0..19. */
struct cell {
    int col, row;
    bool operator==(const cell &o) const
    {
        return col == o.col && row == o.row;
    }
    bool operator<(const cell &o) const
    {
        return row != o.row ? row < o.row : col < o.col;
    }
};

inline std::ostream &operator<<(std::ostream &os, const cell &c)
{
    return os << "(col " << c.col << ", row " << c.row << ")";
}

using shape_cells = std::array<cell, 4>; /* blocks 0..3 */

inline int col_x(int col)
{
    return 100 + 15 * col;
}
inline int row_y(int row)
{
    return 100 + 15 * row;
}

/* The seven shapes as a player would describe them, by type. */
const char *const type_names[8] = {"",
                                   "square",
                                   "three with one under the middle",
                                   "straight four",
                                   "top pair right of the lower pair",
                                   "top pair left of the lower pair",
                                   "three with one under the right end",
                                   "three with one under the left end"};

/* How each rotation state looks: cells of blocks 0..3 as column and row
 * offsets from the pivot block (positive is right and down). The square has
 * one state, laid out from its block 0. */
struct type_states {
    int pivot;  /* the block no turn moves */
    int states; /* 1, 2 or 4 */
    int offset[4][4][2];
};

const type_states state_layouts[8] = {
    {0, 0, {}},
    {0, 1, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}},
    {0,
     4,
     {{{0, 0}, {0, 1}, {-1, 0}, {1, 0}},
      {{0, 0}, {-1, 0}, {0, -1}, {0, 1}},
      {{0, 0}, {0, -1}, {1, 0}, {-1, 0}},
      {{0, 0}, {1, 0}, {0, 1}, {0, -1}}}},
    {1, 2, {{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {0, 0}, {0, -1}, {0, -2}}}},
    {0, 2, {{{0, 0}, {1, 0}, {-1, 1}, {0, 1}}, {{0, 0}, {0, 1}, {-1, -1}, {-1, 0}}}},
    {0, 2, {{{0, 0}, {-1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {0, 1}, {1, -1}, {1, 0}}}},
    {1,
     4,
     {{{-1, 0}, {0, 0}, {1, 0}, {1, 1}},
      {{0, -1}, {0, 0}, {0, 1}, {-1, 1}},
      {{1, 0}, {0, 0}, {-1, 0}, {-1, -1}},
      {{0, 1}, {0, 0}, {0, -1}, {1, -1}}}},
    {1,
     4,
     {{{-1, 0}, {0, 0}, {1, 0}, {-1, 1}},
      {{0, -1}, {0, 0}, {0, 1}, {-1, -1}},
      {{1, 0}, {0, 0}, {-1, 0}, {1, -1}},
      {{0, 1}, {0, 0}, {0, -1}, {1, 1}}}},
};

/* Where each type enters the playfield: cells of blocks 0..3. */
const shape_cells start_cells[8] = {
    {},
    {{{6, 0}, {6, 1}, {7, 0}, {7, 1}}},
    {{{6, 0}, {6, 1}, {5, 0}, {7, 0}}},
    {{{5, 0}, {6, 0}, {7, 0}, {8, 0}}},
    {{{6, 0}, {7, 0}, {5, 1}, {6, 1}}},
    {{{6, 0}, {5, 0}, {7, 1}, {6, 1}}},
    {{{5, 0}, {6, 0}, {7, 0}, {7, 1}}},
    {{{5, 0}, {6, 0}, {7, 0}, {5, 1}}},
};

/* The cells of a type in a rotation state with its pivot at `pivot`. */
inline shape_cells layout_at(int type, int state, cell pivot)
{
    shape_cells out;
    for (int k = 0; k < 4; k++)
        out[k] = {pivot.col + state_layouts[type].offset[state][k][0],
                  pivot.row + state_layouts[type].offset[state][k][1]};
    return out;
}

/* A quarter turn of `cells` about block `pivot`, as seen on the screen. */
inline shape_cells quarter_turn(const shape_cells &cells, int pivot, bool clockwise)
{
    shape_cells out;
    for (int k = 0; k < 4; k++) {
        int dx = cells[k].col - cells[pivot].col;
        int dy = cells[k].row - cells[pivot].row;
        out[k] = clockwise ? cell{cells[pivot].col - dy, cells[pivot].row + dx}
                           : cell{cells[pivot].col + dy, cells[pivot].row - dx};
    }
    return out;
}

} // namespace playfield

#endif
