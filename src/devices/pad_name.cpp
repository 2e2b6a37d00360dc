// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_name.cpp: the name entered with the gamepad, and what the panel
 * shows of the pad's controls.
 */
#include "devices/pad_name.h"

#include <allegro.h>

#include <cstring>
#include <string>

#include "input.h"

namespace
{

/* The run of the letter at the cursor. */
const char pad_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int pad_letter_count = sizeof pad_letters - 1;

/* Where the name entry draws the name: centred on x name_centre from y
 * name_top. */
constexpr int name_centre = 320;
constexpr int name_top = 240;

/* The pad's controls, a line each, from y help_top every help_step. */
const char *const help_lines[] = {"UP DOWN: LETTER", "A: NEXT  B: DELETE", "START: DONE"};
constexpr int help_top = 260;
constexpr int help_step = 20;

} // namespace

char next_pad_letter(char letter, int step)
{
    const char *at = letter != '\0' ? std::strchr(pad_letters, letter) : nullptr;
    if (!at)
        return step > 0 ? pad_letters[0] : pad_letters[pad_letter_count - 1];
    const int index = static_cast<int>(at - pad_letters);
    return pad_letters[(index + (step > 0 ? 1 : -1) + pad_letter_count) % pad_letter_count];
}

void delete_last_letter(char *name, int &cursor)
{
    if (name[cursor] != '\0') {
        name[cursor] = '\0';
    } else if (cursor > 0) {
        cursor--;
        name[cursor] = '\0';
    }
}

int pad_edit_name(int input, char *name, size_t size, int &cursor)
{
    const bool room = static_cast<size_t>(cursor) + 1 < size;
    switch (input) {
    case name_letter_up:
    case name_letter_down:
        if (room) {
            name[cursor] = next_pad_letter(name[cursor], input == name_letter_up ? 1 : -1);
            name[cursor + 1] = '\0';
        }
        return 0;
    case name_move_on:
        if (room && name[cursor] != '\0')
            cursor++;
        return 0;
    case name_delete:
        delete_last_letter(name, cursor);
        return 0;
    case name_confirm:
        return name_blank(name) ? 0 : 1;
    default:
        return 0;
    }
}

int name_blank(const char *name)
{
    for (const char *c = name; *c != '\0'; c++)
        if (*c != ' ')
            return 0;
    return 1;
}

void draw_pad_name_help(BITMAP *frame, FONT *text_font, const char *name, size_t size, int cursor,
                        int colour)
{
    /* The font's underscore, drawn over the cursor's place on the name's
     * line, lies below every letter of it. */
    if (static_cast<size_t>(cursor) + 1 < size) {
        const std::string before(name, static_cast<size_t>(cursor));
        const int left =
            name_centre - text_length(text_font, name) / 2 + text_length(text_font, before.c_str());
        textout_ex(frame, text_font, "_", left, name_top, colour, -1);
    }
    for (int i = 0; i < 3; i++)
        textout_centre_ex(frame, text_font, help_lines[i], name_centre, help_top + help_step * i,
                          colour, -1);
}
