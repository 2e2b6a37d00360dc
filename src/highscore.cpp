/*
 * highscore.cpp: the high-score table, its file, the name entry and the
 * listing.
 *
 * The file is exactly 100 bytes, five 20-byte records, read and written
 * byte by byte in that layout. A rewrite goes through a temporary file that
 * is flushed to disk and renamed over the old one, so a failure never
 * loses the table.
 */
#include "highscore.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "colours.h"
#include "desktop.h"
#include "display.h"
#include "gamedata.h"
#include "global.h"
#include "input.h"

record highlist[highscore_entries];
char name[12];
int user_key;
const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                         KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                         KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

namespace {

const char highscore_file[] = "highscore.dat";
const char highscore_temp_pattern[] = "highscore.dat.XXXXXX";

constexpr size_t name_field = sizeof highlist[0].high_name;
constexpr size_t name_max_letters = sizeof name - 1;

/* The stream of the high-score file, open only within one operation. */
FILE *fpt;

int is_letter_key(int code)
{
    for (int k : letters)
        if (k == code)
            return 1;
    return 0;
}

void report_write_failure(const char *what)
{
    std::fprintf(stderr, "quadfall: couldn't save the high scores (%s: %s); the old %s is kept\n",
                 what, std::strerror(errno), highscore_file);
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
    fpt = std::fopen(highscore_file, "rb");
    if (!fpt)
        return;
    unsigned char bytes[highscore_file_size];
    size_t count = 0;
    int c;
    while (count < highscore_file_size && (c = std::fgetc(fpt)) != EOF)
        bytes[count++] = static_cast<unsigned char>(c);
    std::fclose(fpt);
    fpt = nullptr;
    highscore_table_from_bytes(bytes, count);
}

int write_highscore_table()
{
    unsigned char bytes[highscore_file_size];
    highscore_table_to_bytes(bytes);

    /* The rename below would replace even a file that the player may not
     * write to (a read-only file in a writable directory); such a file is
     * left alone, as it is when opening it for writing fails. A replaced
     * file keeps the old one's permissions. */
    mode_t mode = 0644;
    int old_fd = open(highscore_file, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (old_fd >= 0) {
        struct stat old_stat;
        if (fstat(old_fd, &old_stat) == 0)
            mode = old_stat.st_mode & 0777;
        close(old_fd);
    } else if (errno != ENOENT) {
        report_write_failure("opening the old file for writing");
        return -1;
    }

    char temp_name[sizeof highscore_temp_pattern];
    std::memcpy(temp_name, highscore_temp_pattern, sizeof temp_name);
    int fd = mkstemp(temp_name);
    if (fd < 0) {
        report_write_failure("creating a temporary file");
        return -1;
    }
    fchmod(fd, mode);

    fpt = fdopen(fd, "wb");
    if (!fpt) {
        report_write_failure("opening the temporary file");
        close(fd);
        unlink(temp_name);
        return -1;
    }
    int failed = 0;
    for (size_t i = 0; i < highscore_file_size && !failed; i++)
        if (std::fputc(bytes[i], fpt) == EOF)
            failed = 1;
    if (!failed && std::fflush(fpt) != 0)
        failed = 1;
    if (!failed && fsync(fileno(fpt)) != 0)
        failed = 1;
    if (failed) {
        report_write_failure("writing");
        std::fclose(fpt);
        fpt = nullptr;
        unlink(temp_name);
        return -1;
    }
    if (std::fclose(fpt) != 0) {
        fpt = nullptr;
        report_write_failure("writing");
        unlink(temp_name);
        return -1;
    }
    fpt = nullptr;
    if (std::rename(temp_name, highscore_file) != 0) {
        report_write_failure("replacing the file");
        unlink(temp_name);
        return -1;
    }
    return 0;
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
    /* The first entry with a lower score takes the new one; equal scores
     * stay above it. */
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
    write_highscore_table();
}

void highscore_entry(BITMAP *buffer, DATAFILE *data)
{
    FONT *font_main = static_cast<FONT *>(data[GD_FONT_MAIN].dat);
    int name_index = 0;
    int end_name_entry = 0;
    name[0] = '\0';

    while (end_name_entry != 1) {
        /* One key per pass: keys typed while the last frame was drawn are
         * dropped. */
        clear_keybuf();
        user_key = wait_for_key();
        int code = user_key >> 8;
        int key_pressed_flag = is_letter_key(code);

        if (key_pressed_flag && static_cast<size_t>(name_index) < name_max_letters) {
            name[name_index++] = static_cast<char>(user_key & 0xff);
            name[name_index] = '\0';
        }
        if (code == KEY_BACKSPACE && name_index > 0) {
            name_index--;
            name[name_index] = '\0';
        }
        if ((code == KEY_ENTER || code == KEY_ENTER_PAD) && name[0] != '\0')
            end_name_entry = 1;

        vsync();
        draw_game_areas_2(160, 150, 300, 150);
        textout_ex(buffer, font_main, "CONGRATULATIONS YOU GOT", 187, 160, play_text_colour, -1);
        textout_ex(buffer, font_main, "A HIGH SCORE", 245, 180, play_text_colour, -1);
        textout_ex(buffer, font_main, "ENTER YOUR NAME:", 225, 200, play_text_colour, -1);
        textout_centre_ex(buffer, font_main, name, 320, 240, play_text_colour, -1);
        show_frame(buffer);
    }
    enter_into_table();
}

void display_highscores(BITMAP *buffer, DATAFILE *data)
{
    FONT *font_main = static_cast<FONT *>(data[GD_FONT_MAIN].dat);
    read_highscore_table();
    for (int i = 0; i < highscore_entries; i++) {
        int y = 240 + 30 * i;
        textout_ex(buffer, font_main, highlist[i].high_name, 210, y, item_colour, -1);
        /* Shown as unsigned: a stored -1 lists as 4294967295. */
        textprintf_ex(buffer, font_main, 345, y, item_colour, -1, "%lu",
                      static_cast<unsigned long>(static_cast<uint32_t>(highlist[i].high_score)));
    }
}

void remove_unfinished_save()
{
    /* Nothing to do yet: the save keeps no record of its temporary
     * file. */
}
