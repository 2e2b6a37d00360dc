// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * highscore.cpp: the high-score table, its file, the name entry and the
 * listing.
 *
 * The file is exactly 100 bytes, five 20-byte records, read and written
 * as raw bytes in that layout, through program/files: a rewrite goes
 * through a temporary file that is flushed to disk and renamed over the
 * old one, so a failure never loses the table. A save reads the table afresh under a lock on the
 * folder that holds it, so games that share the table keep each other's
 * scores; a linked highscore.dat is followed to the file it names.
 */
#include "highscore.h"

#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/colours.h"
#include "desktop/frames.h"
#include "desktop/retrace.h"
#include "desktop/x_events.h"
#include "devices/pad.h"
#include "devices/pad_name.h"
#include "display.h"
#include "gamedata.h"
#include "global.h"
#include "input.h"
#include "program/ending.h"
#include "program/files.h"
#include "program/printable.h"

record highlist[highscore_entries];
char name[12];
int user_key;
const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                         KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                         KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

int highscore_lock_wait_ms = 3000;
void (*highscore_save_pause)() = nullptr;

namespace
{

const char highscore_file[] = "highscore.dat";

constexpr size_t name_field = sizeof highlist[0].high_name;
constexpr size_t name_max_letters = sizeof name - 1;

/* A read problem is told once per run. */
int read_problem_told;

int is_letter_key(int code)
{
    for (int k : letters)
        if (k == code)
            return 1;
    return 0;
}

/* "highscore.dat", or "highscore.dat (linked to PATH)" for a link. */
std::string describe_place(const file_place &place)
{
    if (place.target == highscore_file)
        return highscore_file;
    return std::string(highscore_file) + " (linked to " + escaped(place.target) + ")";
}

/* The listing's columns inside the menu box, which ends at x 410: a name
 * keeps a space before the scores. */
constexpr int name_column = 210;
constexpr int score_column = 345;
constexpr int column_gap = 8;
constexpr int name_column_width = score_column - column_gap - name_column; /* 11 characters */
constexpr int score_column_width = 410 + 1 - score_column;                 /* 6 */

/* `text` as the listing draws it: a byte the game's font has no glyph for
 * (one outside ' ' .. '~': a table from elsewhere, or damaged) as '?', and
 * no more whole characters than fit in `width` pixels of `font`, so that
 * nothing runs into the next column or past the menu box. The library would
 * take such bytes for UTF-8 and draw other characters, or none. */
std::string listed(const std::string &text, FONT *font, int width)
{
    std::string shown;
    for (unsigned char c : text) {
        const std::string next = shown + (c >= ' ' && c <= '~' ? static_cast<char>(c) : '?');
        if (text_length(font, next.c_str()) > width)
            break;
        shown = next;
    }
    return shown;
}

enum table_state { table_read, table_missing, table_unreadable };

/* Reads the table at `place` over highlist (the bytes it holds, up to
 * 100; a longer file is read only as far as that). On table_unreadable
 * `why` says why. */
table_state read_table_at(const file_place &place, std::string &why)
{
    std::string bytes;
    bool more = false;
    file_problem problem;
    switch (read_file(place, highscore_file_size, bytes, more, problem)) {
    case read_missing:
        return table_missing;
    case read_refused:
        why = file_problem_text(describe_place(place), problem);
        return table_unreadable;
    case read_done:
        break;
    }
    highscore_table_from_bytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return table_read;
}

/* Finds and reads the table; an unreadable one leaves five empty
 * entries. */
table_state read_table(file_place &place, std::string &why)
{
    const int e = find_file(highscore_file, place);
    table_state state;
    if (e != 0) {
        why = std::string(highscore_file) + ": " + std::strerror(e);
        state = table_unreadable;
    } else {
        state = read_table_at(place, why);
    }
    if (state == table_unreadable)
        std::memset(highlist, 0, sizeof highlist);
    return state;
}

void report_save_failure(const std::string &why)
{
    std::fprintf(stderr, "quadfall: couldn't save the high scores (%s); the old %s is kept\n",
                 why.c_str(), highscore_file);
}

/* One line for a save whose table could not be found: links in a loop,
 * a name too long, errno value `e`. */
void report_table_not_found(int e)
{
    report_save_failure(std::string(highscore_file) + ": " + std::strerror(e));
}

/* Writes the table at `place` through a temporary file in the same
 * folder, renamed over it; one line said on failure. */
int write_table_at(const file_place &place)
{
    unsigned char bytes[highscore_file_size];
    highscore_table_to_bytes(bytes);
    file_problem problem;
    if (write_file(place, std::string(reinterpret_cast<const char *>(bytes), sizeof bytes), 0644,
                   highscore_save_pause, problem) != 0) {
        report_save_failure(file_problem_text(describe_place(place), problem));
        return -1;
    }
    return 0;
}

/* Between two tries for the table's lock, while another game saves into
 * it: the frame stays on the screen (what the X server exposes is drawn
 * again, F11 still switches), and a request to end the game abandons the
 * save. */
bool wait_on_lock()
{
    if (ending_asked())
        return false;
    take_in_input();
    if (buffer)
        show_frame(buffer);
    return true;
}

/* Puts score and name into the table in memory: the first entry with a
 * lower score takes the new one, equal scores stay above it. Returns 1
 * when it went in, 0 when the table has no place for it. */
int insert_into_table()
{
    int outer_break = 0;
    for (int i = 0; i < highscore_entries && outer_break != 1; i++) {
        if (highlist[i].high_score < score) {
            for (int j = highscore_entries - 1; j > i; j--) {
                highlist[j].high_score = highlist[j - 1].high_score;
                std::memcpy(highlist[j].high_name, highlist[j - 1].high_name, name_field);
            }
            highlist[i].high_score = score;
            std::memset(highlist[i].high_name, 0, name_field);
            std::snprintf(highlist[i].high_name, name_field, "%s", name);
            outer_break = 1;
        }
    }
    return outer_break;
}

} // namespace

void highscore_table_to_bytes(unsigned char bytes[highscore_file_size])
{
    for (int n = 0; n < highscore_entries; n++) {
        unsigned char *r = bytes + n * highscore_record_size;
        std::memcpy(r, highlist[n].high_name, name_field);
        r[15] = static_cast<unsigned char>(highlist[n].pad);
        uint32_t s = static_cast<uint32_t>(highlist[n].high_score);
        for (int b = 0; b < 4; b++)
            r[16 + b] = static_cast<unsigned char>(s >> (8 * b));
    }
}

void highscore_table_from_bytes(const unsigned char *bytes, size_t count)
{
    unsigned char image[highscore_file_size];
    highscore_table_to_bytes(image);
    if (count > highscore_file_size)
        count = highscore_file_size;
    std::memcpy(image, bytes, count);

    for (int n = 0; n < highscore_entries; n++) {
        const unsigned char *r = image + n * highscore_record_size;
        std::memcpy(highlist[n].high_name, r, name_field);
        /* A name that fills its field without a terminator ends at the
         * field's last byte; nothing ever reads past the field. */
        highlist[n].high_name[name_field - 1] = '\0';
        highlist[n].pad = static_cast<char>(r[15]);
        uint32_t s = 0;
        for (int b = 0; b < 4; b++)
            s |= static_cast<uint32_t>(r[16 + b]) << (8 * b);
        highlist[n].high_score = static_cast<int32_t>(s);
    }
}

void read_highscore_table()
{
    file_place place;
    std::string why;
    if (read_table(place, why) == table_unreadable && !read_problem_told) {
        read_problem_told = 1;
        std::fprintf(stderr,
                     "quadfall: can't read the high scores (%s); the table is shown empty and "
                     "is not saved over\n",
                     why.c_str());
    }
}

int write_highscore_table()
{
    file_place place;
    const int e = find_file(highscore_file, place);
    if (e != 0) {
        report_table_not_found(e);
        return -1;
    }
    return write_table_at(place);
}

void check_highscore()
{
    read_highscore_table();
    int stop_check_flag = 0;
    for (int n = 0; n < highscore_entries && stop_check_flag != 1; n++) {
        if (score > highlist[n].high_score) {
            table_entry_flag = 1;
            stop_check_flag = 1;
        }
    }
}

void enter_into_table()
{
    /* Until the table is read again below, highlist is what the file
     * held at game over: a save that stops before then leaves it so. */
    file_place place;
    const int e = find_file(highscore_file, place);
    if (e != 0) {
        report_table_not_found(e);
        return;
    }
    int lock_fd = -1;
    switch (lock_folder(place.folder, highscore_lock_wait_ms, wait_on_lock, lock_fd)) {
    case lock_busy:
        report_save_failure("another game kept " + describe_place(place) + " locked");
        return;
    case lock_abandoned:
        /* The way out is taken at the game's next look, a moment later. */
        report_save_failure("the game was asked to end while another game kept " +
                            describe_place(place) + " locked");
        return;
    case lock_held:
    case lock_unavailable:
        break;
    }

    /* Under the lock: the table as it is now, with whatever other games
     * have saved since this game ended. */
    std::string why;
    if (read_table_at(place, why) == table_unreadable) {
        std::memset(highlist, 0, sizeof highlist);
        report_save_failure(why);
    } else {
        record on_disk[highscore_entries];
        std::memcpy(on_disk, highlist, sizeof on_disk);
        if (insert_into_table() == 1 && write_table_at(place) != 0)
            std::memcpy(highlist, on_disk, sizeof highlist);
    }
    if (lock_fd >= 0)
        close(lock_fd);
}

void highscore_entry(BITMAP *frame, DATAFILE *datafile)
{
    FONT *font_main = static_cast<FONT *>(datafile[GD_FONT_MAIN].dat);
    int name_index = 0;
    int end_name_entry = 0;
    int panel_shown = 0;
    name[0] = '\0';
    /* The pad's hold that ended the game, the stick held down, does not
     * act here. */
    pad_ignore_held();

    while (end_name_entry != 1) {
        /* One key per pass: keys typed while the last frame was drawn are
         * dropped. A pad's press leaves the game-over frame as a key does,
         * and acts on the name as the arcade machines' entries do. */
        clear_keybuf();
        const int input = wait_for_name_input(user_key);
        /* A pad plugged in or gone changes what the panel shows; until it
         * is up, the game-over frame stays. */
        if (input == name_pad_came_went && !panel_shown)
            continue;
        if (input == name_key) {
            int code = user_key >> 8;
            int key_pressed_flag = is_letter_key(code);

            /* A letter typed where the pad has chosen one takes its
             * place. */
            if (key_pressed_flag && static_cast<size_t>(name_index) < name_max_letters) {
                name[name_index++] = static_cast<char>(user_key & 0xff);
                name[name_index] = '\0';
            }
            if (code == KEY_BACKSPACE)
                delete_last_letter(name, name_index);
            if ((code == KEY_ENTER || code == KEY_ENTER_PAD) && !name_blank(name))
                end_name_entry = 1;
        } else {
            end_name_entry = pad_edit_name(input, name, sizeof name, name_index);
        }

        wait_for_retrace();
        draw_game_areas_2(160, 150, 300, 150);
        textout_ex(frame, font_main, "CONGRATULATIONS YOU GOT", 187, 160, play_text_colour, -1);
        textout_ex(frame, font_main, "A HIGH SCORE", 245, 180, play_text_colour, -1);
        textout_ex(frame, font_main, "ENTER YOUR NAME:", 225, 200, play_text_colour, -1);
        textout_centre_ex(frame, font_main, name, 320, 240, play_text_colour, -1);
        /* Only while a pad is plugged in: without one, the panel is as it
         * always was. */
        if (pad_present())
            draw_pad_name_help(frame, font_main, name, sizeof name, name_index, play_text_colour);
        show_frame(frame);
        panel_shown = 1;
    }
    enter_into_table();
}

void display_highscores(BITMAP *frame, DATAFILE *datafile)
{
    FONT *font_main = static_cast<FONT *>(datafile[GD_FONT_MAIN].dat);
    read_highscore_table();
    for (int i = 0; i < highscore_entries; i++) {
        int y = 240 + 30 * i;
        const std::string name_text(highlist[i].high_name,
                                    strnlen(highlist[i].high_name, name_field));
        textout_ex(frame, font_main, listed(name_text, font_main, name_column_width).c_str(),
                   name_column, y, item_colour, -1);
        /* Shown as unsigned: a stored -1 lists as 4294967295. */
        const std::string score_text =
            std::to_string(static_cast<uint32_t>(highlist[i].high_score));
        textout_ex(frame, font_main, listed(score_text, font_main, score_column_width).c_str(),
                   score_column, y, item_colour, -1);
    }
}
