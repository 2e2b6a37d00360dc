/*
 * highscore.cpp: the high-score table, its file, the name entry and the
 * listing.
 *
 * The file is exactly 100 bytes, five 20-byte records, read and written
 * byte by byte in that layout. A rewrite goes through a temporary file that
 * is flushed to disk and renamed over the old one, so a failure never
 * loses the table. A save reads the table afresh under a lock on the
 * folder that holds it, so games that share the table keep each other's
 * scores; a linked highscore.dat is followed to the file it names.
 */
#include "highscore.h"

#include <allegro.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/colours.h"
#include "desktop/frames.h"
#include "desktop/retrace.h"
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

int highscore_lock_wait_ms = 3000;
void (*highscore_save_pause)() = nullptr;

namespace
{

const char highscore_file[] = "highscore.dat";
const char temp_suffix[] = ".XXXXXX";

constexpr size_t name_field = sizeof highlist[0].high_name;
constexpr size_t name_max_letters = sizeof name - 1;
constexpr size_t path_size = 4096;
constexpr int max_links = 40;

/* The stream of the high-score file, open only within one operation. */
FILE *fpt;

/* The temporary file of the save under way, for remove_unfinished_save:
 * the name is complete before save_in_progress is set. */
char unfinished_save[path_size];
std::atomic<int> save_in_progress{0};

/* A read problem is told once per run. */
int read_problem_told;

/* Where the table really lives: highscore.dat with its links followed,
 * the folder that holds it and its name there. */
struct table_place {
    char path[path_size];
    char dir[path_size];
    char base[path_size];
};

int is_letter_key(int code)
{
    for (int k : letters)
        if (k == code)
            return 1;
    return 0;
}

/* Copies `from` into `to` with bytes that are not printable shown as
 * \xNN, so that a path keeps a message on one line. */
void printable(const char *from, char *to, size_t size)
{
    size_t n = 0;
    for (; *from && n + 5 < size; from++) {
        unsigned char c = static_cast<unsigned char>(*from);
        if (c >= 0x20 && c < 0x7f)
            to[n++] = static_cast<char>(c);
        else
            n += static_cast<size_t>(std::snprintf(to + n, size - n, "\\x%02x", c));
    }
    to[n] = '\0';
}

/* "highscore.dat", or "highscore.dat (linked to PATH)" for a link. */
void describe_place(const table_place &place, char *out, size_t size)
{
    if (std::strcmp(place.path, highscore_file) == 0) {
        std::snprintf(out, size, "%s", highscore_file);
        return;
    }
    char shown[path_size];
    printable(place.path, shown, sizeof shown);
    std::snprintf(out, size, "%s (linked to %s)", highscore_file, shown);
}

/* Follows highscore.dat through its links to the name of the table
 * itself, which need not exist yet (a link may point to a file still to be
 * made). Returns 0, or an errno value: ELOOP, ENAMETOOLONG, or why a link
 * could not be looked at. */
int find_table(table_place &place)
{
    std::snprintf(place.path, sizeof place.path, "%s", highscore_file);
    int hops = 0;
    for (;;) {
        struct stat st;
        if (lstat(place.path, &st) != 0) {
            if (errno != ENOENT)
                return errno;
            break;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (++hops > max_links)
            return ELOOP;
        char target[path_size];
        ssize_t n = readlink(place.path, target, sizeof target - 1);
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= sizeof target - 1)
            return ENAMETOOLONG;
        target[n] = '\0';
        /* A relative link counts from the folder the link is in. */
        const char *slash = std::strrchr(place.path, '/');
        if (target[0] == '/' || !slash) {
            std::memcpy(place.path, target, static_cast<size_t>(n) + 1);
        } else {
            char joined[path_size];
            int len = std::snprintf(joined, sizeof joined, "%.*s/%s",
                                    static_cast<int>(slash - place.path), place.path, target);
            if (len < 0 || static_cast<size_t>(len) >= sizeof joined)
                return ENAMETOOLONG;
            std::memcpy(place.path, joined, static_cast<size_t>(len) + 1);
        }
    }
    const char *slash = std::strrchr(place.path, '/');
    if (!slash) {
        std::snprintf(place.dir, sizeof place.dir, ".");
        std::snprintf(place.base, sizeof place.base, "%s", place.path);
    } else {
        int dir_len = slash == place.path ? 1 : static_cast<int>(slash - place.path);
        std::snprintf(place.dir, sizeof place.dir, "%.*s", dir_len, place.path);
        std::snprintf(place.base, sizeof place.base, "%s", slash + 1);
    }
    if (place.base[0] == '\0')
        return EISDIR;
    return 0;
}

/* What a thing that is not a plain file is, for a message. */
const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

enum table_state { table_read, table_missing, table_unreadable };

/* Reads the table at `place` over highlist (the bytes it holds, up to
 * 100). Something that is not a plain file is never read: it is looked at
 * first, and opened without waiting, so that even a FIFO put there in
 * between cannot hold the game. On table_unreadable `why` says why. */
table_state read_table_at(const table_place &place, char *why, size_t why_size)
{
    char where[2 * path_size];
    describe_place(place, where, sizeof where);
    struct stat st;
    if (stat(place.path, &st) != 0) {
        if (errno == ENOENT)
            return table_missing;
        std::snprintf(why, why_size, "%s: %s", where, std::strerror(errno));
        return table_unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        std::snprintf(why, why_size, "%s is %s", where, kind_of(st.st_mode));
        return table_unreadable;
    }
    int fd = open(place.path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return table_missing;
        std::snprintf(why, why_size, "%s: %s", where, std::strerror(errno));
        return table_unreadable;
    }
    if (fstat(fd, &st) != 0) {
        std::snprintf(why, why_size, "%s: %s", where, std::strerror(errno));
        close(fd);
        return table_unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        std::snprintf(why, why_size, "%s is %s", where, kind_of(st.st_mode));
        close(fd);
        return table_unreadable;
    }
    fpt = fdopen(fd, "rb");
    if (!fpt) {
        std::snprintf(why, why_size, "%s: %s", where, std::strerror(errno));
        close(fd);
        return table_unreadable;
    }
    unsigned char bytes[highscore_file_size];
    size_t count = 0;
    int c;
    while (count < highscore_file_size && (c = std::fgetc(fpt)) != EOF)
        bytes[count++] = static_cast<unsigned char>(c);
    int failed = std::ferror(fpt);
    int read_errno = errno;
    std::fclose(fpt);
    fpt = nullptr;
    if (failed) {
        std::snprintf(why, why_size, "%s: %s", where, std::strerror(read_errno));
        return table_unreadable;
    }
    highscore_table_from_bytes(bytes, count);
    return table_read;
}

/* Finds and reads the table; an unreadable one leaves five empty
 * entries. */
table_state read_table(table_place &place, char *why, size_t why_size)
{
    int e = find_table(place);
    table_state state;
    if (e != 0) {
        std::snprintf(why, why_size, "%s: %s", highscore_file, std::strerror(e));
        state = table_unreadable;
    } else {
        state = read_table_at(place, why, why_size);
    }
    if (state == table_unreadable)
        std::memset(highlist, 0, sizeof highlist);
    return state;
}

void report_save_failure(const char *why)
{
    std::fprintf(stderr, "quadfall: couldn't save the high scores (%s); the old %s is kept\n", why,
                 highscore_file);
}

/* One line for a save whose table could not be found: links in a loop,
 * a name too long, errno value `e`. */
void report_table_not_found(int e)
{
    char why[path_size];
    std::snprintf(why, sizeof why, "%s: %s", highscore_file, std::strerror(e));
    report_save_failure(why);
}

/* One line for a save that failed at `what`, with errno's reason. */
void report_write_failure(const table_place &place, const char *what)
{
    char where[2 * path_size], why[3 * path_size];
    describe_place(place, where, sizeof where);
    std::snprintf(why, sizeof why, "%s, %s: %s", where, what, std::strerror(errno));
    report_save_failure(why);
}

/* Sleeps `ms` milliseconds, on through signals. */
void sleep_ms(long ms)
{
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/* Takes the exclusive lock of the folder that holds the table, waiting up
 * to highscore_lock_wait_ms for another game to let it go. The lock is on
 * the folder itself, so it adds no file to it, and it goes with the
 * descriptor. Returns the descriptor to close when done, -1 where locking
 * is not possible there (the folder cannot be opened, or its file system
 * has no locks: the table is saved as it always was), or -2 when another
 * game held the lock all along. */
int lock_table_folder(const table_place &place)
{
    int fd = open(place.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    long waited = 0;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            close(fd);
            return -1;
        }
        if (waited >= highscore_lock_wait_ms) {
            close(fd);
            return -2;
        }
        sleep_ms(20);
        waited += 20;
    }
}

/* Writes the table at `place` through a temporary file in the same
 * folder, renamed over it. */
int write_table_at(const table_place &place)
{
    unsigned char bytes[highscore_file_size];
    highscore_table_to_bytes(bytes);

    /* Only a plain file is replaced: a FIFO, a device or a folder in its
     * place is left alone, and is not even opened. */
    struct stat old_stat;
    mode_t mode = 0644;
    if (stat(place.path, &old_stat) == 0) {
        if (!S_ISREG(old_stat.st_mode)) {
            char where[2 * path_size], why[3 * path_size];
            describe_place(place, where, sizeof where);
            std::snprintf(why, sizeof why, "%s is %s", where, kind_of(old_stat.st_mode));
            report_save_failure(why);
            return -1;
        }
        /* The rename below would replace even a file that the player may
         * not write to (a read-only file in a writable folder); such a
         * file is left alone, as it is when opening it for writing fails.
         * A replaced file keeps the old one's permissions. */
        int old_fd = open(place.path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0) {
            report_write_failure(place, "opening it for writing");
            return -1;
        }
        mode = old_stat.st_mode & 0777;
        close(old_fd);
    } else if (errno != ENOENT) {
        report_write_failure(place, "looking at it");
        return -1;
    }

    char temp_name[path_size];
    int len =
        std::snprintf(temp_name, sizeof temp_name, "%s/%s%s", place.dir, place.base, temp_suffix);
    if (len < 0 || static_cast<size_t>(len) >= sizeof temp_name) {
        errno = ENAMETOOLONG;
        report_write_failure(place, "naming a temporary file");
        return -1;
    }
    int fd = mkstemp(temp_name);
    if (fd < 0) {
        report_write_failure(place, "creating a temporary file");
        return -1;
    }
    /* From here until the rename, a way out of the game removes it. */
    std::memcpy(unfinished_save, temp_name, static_cast<size_t>(len) + 1);
    save_in_progress.store(1);
    fchmod(fd, mode);

    int failed = 0;
    fpt = fdopen(fd, "wb");
    if (!fpt) {
        close(fd);
        failed = 1;
    }
    const size_t half = highscore_file_size / 2;
    for (size_t i = 0; i < highscore_file_size && !failed; i++) {
        if (std::fputc(bytes[i], fpt) == EOF)
            failed = 1;
        if (i + 1 == half && highscore_save_pause) {
            if (std::fflush(fpt) != 0)
                failed = 1;
            highscore_save_pause();
        }
    }
    if (!failed && std::fflush(fpt) != 0)
        failed = 1;
    if (!failed && fsync(fileno(fpt)) != 0)
        failed = 1;
    int write_errno = errno;
    if (fpt && std::fclose(fpt) != 0 && !failed) {
        failed = 1;
        write_errno = errno;
    }
    fpt = nullptr;
    if (failed) {
        errno = write_errno;
        report_write_failure(place, "writing");
        unlink(temp_name);
        save_in_progress.store(0);
        return -1;
    }
    if (std::rename(temp_name, place.path) != 0) {
        report_write_failure(place, "replacing it");
        unlink(temp_name);
        save_in_progress.store(0);
        return -1;
    }
    save_in_progress.store(0);
    return 0;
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
    table_place place;
    char why[3 * path_size];
    if (read_table(place, why, sizeof why) == table_unreadable && !read_problem_told) {
        read_problem_told = 1;
        std::fprintf(stderr,
                     "quadfall: can't read the high scores (%s); the table is shown empty and "
                     "is not saved over\n",
                     why);
    }
}

int write_highscore_table()
{
    table_place place;
    int e = find_table(place);
    if (e != 0) {
        report_table_not_found(e);
        return -1;
    }
    return write_table_at(place);
}

void remove_unfinished_save()
{
    if (save_in_progress.load() == 1)
        unlink(unfinished_save);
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
    table_place place;
    int e = find_table(place);
    if (e != 0) {
        report_table_not_found(e);
        return;
    }
    int lock_fd = lock_table_folder(place);
    if (lock_fd == -2) {
        char where[2 * path_size], why[3 * path_size];
        describe_place(place, where, sizeof where);
        std::snprintf(why, sizeof why, "another game kept %s locked", where);
        report_save_failure(why);
        return;
    }

    /* Under the lock: the table as it is now, with whatever other games
     * have saved since this game ended. */
    char why[3 * path_size];
    if (read_table_at(place, why, sizeof why) == table_unreadable) {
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

        wait_for_retrace();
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
