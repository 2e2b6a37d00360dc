// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * highscore.h: the five best scores and their file "highscore.dat", the
 * name entry after a qualifying game and the listing on the HIGHSCORES
 * screen.
 */
#ifndef HIGHSCORE_H_INCLUDED
#define HIGHSCORE_H_INCLUDED

#include <cstddef>
#include <cstdint>

struct BITMAP;
struct DATAFILE;

/* One table entry; on disk 20 bytes: name 15, pad 1, score 4 (signed,
 * least significant byte first). */
struct record {
    char high_name[15]; /* zero-terminated within the field */
    char pad;
    int32_t high_score;
};

constexpr int highscore_entries = 5;
constexpr size_t highscore_record_size = 20;
constexpr size_t highscore_file_size = highscore_entries * highscore_record_size; /* 100 */

extern record highlist[highscore_entries]; /* index 0 the best */
extern char name[12];                      /* the name being typed, at most 11 letters */
extern int user_key;                       /* last readkey value: code << 8 | character */
extern const int letters[26];              /* KEY_A .. KEY_Z */

/* How long a save waits for another game to finish saving the same
 * table, in milliseconds (3000; tests shorten it). */
extern int highscore_lock_wait_ms;

/* Called, when set, halfway through writing the new table into its
 * temporary file, before the rest is written and the file renamed into
 * place; tests set it to hold a save mid-write. Null in the game. */
extern void (*highscore_save_pause)();

/* Reads up to 100 bytes of highscore.dat, following links to the file
 * they point to, into highlist (through program/files, whose rules hold). A missing file leaves the
 * table as it was; a short one supplies the bytes it holds. A table that cannot be read, or that is
 * not a plain file (a FIFO, a device, a folder), gives five empty entries and one line on standard
 * error, once per run; such a thing is never opened in a way that could block. */
void read_highscore_table();

/* Lays the table over a byte image of the file; bytes beyond the image
 * leave their entries as they are. A name with no terminator in its field
 * ends at its 15th byte. */
void highscore_table_from_bytes(const unsigned char *bytes, size_t count);

/* The 100-byte image of the table. */
void highscore_table_to_bytes(unsigned char bytes[highscore_file_size]);

/* Writes the table to highscore.dat through a temporary file renamed over
 * it; a linked highscore.dat stays a link and the file it points to is
 * replaced in its own folder. On failure the old file stays whole, no
 * temporary file is left and one line goes to standard error. Returns 0
 * on success. */
int write_highscore_table();

/* Sets table_entry_flag when score beats a stored score. */
void check_highscore();

/* Inserts score and name into the table as the file holds it now and
 * rewrites the file, all under a lock on the folder that holds the table,
 * so that games saving at once lose none of each other's scores. A score
 * that other games have pushed out of the five best is not added. When
 * nothing can be saved (the lock not had within highscore_lock_wait_ms,
 * an unreadable table, a failed write) one line goes to standard error
 * and the table in memory is what the file holds. */
void enter_into_table();

/* Lets the player type a name, then enters it into the table. */
void highscore_entry(BITMAP *frame, DATAFILE *datafile);

/* Draws the five rows of the table, read afresh from the file. */
void display_highscores(BITMAP *frame, DATAFILE *datafile);

#endif
