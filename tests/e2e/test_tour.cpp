/*
 * A tour of the game as a player makes it: every menu screen, then a game
 * in which the shapes are steered with the keys until rows are complete
 * and clear, the quit prompt, a name entry for a score that makes the
 * table, and a game that ends without one.
 *
 * Each screen is kept as a screenshot in the build tree's screenshots
 * folder. With QUADFALL_DOCS_SCREENSHOTS=1 in the environment the tour
 * also writes the pictures that README.md shows into docs/screenshots:
 *
 *   QUADFALL_DOCS_SCREENSHOTS=1 ctest --test-dir build -R Tour --output-on-failure
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "../../src/colours.h"
#include "../support/highscore_file.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* ---- screenshots ---- */

void keep(const std::string &name, const screen_image &img)
{
    EXPECT_TRUE(keep_screenshot("tour_", name, img)) << name;
}

/* ---- the menu screens ---- */

screen_image menu_box()
{
    return grab_picture(200, 180, 211, 221);
}

/* Some text of colour `index` of the title palette in the rectangle. */
bool title_text(const screen_image &img, int x0, int y0, int x1, int y1, int index)
{
    return title_pixels(img, x0, y0, x1, y1, index) > 10;
}

struct menu_screen {
    const char *name;
    int entry;
    /* The screen's texts are drawn: its opening animation is over. */
    bool (*drawn)(const screen_image &img);
};

const menu_screen menu_screens[] = {
    {"options", 1,
     [](const screen_image &img) {
         /* Labels, and the values from the screen's second frame on. */
         return options_shown(img) && title_text(img, 370, 228, 409, 245, item_colour) &&
                title_text(img, 370, 258, 409, 275, item_colour);
     }},
    {"highscores", 2,
     [](const screen_image &img) {
         return title_text(img, 210, 220, 400, 237, column_head_colour) &&
                title_text(img, 210, 360, 400, 377, item_colour);
     }},
    {"credits", 3,
     [](const screen_image &img) {
         return title_text(img, 210, 230, 400, 247, label_colour) &&
                title_text(img, 210, 340, 409, 357, address_colour);
     }},
    {"help", 4,
     [](const screen_image &img) {
         return title_text(img, 210, 280, 400, 297, label_colour) &&
                title_text(img, 210, 320, 409, 337, item_colour);
     }},
};

/* ---- the playfield ---- */

constexpr int columns = 14, rows = 20;

using cell = std::pair<int, int>; /* column, row */
using cell_set = std::set<cell>;

/* The cells that show a block: their middle pixel is not the area tile's. */
cell_set playfield_now()
{
    static const rgb empty = [] {
        BITMAP *tile = static_cast<BITMAP *>(built_gamedata()[GD_TILE].dat);
        return palette_colour(GD_PAL_PLAY, getpixel(tile, 7, 7));
    }();
    screen_image img = grab_picture(100, 100, 15 * columns, 15 * rows);
    cell_set out;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            if (!near(img.at(100 + 15 * c + 7, 100 + 15 * r + 7), empty))
                out.insert({c, r});
    return out;
}

cell_set without(const cell_set &a, const cell_set &b)
{
    cell_set out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

bool contains(const cell_set &a, const cell_set &b)
{
    return std::includes(a.begin(), a.end(), b.begin(), b.end());
}

cell_set shifted(const cell_set &cells, int dc, int dr)
{
    cell_set out;
    for (const cell &c : cells)
        out.insert({c.first + dc, c.second + dr});
    return out;
}

int min_col(const cell_set &cells)
{
    int m = columns;
    for (const cell &c : cells)
        m = std::min(m, c.first);
    return m;
}

int min_row(const cell_set &cells)
{
    int m = rows;
    for (const cell &c : cells)
        m = std::min(m, c.second);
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
            next.insert({-c.second, c.first});
        turned = outline(next);
    }
    return out;
}

bool fits(const cell_set &stack, const cell_set &cells)
{
    for (const cell &c : cells)
        if (c.first < 0 || c.first >= columns || c.second < 0 || c.second >= rows || stack.count(c))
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
        if (std::count(full.begin(), full.end(), c.second))
            continue;
        const int below = static_cast<int>(
            std::count_if(full.begin(), full.end(), [&](int r) { return r > c.second; }));
        out.insert({c.first, c.second + below});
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

/* The falling shape: the four cells that show a block but are not in the
 * stack, once the screen shows the whole stack. */
bool falling_shape(const cell_set &stack, cell_set *shape)
{
    const cell_set now = playfield_now();
    if (!contains(now, stack))
        return false;
    *shape = without(now, stack);
    return shape->size() == 4;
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
            now = playfield_now();
            if (!contains(now, *after))
                return false;
            const size_t extra = without(now, *after).size();
            return extra == 0 || extra == 4;
        },
        15000);
}

/* The game as the test steers it: the stack it expects, the rows it has
 * seen clear, those its last shape should clear, and whether it goes for
 * complete rows or keeps away from them. */
struct steered_game {
    cell_set stack;
    int lines = 0;
    int pending_lines = 0;
    double row_worth = 8.0;
};

/* A shape just come in: four cells in the top two rows, over a stack
 * that stays below them. */
bool new_shape(cell_set *stack, cell_set *shape)
{
    const cell_set now = playfield_now();
    cell_set top;
    for (const cell &c : now)
        if (c.second <= 1)
            top.insert(c);
    if (top.size() != 4)
        return false;
    *shape = top;
    *stack = without(now, top);
    return true;
}

/* Waits for the next shape and steers it to its best place, as far as the
 * game lets it. The rows the last shape should have cleared count once the
 * next shape shows over the stack they leave. If the screen went another
 * way (a turn or a move refused, a shape dropped on while the test was
 * held up on a busy machine), the test starts again from the stack the
 * screen shows under the next new shape. */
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

/* ---- the play screen's panels ---- */

BITMAP *data_bitmap(int index)
{
    return static_cast<BITMAP *>(built_gamedata()[index].dat);
}

/* The panel of the name entry, drawn once the first key is read. */
bool name_panel_shown()
{
    return differences(grab_picture(160, 150, 15, 15), 160, 150, data_bitmap(GD_BLOCK_3),
                       GD_PAL_PLAY) == 0;
}

/* A game whose high-score table ends with a score of 50, beaten by one
 * cleared row. */
game::options with_table_to_beat()
{
    game::options o;
    o.highscore = files::table_file(
        {{"MIRA", 2400}, {"JONAS", 1500}, {"ELLA", 800}, {"TEO", 300}, {"SAM", 50}});
    o.has_highscore = true;
    return o;
}

/* The name entry's panel shows `name` on its name line, centred on x 320,
 * and nothing else there. */
bool name_shown(const std::string &name)
{
    const screen_image img = grab_picture(160, 150, 315, 165);
    if (differences(img, 160, 150, data_bitmap(GD_BLOCK_3), GD_PAL_PLAY) != 0)
        return false;
    FONT *font = static_cast<FONT *>(built_gamedata()[GD_FONT_MAIN].dat);
    BITMAP *line = create_bitmap_ex(8, 640, text_height(font));
    clear_to_color(line, 0);
    textout_centre_ex(line, font, name.c_str(), 320, 0, play_text_colour, -1);
    const rgb ink = palette_colour(GD_PAL_PLAY, play_text_colour);
    int wrong = 0;
    for (int y = 0; y < line->h; y++)
        for (int x = 161; x < 474; x++)
            wrong += (getpixel(line, x, y) == play_text_colour) != near(img.at(x, 240 + y), ink);
    destroy_bitmap(line);
    return wrong == 0;
}

/* Types a name in capitals, a letter at a time, each until the panel
 * shows it: the entry reads one key a frame and drops keys typed while it
 * draws. */
bool type_name(const std::string &capitals)
{
    bool typed = true;
    key_down(XK_Shift_L);
    for (size_t n = 1; n <= capitals.size() && typed; n++) {
        const std::string shown = capitals.substr(0, n);
        typed = tap_until(XK_a + (capitals[n - 1] - 'A'), [&] { return name_shown(shown); });
    }
    key_up(XK_Shift_L);
    return typed;
}

} // namespace

TEST(Tour, MenuScreens)
{
    game g(with_table_to_beat());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 5000));
    keep("title", grab_screen());

    for (const menu_screen &m : menu_screens) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(choose_menu_entry(m.entry));
        ASSERT_TRUE(wait_until([&] { return m.drawn(menu_box()); }, 10000)) << "not drawn";
        keep(m.name, grab_screen());
        ASSERT_TRUE(tap_until(XK_Escape, [&] { return !m.drawn(menu_box()); }));
        ASSERT_TRUE(wait_until([&] { return main_menu_at(m.entry); }, 10000)) << "no way back";
    }
}

TEST(Tour, AGameWithClearedRowsTheQuitPromptANameEntryAndAGameOver)
{
    game g(with_table_to_beat());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(choose_menu_entry(0));
    ASSERT_TRUE(wait_for_play_screen()) << "no play screen after START";

    /* Rows filled with steered shapes clear, and the line count shown
     * beside the playfield changes with them. */
    const screen_image lines_before = grab_picture(415, 275, 150, 17);
    steered_game s;
    for (int shapes = 0; shapes < 80 && s.lines < 2; shapes++)
        ASSERT_TRUE(place_next_shape(s, true)) << "shape " << shapes << ", " << s.lines << " rows";
    ASSERT_GE(s.lines, 2) << "no two rows cleared with 80 shapes";
    EXPECT_TRUE(grab_picture(415, 275, 150, 17).pixels != lines_before.pixels)
        << "the line count did not change";

    /* In play: the next shape turned and moved over its place, falling. */
    bool falling = false;
    for (int shapes = 0; shapes < 3 && !falling; shapes++) {
        ASSERT_TRUE(place_next_shape(s, false));
        falling = wait_until(
            [&] {
                cell_set shape;
                return falling_shape(s.stack, &shape) && min_row(shape) >= 5;
            },
            10000);
    }
    ASSERT_TRUE(falling) << "no shape seen falling over the stack";
    keep("play", grab_screen());

    /* Escape asks; N goes on with the game. */
    ASSERT_TRUE(tap_until(XK_Escape, quit_prompt_up));
    keep("quit_prompt", grab_screen());
    ASSERT_TRUE(tap_until(XK_n, [] { return !quit_prompt_up(); }));

    /* The rows cleared make the table: the name entry. */
    ASSERT_TRUE(hold_down_until_over()) << "the game did not end";
    ASSERT_TRUE(type_name("ROBIN")) << "the name entry did not take the name";
    keep("name_entry", grab_screen());
    tap(XK_Return);
    ASSERT_TRUE(wait_for_title_menu()) << "no title screen after the name entry";

    /* A game that keeps away from complete rows does not make the table,
     * which now ends at 200 points or more, and ends on the grey game-over
     * frame, which waits. */
    ASSERT_TRUE(choose_menu_entry(0));
    ASSERT_TRUE(wait_for_play_screen()) << "no play screen after START";
    steered_game low;
    low.row_worth = -8.0;
    for (int shapes = 0; shapes < 8; shapes++)
        ASSERT_TRUE(place_next_shape(low, true)) << "shape " << shapes;
    ASSERT_TRUE(hold_down_until_over()) << "the game did not end";
    sleep_ms(500);
    EXPECT_TRUE(is_game_over_frame(grab_screen()));
    EXPECT_FALSE(name_panel_shown());
    keep("game_over", grab_screen());
    tap(XK_Return);
    EXPECT_TRUE(wait_for_title_menu()) << "no title screen after the game-over frame";
}
