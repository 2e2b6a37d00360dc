// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * datacheck.cpp: gamedata.dat checked before and after the library loads
 * it.
 *
 * The library's loader trusts the file it reads. A file cut short, or one
 * whose header counts objects that are not there, makes it write past the
 * end of its object array, free memory twice or call through a null
 * pointer; a palette level above 63 or a tune without its end mark is read
 * out of bounds later, when it is shown or played. So the whole file is
 * read into memory first and walked object by object, and the loader only
 * ever sees a file with twenty complete objects of the kinds the game
 * reads, each laid out as the library expects (object_layouts). After
 * loading, the pictures are measured against the sizes the game draws
 * from them. The file is looked at through program/files, so a FIFO or a
 * device in its place is never opened.
 */
#include "data/datacheck.h"

#include <allegro.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/object_layouts.h"
#include "program/files.h"

namespace
{

struct expected_object {
    int type;
    int min_w, min_h; /* bitmaps only */
    const char *what;
};

const expected_object expected_objects[] = {
    {DAT_PALETTE, 0, 0, "the play-screen palette"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 15, 15, "a block picture"},
    {DAT_BITMAP, 64, 64, "the 64 x 64 fill pattern"},
    {DAT_FONT, 0, 0, "the font"},
    {DAT_BITMAP, 15, 15, "the area tile"},
    {DAT_BITMAP, 210, 15, "the 210 x 15 line-flash strip"},
    {DAT_BITMAP, 1, 1, "the title backdrop"},
    {DAT_PALETTE, 0, 0, "the title palette"},
    {DAT_BITMAP, 1, 1, "the menu pointer"},
    {DAT_BITMAP, 15, 15, "the grey block"},
    {DAT_SAMPLE, 0, 0, "the menu sound"},
    {DAT_SAMPLE, 0, 0, "the lines sound"},
    {DAT_MIDI, 0, 0, "the title music"},
    {DAT_MIDI, 0, 0, "the play music"},
};

constexpr int expected_count = sizeof expected_objects / sizeof expected_objects[0];

/* The game's own file is about 100 KiB; anything past this is not one. */
constexpr size_t largest_file = 64u << 20;

char message[200];

const char *say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return message;
}

struct object_place {
    int type;
    size_t at, size;
};

const char *cut_short(long index)
{
    return say("Error: gamedata.dat is cut short: it ends inside object %ld", index);
}

} // namespace

const char *gamedata_bytes_problem(const unsigned char *bytes, size_t size)
{
    reader r{bytes, size};
    if (!r.has(8))
        return "Error: gamedata.dat is cut short inside its header";
    if (r.long_word() != static_cast<uint32_t>(DAT_MAGIC))
        return "Error: gamedata.dat is not a game data file";
    int64_t count = r.signed_long();
    if (count < 0)
        return say("Error: gamedata.dat is damaged: its header counts %lld objects",
                   static_cast<long long>(count));

    /* Each object takes at least twelve bytes, so a count larger than the
     * file can hold ends the walk at the file's end. */
    std::vector<object_place> objects;
    for (int64_t i = 0; i < count; i++) {
        for (;;) {
            if (!r.has(4))
                return cut_short(static_cast<long>(i));
            if (r.peek_long() != static_cast<uint32_t>(DAT_PROPERTY))
                break;
            if (!r.has(12))
                return cut_short(static_cast<long>(i));
            r.at += 8;
            int32_t length = r.signed_long();
            if (length < 0)
                return say("Error: gamedata.dat is damaged: a property of object %ld has "
                           "length %ld",
                           static_cast<long>(i), static_cast<long>(length));
            if (!r.skip(static_cast<uint32_t>(length)))
                return cut_short(static_cast<long>(i));
        }
        if (!r.has(12))
            return cut_short(static_cast<long>(i));
        int type = static_cast<int>(r.long_word());
        int32_t stored = r.signed_long();
        int32_t unpacked = r.signed_long();
        if (unpacked < 0)
            return say("Error: gamedata.dat stores object %ld compressed on its own; the game "
                       "reads a file compressed as a whole or not at all",
                       static_cast<long>(i));
        if (stored != unpacked)
            return say("Error: gamedata.dat is damaged: the sizes of object %ld disagree",
                       static_cast<long>(i));
        if (!r.has(static_cast<uint32_t>(stored)))
            return cut_short(static_cast<long>(i));
        objects.push_back({type, r.at, static_cast<size_t>(stored)});
        r.at += static_cast<size_t>(stored);
    }

    if (count != expected_count)
        return say("Error: gamedata.dat holds %lld objects instead of %d",
                   static_cast<long long>(count), expected_count);
    for (int i = 0; i < expected_count; i++) {
        const expected_object &e = expected_objects[i];
        if (objects[i].type != e.type)
            return say("Error: gamedata.dat is damaged: object %d is not %s", i, e.what);
        if (!contents_fit(e.type, reader{bytes + objects[i].at, objects[i].size}))
            return say("Error: gamedata.dat is damaged: object %d, %s, is malformed", i, e.what);
    }
    return nullptr;
}

const char *gamedata_file_problem(const char *path)
{
    file_place place;
    const int e = find_file(path, place);
    if (e != 0)
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(e));
    /* The packing magic, read here so that a file of another kind gets a
     * message of its own rather than the library's refusal. */
    std::string head;
    bool more = false;
    file_problem problem;
    switch (read_file(place, 4, head, more, problem)) {
    case read_missing:
        return "Error: Couldn't find gamedata.dat";
    case read_refused:
        if (problem.error == 0)
            return "Error: gamedata.dat is not a file";
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(problem.error));
    case read_done:
        break;
    }
    if (head.empty())
        return "Error: gamedata.dat is empty";
    const unsigned char *h = reinterpret_cast<const unsigned char *>(head.data());
    const uint32_t magic = head.size() < 4 ? 0
                                           : static_cast<uint32_t>(h[0]) << 24 |
                                                 static_cast<uint32_t>(h[1]) << 16 |
                                                 static_cast<uint32_t>(h[2]) << 8 | h[3];
    if (magic != F_PACK_MAGIC && magic != F_NOPACK_MAGIC)
        return "Error: gamedata.dat is not a game data file";

    /* What follows the magic, unpacked by the library as its loader will
     * unpack it. */
    PACKFILE *p = pack_fopen(path, F_READ_PACKED);
    if (!p)
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(errno));
    std::vector<unsigned char> bytes;
    constexpr long block = 1 << 16;
    for (;;) {
        size_t old = bytes.size();
        bytes.resize(old + block);
        long n = pack_fread(bytes.data() + old, block, p);
        bytes.resize(old + static_cast<size_t>(n > 0 ? n : 0));
        if (n < block || bytes.size() > largest_file)
            break;
    }
    int error = pack_ferror(p);
    pack_fclose(p);
    if (error)
        return "Error: Couldn't read gamedata.dat";
    if (bytes.size() > largest_file)
        return "Error: gamedata.dat is too large to be a game data file";
    return gamedata_bytes_problem(bytes.data(), bytes.size());
}

const char *gamedata_problem(DATAFILE *file)
{
    int count = 0;
    while (file[count].type != DAT_END)
        count++;
    if (count != expected_count)
        return say("Error: gamedata.dat holds %d objects instead of %d", count, expected_count);
    for (int i = 0; i < expected_count; i++) {
        const expected_object &e = expected_objects[i];
        if (file[i].type != e.type || file[i].dat == nullptr)
            return say("Error: gamedata.dat is damaged: object %d is not %s", i, e.what);
        if (e.type == DAT_BITMAP) {
            BITMAP *b = static_cast<BITMAP *>(file[i].dat);
            if (b->w < e.min_w || b->h < e.min_h)
                return say("Error: gamedata.dat is damaged: object %d, %s, is %d x %d; the game "
                           "needs at least %d x %d",
                           i, e.what, b->w, b->h, e.min_w, e.min_h);
        }
    }
    return nullptr;
}
