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
 * reads, each laid out as the library expects. After loading, the pictures
 * are measured against the sizes the game draws from them.
 */
#include "data/datacheck.h"

#include <allegro.h>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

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

/* Bitmaps and glyphs larger than this are not pictures the game draws. */
constexpr long largest_side = 4096;

char message[200];

const char *say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return message;
}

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
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno == ENOENT)
            return "Error: Couldn't find gamedata.dat";
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return "Error: gamedata.dat is not a file";
    if (st.st_size == 0)
        return "Error: gamedata.dat is empty";

    /* The packing magic, read here so that a file of another kind gets a
     * message of its own rather than the library's refusal. */
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(errno));
    unsigned char head[4] = {0, 0, 0, 0};
    size_t got = std::fread(head, 1, sizeof head, f);
    int read_failed = std::ferror(f);
    std::fclose(f);
    if (read_failed)
        return say("Error: Couldn't read gamedata.dat: %s", std::strerror(errno));
    uint32_t magic = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                     static_cast<uint32_t>(head[2]) << 8 | head[3];
    if (got < sizeof head || (magic != F_PACK_MAGIC && magic != F_NOPACK_MAGIC))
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
