// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The title menu composed in the off-screen frame: the backdrop with its
 * panel, the black menu box at every height, the six labels, the pointer
 * moved by Up and Down with wrap-around and auto-repeat, and the tiled box
 * of the quit prompt. Keys are set in the library's key-state array as its
 * keyboard handler sets them while a key is held; the menu timer does not
 * run, so each case sets the timer count it needs. Colours are palette
 * indices of the title palette, and of the play palette for the prompt.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <string>
#include <vector>

#include "display.h"
#include "game_pictures.h"
#include "game_display.h"
#include "gamedata.h"
#include "global.h"

namespace
{

constexpr int border = 16, panel = 15, box = 0, item = 17, address = 13;

using pictures::bitmap_of;
using pictures::draw_menu_picture;
using pictures::font_of;
using pictures::frame_picture;

const int menu_keys[] = {KEY_UP, KEY_DOWN, KEY_8_PAD, KEY_2_PAD, KEY_ENTER, KEY_ENTER_PAD, KEY_ESC};

void release_menu_keys()
{
    for (int k : menu_keys)
        key[k] = 0;
}

class TitleMenu : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display()) << "no X display for the game";
        remove_int(menu_timer);
        release_menu_keys();
        menu_position = 0;
        menu_pointer_count = 0;
        menu_time = 0;
        music_flag = 0;
        start_game_flag = game_end_flag = exit_flag = 0;
        solid_mode();
    }
    void TearDown() override
    {
        release_menu_keys();
        menu_delay = 10;
        menu_interval = 11;
    }
};

/* Pixels where the frame differs from `expected`, outside the rows
 * [skip_y0, skip_y1]; the first of them in `first`. */
int differing(BITMAP *expected, int skip_y0, int skip_y1, std::string &first)
{
    int n = 0;
    for (int y = 0; y < screen_height; y++) {
        if (y >= skip_y0 && y <= skip_y1)
            continue;
        for (int x = 0; x < screen_width; x++) {
            if (getpixel(buffer, x, y) != getpixel(expected, x, y) && n++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(getpixel(buffer, x, y)) + ", not " +
                        std::to_string(getpixel(expected, x, y));
        }
    }
    return n;
}

/* The web-address line, whose words are ours to choose: one line of text
 * in colour 13 on the panel, starting at x 195, y 420. */
void expect_address_line()
{
    const int h = text_height(font_of(data));
    int coloured = 0, other = 0, left = screen_width, right = -1;
    for (int y = 420; y < 420 + h; y++)
        for (int x = 0; x < screen_width; x++) {
            int c = getpixel(buffer, x, y);
            if (c == address) {
                coloured++;
                left = std::min(left, x);
                right = std::max(right, x);
            } else if (c != panel && c != border) {
                other++;
            }
        }
    EXPECT_GT(coloured, 20) << "no web-address line";
    EXPECT_EQ(other, 0) << "other colours in the web-address line";
    EXPECT_GE(left, 195);
    EXPECT_LT(left, 195 + text_length(font_of(data), "w")) << "the line does not start at x 195";
    EXPECT_LE(right, 620) << "the line runs off the panel";
}

/* The entry whose place in the frame shows the pointer, or -1 for none or
 * several. */
int pointer_entry()
{
    return pictures::pointer_entry(data,
                                   [](int x, int y, int c) { return getpixel(buffer, x, y) == c; });
}

} // namespace

TEST_F(TitleMenu, AFrameShowsTheBackdropTheOpenBoxTheSixEntriesAndThePointer)
{
    const char *labels[6] = {"START", "OPTIONS", "HIGHSCORES", "CREDITS", "HELP", "EXIT"};
    for (int position = 0; position < 6; position++) {
        SCOPED_TRACE(labels[position]);
        menu_position = position;
        title_screen_main_menu();

        frame_picture expected;
        draw_menu_picture(expected.bmp, data, 400);
        for (int n = 0; n < 6; n++)
            textout_ex(expected.bmp, font_of(data), labels[n], 260, 200 + 30 * n, item, -1);
        draw_sprite(expected.bmp, bitmap_of(data, GD_POINTER), 240,
                    pictures::menu_pointer_y(position));

        std::string first;
        const int h = text_height(font_of(data));
        EXPECT_EQ(differing(expected.bmp, 420, 420 + h - 1, first), 0) << "first at " << first;
        expect_address_line();
        EXPECT_EQ(pointer_entry(), position);
    }
}

TEST_F(TitleMenu, UpAndDownMoveThePointerRoundTheSixEntries)
{
    struct step {
        const char *what;
        int from;
        std::vector<int> keys;
        int to;
    };
    const step steps[] = {
        {"Down on START selects OPTIONS", 0, {KEY_DOWN}, 1},
        {"Down on HELP selects EXIT", 4, {KEY_DOWN}, 5},
        {"Down on EXIT selects START", 5, {KEY_DOWN}, 0},
        {"Up on OPTIONS selects START", 1, {KEY_UP}, 0},
        {"Up on START selects EXIT", 0, {KEY_UP}, 5},
        {"Up and Down together move down", 2, {KEY_UP, KEY_DOWN}, 3},
        {"the keypad's Down moves down", 3, {KEY_2_PAD}, 4},
        {"the keypad's Up moves up", 3, {KEY_8_PAD}, 2},
        {"no key leaves the pointer where it is", 3, {}, 3},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        release_menu_keys();
        menu_position = s.from;
        menu_pointer_count = 0;
        for (int k : s.keys)
            key[k] = 1;
        title_screen_main_menu();
        EXPECT_EQ(menu_position, s.to);
        EXPECT_EQ(pointer_entry(), s.to);
    }
}

/* A hold moves the pointer on its first frame; then nothing until its 11th
 * frame, from which it moves whenever more than 10 ticks of the 10 ms menu
 * timer have passed since the last repeated move. */
TEST_F(TitleMenu, HoldingDownMovesOnceAtOnceThenRepeatsFromTheEleventhFrame)
{
    struct frame_case {
        const char *what;
        int held;     /* Down held in this frame */
        int ticks;    /* menu_time before the frame */
        int position; /* after the frame */
        int count;    /* menu_pointer_count after the frame */
        int ticks_after;
    };
    std::vector<frame_case> frames = {
        {"first frame of the hold moves at once", 1, 50, 1, 1, 50},
    };
    for (int f = 2; f <= 10; f++)
        frames.push_back(
            {"frames 2 to 10 wait, however long ago the last repeat", 1, 50, 1, f, 50});
    frames.insert(frames.end(),
                  {
                      {"the 11th frame repeats and restarts the timer count", 1, 50, 2, 11, 0},
                      {"10 ticks later: not yet", 1, 10, 2, 12, 10},
                      {"11 ticks later: the next repeat", 1, 11, 3, 13, 0},
                      {"a frame with Down let go moves nothing and ends the hold", 0, 30, 3, 0, 30},
                      {"a new hold moves at once again", 1, 30, 4, 1, 30},
                  });

    menu_position = 0;
    for (const frame_case &f : frames) {
        SCOPED_TRACE(f.what);
        key[KEY_DOWN] = static_cast<char>(f.held);
        menu_time = f.ticks;
        title_screen_main_menu();
        EXPECT_EQ(menu_position, f.position);
        EXPECT_EQ(menu_pointer_count, f.count);
        EXPECT_EQ(menu_time.load(), f.ticks_after);
    }
}

/* The settings file's repeat: here from the third frame of the hold, each
 * time 40 ticks have passed. */
TEST_F(TitleMenu, TheRepeatFollowsItsSettings)
{
    menu_delay = 2;
    menu_interval = 40;
    const struct {
        const char *what;
        int ticks;
        int position;
    } frames[] = {
        {"first frame of the hold moves at once", 50, 1},
        {"frame 2 waits", 50, 1},
        {"frame 3, 39 ticks: not yet", 39, 1},
        {"frame 4, 40 ticks: a repeat", 40, 2},
        {"frame 5, 39 ticks since: not yet", 39, 2},
        {"frame 6, 40 ticks since: a repeat", 40, 3},
    };
    menu_position = 0;
    key[KEY_DOWN] = 1;
    for (const auto &f : frames) {
        SCOPED_TRACE(f.what);
        menu_time = f.ticks;
        title_screen_main_menu();
        EXPECT_EQ(menu_position, f.position);
    }

    /* A long hold goes back to the delay, and repeats on. */
    menu_pointer_count = 2 + 190;
    menu_time = 0;
    title_screen_main_menu();
    EXPECT_EQ(menu_pointer_count, 2);
    menu_time = 40;
    title_screen_main_menu();
    EXPECT_EQ(menu_position, 4);
}

TEST_F(TitleMenu, AVeryLongHoldKeepsRepeating)
{
    /* The count of a hold goes back to 10 once it passes 200, and the
     * repeat goes on. */
    key[KEY_DOWN] = 1;
    menu_position = 2;
    menu_pointer_count = 200;
    menu_time = 0;
    title_screen_main_menu();
    EXPECT_EQ(menu_pointer_count, 10);
    EXPECT_EQ(menu_position, 2);

    menu_time = 11;
    title_screen_main_menu();
    EXPECT_EQ(menu_pointer_count, 11);
    EXPECT_EQ(menu_position, 3);
}

TEST_F(TitleMenu, TheMenuBoxCoversItsRectangleDownToItsBottomAndNothingElse)
{
    for (int bottom : {180, 190, 300, 390, 400}) {
        SCOPED_TRACE("bottom " + std::to_string(bottom));
        clear_to_color(buffer, 5);
        draw_menu_box(bottom);
        frame_picture expected;
        clear_to_color(expected.bmp, 5);
        rectfill(expected.bmp, 200, 180, 410, bottom, box);
        std::string first;
        EXPECT_EQ(differing(expected.bmp, -1, -1, first), 0) << "first at " << first;
    }
}

TEST_F(TitleMenu, TheBoxAnimationsEndOneStepShortOfOpenAndOfShut)
{
    struct animation {
        const char *what;
        void (*run)();
        int last_bottom;
    };
    const animation animations[] = {
        {"opening ends with the box down to y 390", expand_menu_box, 390},
        {"closing ends with the box down to y 190", shrink_menu_box, 190},
    };
    for (const animation &a : animations) {
        SCOPED_TRACE(a.what);
        a.run();
        frame_picture expected;
        draw_menu_picture(expected.bmp, data, a.last_bottom);
        std::string first;
        const int h = text_height(font_of(data));
        EXPECT_EQ(differing(expected.bmp, 420, 420 + h - 1, first), 0) << "first at " << first;
        expect_address_line();
    }
}

TEST_F(TitleMenu, TheQuitPromptsBoxIsElevenBySixPanelBlocks)
{
    /* draw_game_areas_2(235, 150, 150, 75): the type-3 block at x 235 to
     * 385 and y 150 to 225, covering x 235..399, y 150..239. */
    clear_to_color(buffer, 5);
    draw_game_areas_2(235, 150, 150, 75);
    frame_picture expected;
    clear_to_color(expected.bmp, 5);
    for (int col = 0; col < 11; col++)
        for (int row = 0; row < 6; row++)
            blit(bitmap_of(data, GD_BLOCK_3), expected.bmp, 0, 0, 235 + 15 * col, 150 + 15 * row,
                 15, 15);
    std::string first;
    EXPECT_EQ(differing(expected.bmp, -1, -1, first), 0) << "first at " << first;
}
