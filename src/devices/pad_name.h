// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_name.h: a name entered with the gamepad, as arcade machines take
 * one: the letter at the cursor runs through A-Z, the digits and a space,
 * the cursor moves on, the last letter goes, the name is done; and what
 * the name entry's panel shows of it while a pad is plugged in: the place
 * of the cursor and the pad's controls.
 *
 * The name is zero-terminated; the cursor is the place the next letter
 * goes to, so a name typed on the keyboard keeps the cursor at its end.
 * A letter chosen with the pad stands at the cursor, as the name's last
 * letter, until the cursor moves on from it; a letter typed there takes
 * its place.
 */
#ifndef PAD_NAME_H_INCLUDED
#define PAD_NAME_H_INCLUDED

#include <cstddef>

struct BITMAP;
struct FONT;

/* The letter after `letter` (step +1) or before it (step -1) in the pad's
 * run A-Z, 0-9, space, which goes round. From no letter ('\0', or one not
 * in the run) the run starts at A going up, at the space going down. */
char next_pad_letter(char letter, int step);

/* Removes the name's last letter: the one at the cursor, or else the one
 * before it, the cursor going back. Nothing on an empty name. */
void delete_last_letter(char *name, int &cursor);

/* Carries out one of the pad's inputs (name_letter_up ... name_confirm of
 * input.h) on `name`, a field of `size` bytes (at most size - 1 letters)
 * with the cursor at `cursor`. Returns 1 when the name is confirmed, which
 * only a name that is not blank may be. Other inputs do nothing. */
int pad_edit_name(int input, char *name, size_t size, int &cursor);

/* Nonzero while the name has no letter or digit: empty, or spaces only. */
int name_blank(const char *name);

/* Draws, in `colour` of `text_font`, with the name as the name entry
 * centres it on x 320 at y 240: the font's underscore at the cursor's
 * place on the name's line (none once the field of `size` bytes is full),
 * and below it the pad's three controls, a line each at y 260, 280 and
 * 300, 20 apart as the panel's own lines. */
void draw_pad_name_help(BITMAP *frame, FONT *text_font, const char *name, size_t size, int cursor,
                        int colour);

#endif
