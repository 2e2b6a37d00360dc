// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * object_layouts.h: how each kind of object of a game data file lies in
 * its bytes (palettes, bitmaps, the font, samples, tunes), checked as the
 * library's loader and its users will read them: every count and size
 * within the object, every level and glyph within what the game can show.
 */
#ifndef OBJECT_LAYOUTS_H_INCLUDED
#define OBJECT_LAYOUTS_H_INCLUDED

#include <cstddef>
#include <cstdint>

/* Big-endian fields of a stretch of bytes, read only while they are there. */
struct reader {
    const unsigned char *bytes;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const
    {
        return n <= size - at;
    }
    unsigned byte()
    {
        return bytes[at++];
    }
    unsigned word()
    {
        unsigned w = static_cast<unsigned>(bytes[at]) << 8 | bytes[at + 1];
        at += 2;
        return w;
    }
    int32_t signed_word()
    {
        return static_cast<int16_t>(word());
    }
    uint32_t peek_long() const
    {
        return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
               static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    uint32_t long_word()
    {
        uint32_t l = peek_long();
        at += 4;
        return l;
    }
    int32_t signed_long()
    {
        return static_cast<int32_t>(long_word());
    }
    bool skip(uint64_t n)
    {
        if (n > size - at)
            return false;
        at += static_cast<size_t>(n);
        return true;
    }
};

/* Whether the bytes `r` holds are a whole object of the library's kind
 * `type` (DAT_PALETTE, DAT_BITMAP, DAT_FONT, DAT_SAMPLE, DAT_MIDI), laid
 * out as the library reads it; false for any other kind. */
bool contents_fit(int type, reader r);

#endif
