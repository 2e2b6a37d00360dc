// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sounds.h: the two sound effects, synthesised from sine partials and
 * written as 16-bit mono WAV files.
 */
#ifndef SOUNDS_H_INCLUDED
#define SOUNDS_H_INCLUDED

#include <string>

namespace sounds
{

constexpr int kRate = 22050;

void write_confirm(const std::string &path); /* the soft two-note menu chime */
void write_lines(const std::string &path);   /* the bright lines-cleared run */

} // namespace sounds

#endif
