// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The checks of gamedata.dat: the layout walk over the file's bytes before
 * the library loads it, and the look at the loaded objects afterwards.
 * Each case changes a few bytes or objects of the built file.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/datacheck.h"
#include "../support/datafile_objects.h"
#include "../support/file_bytes.h"
#include "display.h"
#include "game_display.h"
#include "gamedata.h"

namespace
{

using files::bytes;
using files::data_at;
using files::kind_at;

/* The built file after its packing magic, as the walk sees it. */
bytes built_stream()
{
    // Dropping the first 4 bytes leaves offset 0 at the datafile magic and offset 4 at the object
    // count, which the edits below rely on.
    bytes b = files::read_bytes(QUADFALL_BUILD_DIR "/gamedata.dat");
    return bytes(b.begin() + 4, b.end());
}

// Writes big-endian over existing bytes without growing the vector; at + 3 must lie inside b.
void put_long(bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The 16-bit form of put_long, high byte first.
void put_word(bytes &b, size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

std::string problem_of(const bytes &b)
{
    // A null result means the bytes pass; it becomes "" so the result compares as a string.
    const char *p = gamedata_bytes_problem(b.data(), b.size());
    return p ? p : "";
}

// One change to the built bytes and the message it must provoke.
struct edit {
    const char *what;
    std::function<void(bytes &)> change;
    const char *expected;
};

} // namespace

TEST(GameDataCheck, TheBuiltFilePasses)
{
    EXPECT_EQ(problem_of(built_stream()), "");
}

TEST(GameDataCheck, EachRuleOfTheLayoutWalk)
{
    // Rows whose text does not start with "Error: " get this prefix added, so the malformed-object
    // rows stay short.
    const std::string damaged = "Error: gamedata.dat is damaged: ";
    // A count of 0xffffffff is read as signed, -1. A count of 21 makes the walk expect one more
    // object than the file holds, so it runs out inside object 20. The negative-length row steps
    // back from TILE's type over the four name bytes to the name's length word. The track-start
    // row writes to the second track byte: 2 bytes of divisions, then the 4-byte track length,
    // then the track itself.
    const edit edits[] = {
        {"header counts no objects", [](bytes &b) { put_long(b, 4, 0); },
         "Error: gamedata.dat holds 0 objects instead of 20"},
        {"header counts a negative number", [](bytes &b) { put_long(b, 4, 0xffffffff); },
         "Error: gamedata.dat is damaged: its header counts -1 objects"},
        {"header counts more than the file holds", [](bytes &b) { put_long(b, 4, 21); },
         "Error: gamedata.dat is cut short: it ends inside object 20"},
        {"not the datafile magic", [](bytes &b) { b[0] = 'X'; },
         "Error: gamedata.dat is not a game data file"},
        {"a property of negative length",
         [](bytes &b) { put_long(b, kind_at(b, "TILE") - 4 /* the name */ - 4, 0xfffffff0); },
         "Error: gamedata.dat is damaged: a property of object 10 has length -16"},
        {"sizes that disagree", [](bytes &b) { put_long(b, kind_at(b, "TILE") + 4, 224); },
         "Error: gamedata.dat is damaged: the sizes of object 10 disagree"},
        {"a bitmap of 7 bits a pixel", [](bytes &b) { put_word(b, data_at(b, "TILE"), 7); },
         "object 10, the area tile, is malformed"},
        {"a bitmap taller than its data", [](bytes &b) { put_word(b, data_at(b, "TILE") + 4, 16); },
         "object 10, the area tile, is malformed"},
        {"a bitmap of 24 bits a pixel without the data",
         [](bytes &b) { put_word(b, data_at(b, "TILE"), 24); },
         "object 10, the area tile, is malformed"},
        {"a palette level of 64", [](bytes &b) { b[data_at(b, "PAL_TITLE") + 1] = 64; },
         "object 13, the title palette, is malformed"},
        {"a sample of 12 bits", [](bytes &b) { put_word(b, data_at(b, "SND_LINES"), 12); },
         "object 17, the lines sound, is malformed"},
        {"a sample at 0 Hz", [](bytes &b) { put_word(b, data_at(b, "SND_LINES") + 2, 0); },
         "object 17, the lines sound, is malformed"},
        {"a sample longer than its data",
         [](bytes &b) { put_long(b, data_at(b, "SND_LINES") + 4, 0x10000000); },
         "object 17, the lines sound, is malformed"},
        {"stereo without the data of the second channel",
         [](bytes &b) { put_word(b, data_at(b, "SND_LINES"), 0x10000 - 16); },
         "object 17, the lines sound, is malformed"},
        {"a tune of 0 divisions a beat",
         [](bytes &b) { put_word(b, data_at(b, "MUSIC_TITLE"), 0); },
         "object 18, the title music, is malformed"},
        {"a tune track longer than the tune",
         [](bytes &b) { put_long(b, data_at(b, "MUSIC_TITLE") + 2, 0x7fffffff); },
         "object 18, the title music, is malformed"},
        {"a tune track starting on a data byte",
         [](bytes &b) { b[data_at(b, "MUSIC_TITLE") + 2 + 4 + 1] = 0x40; },
         "object 18, the title music, is malformed"},
        {"a font of an unknown kind", [](bytes &b) { put_word(b, data_at(b, "FONT_MAIN"), 3); },
         "object 9, the font, is malformed"},
        {"a font of no ranges", [](bytes &b) { put_word(b, data_at(b, "FONT_MAIN") + 2, 0); },
         "object 9, the font, is malformed"},
        {"a font range of an unknown format", [](bytes &b) { b[data_at(b, "FONT_MAIN") + 4] = 2; },
         "object 9, the font, is malformed"},
        {"a font range ending before it starts",
         [](bytes &b) { put_long(b, data_at(b, "FONT_MAIN") + 9, 31); },
         "object 9, the font, is malformed"},
        {"a glyph wider than its data",
         [](bytes &b) { put_word(b, data_at(b, "FONT_MAIN") + 13, 4000); },
         "object 9, the font, is malformed"},
        {"a block of the font's kind",
         [](bytes &b) { put_long(b, kind_at(b, "BLOCK_4"), DAT_FONT); },
         "object 4 is not a block picture"},
    };
    for (const edit &e : edits) {
        SCOPED_TRACE(e.what);
        bytes b = built_stream();
        e.change(b);
        std::string p = problem_of(b);
        std::string expected = e.expected;
        // rfind at position 0 is a starts-with test.
        if (expected.rfind("Error: ", 0) != 0)
            expected = damaged + expected;
        EXPECT_EQ(p, expected);
    }
}

TEST(GameDataCheck, EveryCutOfTheFileIsFoundAndNoneIsReadPastItsEnd)
{
    /* Each length is a fresh allocation, so that a read past its end is
     * caught by the sanitizer build. */
    bytes whole = built_stream();
    // Every length below 4096 is tried, then every 97th after that; starting at 0 includes the
    // empty buffer.
    for (size_t n = 0; n < whole.size(); n += n < 4096 ? 1 : 97) {
        SCOPED_TRACE(n);
        std::unique_ptr<unsigned char[]> cut(new unsigned char[n + 1]);
        std::copy(whole.begin(), whole.begin() + n, cut.get());
        // Only the first n bytes are passed, so each call sees the file cut at n.
        const char *p = gamedata_bytes_problem(cut.get(), n);
        ASSERT_NE(p, nullptr);
        // Each cut must be reported as cut short, never as some other kind of damage.
        EXPECT_EQ(std::string(p).rfind("Error: gamedata.dat is cut short", 0), 0u) << p;
    }
}

/* The loaded objects, counted before any is looked at. */
TEST(GameDataCheck, LoadedObjectsAreCountedAndMeasured)
{
    // The display start loads the real objects, which must pass before altered copies are tried.
    ASSERT_TRUE(start_game_display());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(gamedata_problem(data), nullptr);

    // Copies of DATAFILE entries share their dat pointers with the loaded file; past GD_COUNT - 1
    // the last object is repeated, so copy_of(21) is one object longer than the real list. The
    // DAT_END entry closes the list, and the count is found from it.
    auto copy_of = [](int count) {
        std::vector<DATAFILE> objects;
        for (int i = 0; i < count; i++)
            objects.push_back(data[std::min(i, GD_COUNT - 1)]);
        DATAFILE end{};
        end.type = DAT_END;
        objects.push_back(end);
        objects.shrink_to_fit();
        return objects;
    };

    std::vector<DATAFILE> fewer = copy_of(19);
    EXPECT_STREQ(gamedata_problem(fewer.data()),
                 "Error: gamedata.dat holds 19 objects instead of 20");
    std::vector<DATAFILE> none = copy_of(0);
    EXPECT_STREQ(gamedata_problem(none.data()),
                 "Error: gamedata.dat holds 0 objects instead of 20");
    std::vector<DATAFILE> more = copy_of(21);
    EXPECT_STREQ(gamedata_problem(more.data()),
                 "Error: gamedata.dat holds 21 objects instead of 20");

    std::vector<DATAFILE> swapped = copy_of(20);
    // With the font and tile swapped, object 9 holds a bitmap, and the check reports the object by
    // its index.
    std::swap(swapped[GD_FONT_MAIN], swapped[GD_TILE]);
    EXPECT_STREQ(gamedata_problem(swapped.data()),
                 "Error: gamedata.dat is damaged: object 9 is not the font");

    std::vector<DATAFILE> empty_object = copy_of(20);
    // Only the copy's pointer is cleared; the loaded object is untouched.
    empty_object[GD_BLOCK_5].dat = nullptr;
    EXPECT_STREQ(gamedata_problem(empty_object.data()),
                 "Error: gamedata.dat is damaged: object 5 is not a block picture");

    // 209 is one pixel short of the 210 the strip needs; the bitmap is freed by hand because the
    // copied entries own nothing.
    BITMAP *narrow = create_bitmap_ex(8, 209, 15);
    std::vector<DATAFILE> small = copy_of(20);
    small[GD_FLASH_STRIP].dat = narrow;
    EXPECT_STREQ(gamedata_problem(small.data()),
                 "Error: gamedata.dat is damaged: object 11, the 210 x 15 line-flash strip, is 209 "
                 "x 15; the game needs at least 210 x 15");
    destroy_bitmap(narrow);
}
