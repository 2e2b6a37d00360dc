// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * display.cpp: the screens of the game. Every picture is composed in
 * buffer and shown whole after the wait for the vertical retrace (of which
 * only what changed since the frame before travels to the display); only
 * the line flash goes straight to the screen.
 * Colours are palette indices: of the play palette on the play screen, of
 * the title palette on the title and menu screens.
 */
#include "display.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/colours.h"
#include "data/data_paths.h"
#include "data/datacheck.h"
#include "desktop/frames.h"
#include "desktop/retrace.h"
#include "desktop/screen_mode.h"
#include "desktop/x_events.h"
#include "program/ending.h"
#include "game.h"
#include "gamedata.h"
#include "global.h"
#include "highscore.h"
#include "input.h"
#include "devices/pad.h"
#include "program/settings_options.h"
#include "devices/sound.h"

BITMAP *buffer = nullptr;
BITMAP *pattern = nullptr;
DATAFILE *data = nullptr;

const int menu_array[6] = {198, 228, 258, 288, 318, 348};
const int inner_menu_array[2] = {228, 258};
std::atomic<int> menu_time{0};
int menu_pointer_count = 0;

const int preview_positions[8][4][2] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{422, 110}, {437, 110}, {422, 125}, {437, 125}},
    {{415, 110}, {430, 110}, {430, 125}, {445, 110}},
    {{408, 118}, {423, 118}, {438, 118}, {453, 118}},
    {{415, 125}, {430, 110}, {430, 125}, {445, 110}},
    {{415, 110}, {430, 110}, {430, 125}, {445, 125}},
    {{415, 110}, {430, 110}, {445, 125}, {445, 110}},
    {{415, 110}, {430, 110}, {415, 125}, {445, 110}},
};

namespace
{

/* The retrace count as the latest wait_for_frame returned. */
int frame_retrace = 0;

constexpr int fade_speed = 3;
constexpr int final_fade_speed = 5;
constexpr int menu_box_top = 180;
constexpr int menu_box_open = 400;

const char web_address_line[] = "www.quadfall.test";
/* At most 18 characters of the font fit inside the menu box from x 210. */
const char contact_line[] = "hi@quadfall.test";

const char *const menu_labels[6] = {"START", "OPTIONS", "HIGHSCORES", "CREDITS", "HELP", "EXIT"};

BITMAP *bitmap(int index)
{
    return static_cast<BITMAP *>(data[index].dat);
}

FONT *font_main()
{
    return static_cast<FONT *>(data[GD_FONT_MAIN].dat);
}

RGB *palette_of(int index)
{
    return static_cast<RGB *>(data[index].dat);
}

void show_buffer()
{
    show_frame(buffer);
}

void text(const char *s, int x, int y, int colour)
{
    textout_ex(buffer, font_main(), s, x, y, colour, -1);
}

/* A failed set-up step: one line on standard output, the library shut
 * down, the program ended. */
[[noreturn]] void fail(const char *message)
{
    std::printf("%s\n", message);
    std::fflush(stdout);
    close_desktop();
    allegro_exit();
    std::exit(EXIT_FAILURE);
}

void release_display()
{
    if (buffer) {
        destroy_bitmap(buffer);
        buffer = nullptr;
    }
    if (pattern) {
        destroy_bitmap(pattern);
        pattern = nullptr;
    }
    if (data) {
        unload_datafile(data);
        data = nullptr;
    }
}

/* A fade of the whole palette from `from` to `to` at the game's speed,
 * as the library's fade_in and fade_out make it: at each retrace the fade
 * moves on by fade_speed / 2 of its 64 steps, each step interpolated by the
 * library and set at the retrace. Between steps it looks for a request to
 * end the game, so that a signal or the close button during a fade (some
 * 0.6 s) is taken at once rather than after it. */
void fade_between(const RGB *from, const RGB *to)
{
    PALETTE step;
    const int start = retrace_count;
    int shown = -1;
    for (int c; (c = (retrace_count - start) * fade_speed / 2) < 64;) {
        if (c != shown) {
            fade_interpolate(from, to, step, c, 0, PAL_SIZE - 1);
            set_palette(step);
            shown = c;
        }
        end_if_asked();
    }
    set_palette(to);
}

/* fade_in(to, fade_speed) and fade_out(fade_speed), each a fade_between. */
void fade_in_or_end(const RGB *to)
{
    fade_between(black_palette, to);
}

void fade_out_or_end()
{
    PALETTE now;
    get_palette(now);
    fade_between(now, black_palette);
}

/* Draws the tile `tile` over a rectangle of tile origins. */
void tile_area(int tile, int start_x, int start_y, int width, int height)
{
    BITMAP *t = bitmap(tile);
    for (int x = start_x; x <= start_x + width; x += cell_size)
        for (int y = start_y; y <= start_y + height; y += cell_size)
            blit(t, buffer, 0, 0, x, y, cell_size, cell_size);
}

void draw_menu_picture(int bottom)
{
    draw_menu_backdrop();
    draw_menu_box(bottom);
    draw_web_address();
}

void play_title_music()
{
    play_midi(static_cast<MIDI *>(data[GD_MUSIC_TITLE].dat), 1);
}

/* The screens that show one picture and wait for Escape or Enter. */
void show_still_screen(void (*draw)())
{
    expand_menu_box();
    draw();
    show_buffer();
    wait_for_back_or_choose(0);
    shrink_menu_box();
}

void draw_highscore_texts()
{
    text("HIGHSCORES", 250, 190, item_colour);
    text("Name", 210, 220, column_head_colour);
    text("Score", 345, 220, column_head_colour);
    display_highscores(buffer, data);
}

void draw_credits_texts()
{
    text("CREDITS", 260, 190, item_colour);
    text("PROGRAMMING AND", 210, 230, label_colour);
    text("GRAPHICS BY", 230, 250, label_colour);
    text("TOMAS BRELLOW", 210, 270, item_colour);
    text(contact_line, 210, 340, address_colour);
}

void draw_help_texts()
{
    text("HELP", 280, 190, item_colour);
    text("MOVEMENT", 210, 230, label_colour);
    text("Arrow keys", 210, 250, item_colour);
    text("ROTATION", 210, 280, label_colour);
    text("J - Clockwise", 210, 300, item_colour);
    text("K - Anticlockwise", 210, 320, item_colour);
}

} // namespace

void display_init()
{
    if (set_screen_mode() < 0)
        fail("Error: Couldn't set video mode!");

    /* The data file and the bitmaps of the previous cycle go before new
     * ones are made, so memory does not grow from cycle to cycle. */
    release_display();

    /* The library's loader trusts the file; it only sees one that has
     * passed the check of its whole layout. */
    const std::string gamedata_file = data_path("gamedata.dat");
    if (const char *problem = gamedata_file_problem(gamedata_file.c_str()))
        fail(problem);
    data = load_datafile(gamedata_file.c_str());
    if (!data)
        fail("Error: gamedata.dat could not be loaded (out of memory?)");
    if (const char *problem = gamedata_problem(data))
        fail(problem);

    /* From the second cycle on, sound is installed and this does nothing. */
    if (setup_sound() != 0)
        fail("Error: Couldn't setup sound!");

    buffer = create_bitmap(screen_width, screen_height);
    clear(buffer);
    pattern = create_bitmap(64, 64);
    clear(pattern);
    /* Every text is drawn with a transparent background (the -1 of each
     * textout_ex call). */
    show_buffer();
}

void wait_for_frame()
{
    wait_for_retrace();
    frame_retrace = retrace_count;
    take_in_input();
}

void display_update()
{
    /* The pass began with the wait for the retrace. One that has outlasted
     * its frame (the quit prompt, the pause as a shape is fixed, the line
     * flash) waits for the next retrace again before it shows its frame,
     * so that frame comes when it always has. */
    if (retrace_count != frame_retrace)
        wait_for_retrace();
    background_draw();
    if (next_shape_flag == 1)
        next_shape_draw();
    blocks_draw();
    text_write();
    show_buffer();

    if (draw_gray_blocks == 1) {
        draw_gray_blocks = 0;
        if (table_entry_flag == 1) {
            highscore_entry(buffer, data);
            table_entry_flag = 0;
        } else {
            /* Deliberate: this wait takes back and choose, but not the
             * keypad's Enter. */
            wait_for_back_or_choose(1);
        }
    }
}

void display_shutdown()
{
    solid_mode();
    fade_out(final_fade_speed);
    release_display();
    close_desktop();
}

void game_area_display_init()
{
    blit(bitmap(GD_PATTERN), pattern, 0, 0, 0, 0, 64, 64);
    drawing_mode(DRAW_MODE_COPY_PATTERN, pattern, 0, 0);
    rectfill(buffer, 0, 0, screen_width, screen_height, play_fill_colour);
    background_draw();
    text_write();
    show_buffer();
    fade_in_or_end(palette_of(GD_PAL_PLAY));
    if (music_flag == 1)
        play_midi(static_cast<MIDI *>(data[GD_MUSIC_PLAY].dat), 1);
}

void background_draw()
{
    clear_to_color(buffer, play_clear_colour);
    drawing_mode(DRAW_MODE_COPY_PATTERN, pattern, 0, 0);
    rectfill(buffer, 0, 0, screen_width, screen_height, play_fill_colour);
    draw_game_areas(100, 100, 195, 285);
    draw_game_areas(400, 100, 60, 60);
    draw_game_areas(400, 265, 150, 75);
}

void draw_game_areas(int start_x, int start_y, int width, int height)
{
    tile_area(GD_TILE, start_x, start_y, width, height);
}

void draw_game_areas_2(int start_x, int start_y, int width, int height)
{
    tile_area(GD_BLOCK_3, start_x, start_y, width, height);
}

void next_shape_draw()
{
    if (next_shape < 1 || next_shape > 7)
        return;
    for (int k = 0; k < 4; k++)
        blit(bitmap(next_shape), buffer, 0, 0, preview_positions[next_shape][k][0],
             preview_positions[next_shape][k][1], cell_size, cell_size);
}

void blocks_draw()
{
    if (draw_gray_blocks == 1) {
        for (int j = 0; j < block_count; j++)
            if (blocks[j].used == 1)
                blit(bitmap(GD_BLOCK_GREY), buffer, 0, 0, blocks[j].x, blocks[j].y, cell_size,
                     cell_size);
        text("GAME OVER", 260, 260, game_over_colour);
    } else {
        for (int j = 0; j < block_count; j++)
            /* A picture index outside the seven block types would name
             * another object of the data file: such a block is not drawn. */
            if (blocks[j].used == 1 && blocks[j].block_bitmap >= 1 && blocks[j].block_bitmap <= 7)
                blit(bitmap(blocks[j].block_bitmap), buffer, 0, 0, blocks[j].x, blocks[j].y,
                     cell_size, cell_size);
    }
    if (lines > old_lines) {
        /* Deliberate: the lines sound is panned to the far left. */
        play_sample(static_cast<SAMPLE *>(data[GD_SND_LINES].dat), 255, 1, 1000, 0);
        old_lines = lines;
    }
}

void text_write()
{
    text("NEXT", 415, 155, play_text_colour);
    textprintf_ex(buffer, font_main(), 415, 275, play_text_colour, -1, "LINES: %d", lines);
    textprintf_ex(buffer, font_main(), 415, 300, play_text_colour, -1, "LEVEL: %d", level);
    /* The score is shown as unsigned: a stored -1 shows as 4294967295. */
    textprintf_ex(buffer, font_main(), 415, 325, play_text_colour, -1, "SCORE: %lu",
                  static_cast<unsigned long>(static_cast<uint32_t>(score)));
}

void line_flash(int *line_flash_array)
{
    for (int i = 0; i < 20; i++)
        if (line_flash_array[i] == 1)
            blit_to_screen(bitmap(GD_FLASH_STRIP), 0, 0, 100, line_array[i], 210, cell_size);
    rest(100);
}

void menu_timer()
{
    menu_time++;
}
END_OF_FUNCTION(menu_timer)

void draw_menu_backdrop()
{
    clear_to_color(buffer, background_colour);
    rectfill(buffer, 20, 20, 620, 460, panel_colour);
    draw_sprite(buffer, bitmap(GD_BACKDROP), 120, 80);
}

void draw_menu_box(int bottom)
{
    rectfill(buffer, 200, menu_box_top, 410, bottom, menu_box_colour);
}

void draw_web_address()
{
    text(web_address_line, 195, 420, address_colour);
}

void title_screen_display_init()
{
    LOCK_FUNCTION(menu_timer);
    LOCK_VARIABLE(menu_time);
    install_int(menu_timer, 10);

    solid_mode();
    set_palette(black_palette);
    start_game_flag = 0;
    game_end_flag = 0;

    draw_menu_backdrop();
    show_buffer();
    fade_in_or_end(palette_of(GD_PAL_TITLE));
    if (music_flag == 1)
        play_title_music();
    rest_or_end(600);
    expand_menu_box();
}

/* One step of the menu selection, wrapping round at both ends. */
static void step_menu(int down)
{
    if (down)
        menu_position = menu_position == 5 ? 0 : menu_position + 1;
    else
        menu_position = menu_position == 0 ? 5 : menu_position - 1;
}

void title_screen_main_menu()
{
    wait_for_frame();
    draw_menu_picture(menu_box_open);

    pad_poll();
    int up = action_held(action_menu_up);
    int down = action_held(action_menu_down);
    if (up || down) {
        /* Down wins when both are held. The repeat, by default from the
         * 11th frame of the hold, one step each time more than 10 ticks
         * have passed. */
        for (int n = held_repeat(menu_pointer_count, menu_time, menu_delay, usual_menu_delay,
                                 menu_interval);
             n > 0; n--)
            step_menu(down);
    } else {
        menu_pointer_count = 0;
    }

    draw_sprite(buffer, bitmap(GD_POINTER), 240, menu_array[menu_position]);
    title_screen_menu();
    show_buffer();

    /* Enter is a held key: still held after a screen closes, it chooses
     * again. */
    if (!action_held(action_choose))
        return;
    /* The pad's choice acts once: held on, it does not choose again, nor
     * turn the first shape. */
    pad_ignore_held();
    play_sample(static_cast<SAMPLE *>(data[GD_SND_CONFIRM].dat), 255, 175, 1000, 0);
    switch (menu_position) {
    case 0:
        if (music_flag == 1)
            stop_midi();
        start_game_flag = 1;
        fade_out_or_end();
        break;
    case 1:
        shrink_menu_box();
        options_screen();
        expand_menu_box();
        break;
    case 2:
        shrink_menu_box();
        highscore_screen();
        expand_menu_box();
        break;
    case 3:
        shrink_menu_box();
        credits_screen();
        expand_menu_box();
        break;
    case 4:
        shrink_menu_box();
        help_screen();
        expand_menu_box();
        break;
    case 5:
        if (music_flag == 1)
            stop_midi();
        start_game_flag = 1;
        game_end_flag = 1;
        exit_flag = 1;
        fade_out_or_end();
        break;
    }
}

void title_screen_menu()
{
    for (int i = 0; i < 6; i++)
        text(menu_labels[i], 260, 200 + 30 * i, item_colour);
}

void expand_menu_box()
{
    for (int bottom = menu_box_top; bottom <= 399; bottom += 10) {
        end_if_asked();
        draw_menu_picture(bottom);
        wait_for_retrace();
        show_buffer();
    }
}

void shrink_menu_box()
{
    for (int bottom = menu_box_open; bottom > menu_box_top; bottom -= 10) {
        end_if_asked();
        draw_menu_picture(bottom);
        wait_for_retrace();
        show_buffer();
    }
}

void options_screen()
{
    int inner_menu_position = 0;
    expand_menu_box();
    for (;;) {
        pad_poll();
        if (action_held(action_back) || action_held(action_choose))
            break;
        end_if_asked();
        text("OPTIONS", 265, 190, item_colour);
        if (action_held(action_menu_down))
            inner_menu_position = 1;
        else if (action_held(action_menu_up))
            inner_menu_position = 0;
        draw_sprite(buffer, bitmap(GD_POINTER), 210, inner_menu_array[inner_menu_position]);
        text("NEXT SHAPE", 230, inner_menu_array[0], label_colour);
        text("MUSIC", 230, inner_menu_array[1], label_colour);
        show_buffer();

        int toggle = action_held(action_left) || action_held(action_right);
        if (inner_menu_position == 0 && toggle) {
            next_shape_flag = next_shape_flag == 0 ? 1 : 0;
            remember_options();
            rest(200);
        }
        if (inner_menu_position == 1 && toggle) {
            if (music_flag == 0) {
                music_flag = 1;
                play_title_music();
            } else {
                music_flag = 0;
                stop_midi();
            }
            remember_options();
            rest(200);
        }

        wait_for_frame();
        draw_menu_picture(menu_box_open);
        /* The values drawn here are shown by the next pass's blit. */
        text(next_shape_flag == 1 ? "ON" : "OFF", 370, inner_menu_array[0], item_colour);
        text(music_flag == 1 ? "ON" : "OFF", 370, inner_menu_array[1], item_colour);
    }
    pad_ignore_held();
    shrink_menu_box();
}

void highscore_screen()
{
    show_still_screen(draw_highscore_texts);
}

void credits_screen()
{
    show_still_screen(draw_credits_texts);
}

void help_screen()
{
    show_still_screen(draw_help_texts);
}

void quit_y_n()
{
    draw_game_areas_2(235, 150, 150, 75);
    text("QUIT Y/N", 271, 188, play_text_colour);
    wait_for_retrace();
    show_buffer();

    /* What was typed or held before the prompt does not answer it. */
    if (wait_for_answer() == action_yes) {
        game_end_flag = 1;
        if (music_flag == 1)
            stop_midi();
        fade_out_or_end();
    }
}
