// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * autoplayer.cpp: the automatic player. It reads the playfield from the
 * screen, weighs every quarter turn of the falling shape in every column
 * it can fall from, and steers the shape with J and the arrow keys to the
 * place it likes best.
 */
#include "autoplayer.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace e2e
{

namespace
{

constexpr int columns = 14, rows = 20;

bool contains(const cell_set &a, const cell_set &b)
{
    return std::includes(a.begin(), a.end(), b.begin(), b.end());
}

int min_col(const cell_set &cells)
{
    int m = columns;
    for (const cell &c : cells)
        m = std::min(m, c.col);
    return m;
}

/* The cells moved to the top-left corner: the shape's outline. */
cell_set outline(const cell_set &cells)
{
    return shifted(cells, -min_col(cells), -min_row(cells));
}

/* The outlines of a shape's quarter turns, each once. */
std::vector<cell_set> turns_of(const cell_set &cells)
{
    std::vector<cell_set> out;
    cell_set turned = outline(cells);
    for (int quarter = 0; quarter < 4; quarter++) {
        if (std::find(out.begin(), out.end(), turned) == out.end())
            out.push_back(turned);
        cell_set next;
        for (const cell &c : turned)
            next.insert({-c.row, c.col});
        turned = outline(next);
    }
    return out;
}

bool fits(const cell_set &stack, const cell_set &cells)
{
    for (const cell &c : cells)
        if (c.col < 0 || c.col >= columns || c.row < 0 || c.row >= rows || stack.count(c))
            return false;
    return true;
}

/* Where `cells` come to rest falling straight down. */
cell_set landing(const cell_set &stack, cell_set cells)
{
    while (fits(stack, shifted(cells, 0, 1)))
        cells = shifted(cells, 0, 1);
    return cells;
}

/* The stack without its complete rows, the rows above moved down. */
cell_set cleared(const cell_set &stack, int *lines)
{
    std::vector<int> full;
    for (int r = 0; r < rows; r++) {
        int n = 0;
        for (int c = 0; c < columns; c++)
            n += stack.count({c, r});
        if (n == columns)
            full.push_back(r);
    }
    *lines = static_cast<int>(full.size());
    cell_set out;
    for (const cell &c : stack) {
        if (std::count(full.begin(), full.end(), c.row))
            continue;
        const int below = static_cast<int>(
            std::count_if(full.begin(), full.end(), [&](int r) { return r > c.row; }));
        out.insert({c.col, c.row + below});
    }
    return out;
}

/* How good a stack is to play on: complete rows count most, for or
 * against as `row_worth` says; then few holes, a low and even surface. */
double worth(const cell_set &stack, int lines, double row_worth)
{
    int height_sum = 0, holes = 0, bumps = 0, last_height = -1;
    for (int c = 0; c < columns; c++) {
        int top = rows;
        for (int r = 0; r < rows; r++)
            if (stack.count({c, r})) {
                top = r;
                break;
            }
        for (int r = top + 1; r < rows; r++)
            holes += !stack.count({c, r});
        const int height = rows - top;
        height_sum += height;
        if (last_height >= 0)
            bumps += std::abs(height - last_height);
        last_height = height;
    }
    return row_worth * lines - 0.51 * height_sum - 3.0 * holes - 0.18 * bumps;
}

/* The worth of the stack that `cells` leave when they fall straight down
 * from where they are. */
double worth_of_drop(const cell_set &stack, const cell_set &cells, double row_worth)
{
    cell_set with_rest = stack;
    const cell_set rest = landing(stack, cells);
    with_rest.insert(rest.begin(), rest.end());
    int lines = 0;
    const cell_set after = cleared(with_rest, &lines);
    return worth(after, lines, row_worth);
}

/* The quarter turn of the shape that can go to the best place, dropped
 * from the top of the playfield. */
cell_set best_turn(const cell_set &stack, const cell_set &shape, double row_worth)
{
    cell_set best;
    double best_worth = -1e9;
    for (const cell_set &turn : turns_of(shape))
        for (int col = 0; col < columns; col++) {
            const cell_set start = shifted(turn, col, 0);
            if (!fits(stack, start))
                continue;
            const double w = worth_of_drop(stack, start, row_worth);
            if (w > best_worth) {
                best_worth = w;
                best = turn;
            }
        }
    return best;
}

/* The best column for the leftmost block of the shape as it is now, among
 * those it can slide to at its height and a row below, where it may have
 * fallen meanwhile. */
int best_column(const cell_set &stack, const cell_set &shape, double row_worth)
{
    const int from = min_col(shape);
    int best = from;
    double best_worth = worth_of_drop(stack, shape, row_worth);
    for (int step : {-1, 1})
        for (int col = from + step; col >= 0 && col < columns; col += step) {
            const cell_set there = shifted(shape, col - from, 0);
            if (!fits(stack, there) || !fits(stack, shifted(there, 0, 1)))
                break;
            const double w = worth_of_drop(stack, there, row_worth);
            if (w > best_worth) {
                best_worth = w;
                best = col;
            }
        }
    return best;
}

/* Turns the falling shape with J until it shows `turn`. A turn the game
 * refuses, at the top edge or beside a block, is tried again a row lower.
 * Between two presses the key stays up long enough for the game to see it
 * up: it turns once per press, and a press it has not seen end is one. */
bool turn_to(const cell_set &stack, cell_set *shape, const cell_set &turn)
{
    for (int attempt = 0; attempt < 8 && outline(*shape) != turn; attempt++) {
        const cell_set before = outline(*shape);
        const int row = min_row(*shape);
        tap(XK_j, 100);
        const bool turned = wait_until(
            [&] { return falling_shape(stack, shape) && outline(*shape) != before; }, 1000);
        sleep_ms(60);
        if (!turned)
            wait_until([&] { return falling_shape(stack, shape) && min_row(*shape) > row; }, 3000);
    }
    return outline(*shape) == turn;
}

/* Moves the falling shape a column at a time until its leftmost block is
 * in column `col`, the key up for a few frames between two taps so that
 * each is a new press; gives up when five taps in a row have not moved it. */
bool move_to(const cell_set &stack, cell_set *shape, int col)
{
    for (int misses = 0; misses < 5 && min_col(*shape) != col;) {
        const int from = min_col(*shape);
        tap(from < col ? XK_Right : XK_Left, 60);
        if (!wait_until([&] { return falling_shape(stack, shape) && min_col(*shape) != from; },
                        1000))
            misses++;
        sleep_ms(50);
    }
    return min_col(*shape) == col;
}

/* Lets the falling shape drop to where it comes to rest: with Down held
 * over all but the last two rows, so that the key is up again before the
 * shape is fixed (a held Down would drop the next shape at once too), then
 * at the game's own pace. True once the screen shows the shape at rest or,
 * if that frame went by unseen, the stack it leaves; `after` is that
 * stack, its complete rows gone, and `lines` their number. */
bool drop(const cell_set &stack, const cell_set &shape, cell_set *after, int *lines)
{
    const cell_set rest = landing(stack, shape);
    cell_set with_rest = stack;
    with_rest.insert(rest.begin(), rest.end());
    *after = cleared(with_rest, lines);
    if (min_row(rest) - min_row(shape) > 2) {
        key_down(XK_Down);
        wait_until(
            [&] {
                cell_set now;
                return !falling_shape(stack, &now) || min_row(now) >= min_row(rest) - 2;
            },
            5000);
        key_up(XK_Down);
    }
    return wait_until(
        [&] {
            cell_set now;
            if (falling_shape(stack, &now) && now == rest)
                return true;
            now = occupied_cells_now();
            if (!contains(now, *after))
                return false;
            const size_t extra = without(now, *after).size();
            return extra == 0 || extra == 4;
        },
        15000);
}

/* A shape just come in: four cells in the top two rows, over a stack
 * that stays below them. */
bool new_shape(cell_set *stack, cell_set *shape)
{
    const cell_set now = occupied_cells_now();
    cell_set top;
    for (const cell &c : now)
        if (c.row <= 1)
            top.insert(c);
    if (top.size() != 4)
        return false;
    *shape = top;
    *stack = without(now, top);
    return true;
}

} // namespace

int min_row(const cell_set &cells)
{
    int m = rows;
    for (const cell &c : cells)
        m = std::min(m, c.row);
    return m;
}

bool falling_shape(const cell_set &stack, cell_set *shape)
{
    const cell_set now = occupied_cells_now();
    if (!contains(now, stack))
        return false;
    *shape = without(now, stack);
    return shape->size() == 4;
}

::testing::AssertionResult place_next_shape(steered_game &s, bool let_it_fall)
{
    cell_set shape;
    if (wait_until([&] { return falling_shape(s.stack, &shape); }, 3000)) {
        s.lines += s.pending_lines;
    } else {
        key_up(XK_Down);
        if (!wait_until([&] { return new_shape(&s.stack, &shape); }, 20000))
            return ::testing::AssertionFailure() << "no new shape over the stack";
    }
    s.pending_lines = 0;
    if (!turn_to(s.stack, &shape, best_turn(s.stack, shape, s.row_worth)) &&
        !falling_shape(s.stack, &shape))
        return ::testing::AssertionSuccess();
    if (!move_to(s.stack, &shape, best_column(s.stack, shape, s.row_worth)) &&
        !falling_shape(s.stack, &shape))
        return ::testing::AssertionSuccess();
    if (!let_it_fall)
        return ::testing::AssertionSuccess();
    cell_set after;
    if (drop(s.stack, shape, &after, &s.pending_lines))
        s.stack = after;
    else
        s.pending_lines = 0;
    return ::testing::AssertionSuccess();
}

} // namespace e2e
