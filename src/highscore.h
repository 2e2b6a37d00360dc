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

/* Reads up to 100 bytes of highscore.dat into highlist. A missing file
 * leaves the table as it was; a short one supplies the bytes it holds. */
void read_highscore_table();

/* Lays the table over a byte image of the file; bytes beyond the image
 * leave their entries as they are. A name with no terminator in its field
 * ends at its 15th byte. */
void highscore_table_from_bytes(const unsigned char *bytes, size_t count);

/* The 100-byte image of the table. */
void highscore_table_to_bytes(unsigned char bytes[highscore_file_size]);

/* Writes the table to highscore.dat through a temporary file renamed over
 * it; on failure the old file stays whole and one line goes to standard
 * error. Returns 0 on success. */
int write_highscore_table();

/* Sets table_entry_flag when score beats a stored score. */
void check_highscore();

/* Inserts score and name into the table and rewrites the file. */
void enter_into_table();

/* Lets the player type a name, then enters it into the table. */
void highscore_entry(BITMAP *buffer, DATAFILE *data);

/* Draws the five rows of the table, read afresh from the file. */
void display_highscores(BITMAP *buffer, DATAFILE *data);

/* Removes the temporary file of a save that has not finished, if any. Safe
 * to call from any thread and on the way out of the program. */
void remove_unfinished_save();

#endif
