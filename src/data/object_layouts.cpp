// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * object_layouts.cpp: the layout of each kind of object the game reads
 * from gamedata.dat, checked byte by byte.
 */
#include "data/object_layouts.h"

#include <allegro.h>

namespace
{

/* Bitmaps and glyphs larger than this are not pictures the game draws. */
constexpr long largest_side = 4096;

/* 256 colours of four bytes, each level 0 to 63. */
bool palette_fits(reader r)
{
    if (!r.has(256 * 4))
        return false;
    for (int i = 0; i < 256 * 4; i++) {
        unsigned level = r.byte();
        if (i % 4 != 3 && level > 63)
            return false;
    }
    return true;
}

bool bitmap_fits(reader r)
{
    if (!r.has(6))
        return false;
    int32_t bits = r.signed_word();
    long w = r.word(), h = r.word();
    long bytes_per_pixel;
    switch (bits) {
    case 8:
        bytes_per_pixel = 1;
        break;
    case 15:
    case 16:
        bytes_per_pixel = 2;
        break;
    case 24:
    case 32:
        bytes_per_pixel = 3;
        break;
    case -32:
        bytes_per_pixel = 4;
        break;
    default:
        return false;
    }
    if (w < 1 || h < 1 || w > largest_side || h > largest_side)
        return false;
    return r.has(static_cast<size_t>(w * h * bytes_per_pixel));
}

/* `count` glyphs, each a width and a height and then its pixels: one bit
 * each, rows padded to whole bytes (mono), or one byte each. */
bool glyphs_fit(reader &r, long count, bool mono)
{
    for (long i = 0; i < count; i++) {
        if (!r.has(4))
            return false;
        long w = r.word(), h = r.word();
        if (w > largest_side || h > largest_side)
            return false;
        long bytes = mono ? (w + 7) / 8 * h : w * h;
        if (!r.skip(static_cast<uint64_t>(bytes)))
            return false;
    }
    return true;
}

bool font_fits(reader r)
{
    if (!r.has(2))
        return false;
    switch (r.signed_word()) {
    case 8:
        return r.has(95 * 8);
    case 16:
        return r.has(95 * 16);
    case -1:
        return glyphs_fit(r, 95, false);
    case 0:
        break;
    default:
        return false;
    }
    if (!r.has(2))
        return false;
    long ranges = r.word();
    if (ranges < 1)
        return false;
    for (long i = 0; i < ranges; i++) {
        if (!r.has(9))
            return false;
        unsigned format = r.byte();
        int64_t first = r.signed_long(), last = r.signed_long();
        if ((format != 1 && format != 8) || first < 0 || last < first)
            return false;
        /* Every glyph takes at least four bytes, so a range longer than
         * the rest of the object is cut short; no need to walk it. */
        if (static_cast<uint64_t>(last - first + 1) > (r.size - r.at) / 4)
            return false;
        if (!glyphs_fit(r, static_cast<long>(last - first + 1), format == 1))
            return false;
    }
    return true;
}

bool sample_fits(reader r)
{
    if (!r.has(8))
        return false;
    int32_t bits = r.signed_word();
    long frequency = r.word();
    int64_t length = r.signed_long();
    int channels = bits < 0 ? 2 : 1;
    if (bits < 0)
        bits = -bits;
    if ((bits != 8 && bits != 16) || frequency < 1 || length < 0)
        return false;
    return r.skip(static_cast<uint64_t>(length) * channels * (bits / 8));
}

/* A variable-length number of a tune: seven bits a byte, at most four. */
bool var_length(reader &r, uint32_t &value)
{
    value = 0;
    for (int i = 0; i < 4; i++) {
        if (!r.has(1))
            return false;
        unsigned b = r.byte();
        value = value << 7 | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

/* One track's events up to its end mark, which the library's player needs
 * to stop reading: a track without one is played on past its end. Running
 * status is taken only after a channel event; other system messages than
 * exclusive and meta events are not taken at all, so that nothing here is
 * read differently by the player. */
bool track_fits(reader r)
{
    unsigned running = 0;
    for (;;) {
        uint32_t delta, length;
        if (!var_length(r, delta) || !r.has(1))
            return false;
        unsigned status = r.bytes[r.at];
        if (status & 0x80)
            r.at++;
        else if (running)
            status = running;
        else
            return false;

        if (status == 0xff) {
            if (!r.has(1))
                return false;
            unsigned meta = r.byte();
            if (!var_length(r, length) || !r.skip(length))
                return false;
            if (meta == 0x2f)
                return true;
            running = 0;
        } else if (status == 0xf0 || status == 0xf7) {
            if (!var_length(r, length) || !r.skip(length))
                return false;
            running = 0;
        } else if (status >= 0xf0) {
            return false;
        } else {
            unsigned kind = status & 0xf0;
            if (!r.skip(kind == 0xc0 || kind == 0xd0 ? 1 : 2))
                return false;
            running = status;
        }
    }
}

bool midi_fits(reader r)
{
    if (!r.has(2) || r.word() < 1)
        return false;
    for (int track = 0; track < 32; track++) {
        if (!r.has(4))
            return false;
        int64_t length = r.signed_long();
        if (length < 0 || !r.has(static_cast<size_t>(length)))
            return false;
        if (length > 0 && !track_fits(reader{r.bytes + r.at, static_cast<size_t>(length)}))
            return false;
        r.at += static_cast<size_t>(length);
    }
    return true;
}

} // namespace

bool contents_fit(int type, reader r)
{
    switch (type) {
    case DAT_PALETTE:
        return palette_fits(r);
    case DAT_BITMAP:
        return bitmap_fits(r);
    case DAT_FONT:
        return font_fits(r);
    case DAT_SAMPLE:
        return sample_fits(r);
    case DAT_MIDI:
        return midi_fits(r);
    }
    return false;
}
