// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * test_gamedata.cpp: the game data file and the music patch set as the
 * build makes them, read back with the real library: every object the game
 * reaches by index, its kind and size, the font, the colours the screens
 * write text in, the two sound effects, the two tunes and the instruments
 * they need.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/colours.h"
#include "game_pictures.h"
#include "gamedata.h"

namespace
{

using pictures::bitmap_of;
using pictures::font_of;

const std::string build_dir = QUADFALL_BUILD_DIR;

/* Starts the library without a display, unless a test before this one has
 * started it already, and reads pictures as the 8-bit indices they are
 * stored in. Puts everything back afterwards. */
class Library
{
  public:
    Library()
    {
        if (!system_driver) {
            started_ = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
            ok_ = started_;
        }
        depth_ = get_color_depth();
        conversion_ = get_color_conversion();
        set_color_depth(8);
        set_color_conversion(COLORCONV_NONE);
    }
    ~Library()
    {
        set_color_depth(depth_);
        set_color_conversion(conversion_);
        if (started_)
            allegro_exit();
    }
    bool ok() const
    {
        return ok_;
    }

  private:
    bool started_ = false, ok_ = true;
    int depth_ = 8, conversion_ = 0;
};

class GameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        library = new Library;
        data = load_datafile((build_dir + "/gamedata.dat").c_str());
    }
    static void TearDownTestSuite()
    {
        if (data)
            unload_datafile(data);
        data = nullptr;
        delete library;
        library = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(library->ok()) << allegro_error;
        ASSERT_NE(data, nullptr) << "cannot load " << build_dir << "/gamedata.dat";
    }

    static Library *library;
    static DATAFILE *data;
};

Library *GameData::library = nullptr;
DATAFILE *GameData::data = nullptr;

int object_count(const DATAFILE *d)
{
    int n = 0;
    while (d[n].type != DAT_END)
        n++;
    return n;
}

RGB *palette(DATAFILE *d, int index)
{
    return static_cast<RGB *>(d[index].dat);
}

/* ---- objects, in file order ---- */

struct Expected {
    int index; /* the index name the game uses, from gamedata.h */
    const char *name;
    int type;
    int min_w, min_h; /* bitmaps: the region the game draws from */
};

const Expected objects[] = {
    {GD_PAL_PLAY, "PAL_PLAY", DAT_PALETTE, 0, 0},
    {GD_BLOCK_1, "BLOCK_1", DAT_BITMAP, 15, 15},
    {GD_BLOCK_2, "BLOCK_2", DAT_BITMAP, 15, 15},
    {GD_BLOCK_3, "BLOCK_3", DAT_BITMAP, 15, 15},
    {GD_BLOCK_4, "BLOCK_4", DAT_BITMAP, 15, 15},
    {GD_BLOCK_5, "BLOCK_5", DAT_BITMAP, 15, 15},
    {GD_BLOCK_6, "BLOCK_6", DAT_BITMAP, 15, 15},
    {GD_BLOCK_7, "BLOCK_7", DAT_BITMAP, 15, 15},
    {GD_PATTERN, "PATTERN", DAT_BITMAP, 64, 64},
    {GD_FONT_MAIN, "FONT_MAIN", DAT_FONT, 0, 0},
    {GD_TILE, "TILE", DAT_BITMAP, 15, 15},
    {GD_FLASH_STRIP, "FLASH_STRIP", DAT_BITMAP, 210, 15},
    {GD_BACKDROP, "BACKDROP", DAT_BITMAP, 200, 40},
    {GD_PAL_TITLE, "PAL_TITLE", DAT_PALETTE, 0, 0},
    {GD_POINTER, "POINTER", DAT_BITMAP, 8, 8},
    {GD_BLOCK_GREY, "BLOCK_GREY", DAT_BITMAP, 15, 15},
    {GD_SND_CONFIRM, "SND_CONFIRM", DAT_SAMPLE, 0, 0},
    {GD_SND_LINES, "SND_LINES", DAT_SAMPLE, 0, 0},
    {GD_MUSIC_TITLE, "MUSIC_TITLE", DAT_MIDI, 0, 0},
    {GD_MUSIC_PLAY, "MUSIC_PLAY", DAT_MIDI, 0, 0},
};
constexpr int object_total = sizeof objects / sizeof objects[0];

TEST_F(GameData, HoldsTwentyObjectsAndTheHeaderCountsThem)
{
    EXPECT_EQ(object_count(data), 20);
    EXPECT_EQ(GD_COUNT, 20);
    EXPECT_EQ(object_total, 20);
}

TEST_F(GameData, EveryObjectHasItsPlaceNameKindAndSize)
{
    ASSERT_EQ(object_count(data), object_total);
    for (int i = 0; i < object_total; i++) {
        const Expected &e = objects[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.index, i) << "index in gamedata.h";
        EXPECT_STREQ(get_datafile_property(&data[i], DAT_NAME), e.name);
        ASSERT_EQ(data[i].type, e.type);
        if (e.type == DAT_BITMAP) {
            BITMAP *b = bitmap_of(data, i);
            EXPECT_EQ(bitmap_color_depth(b), 8);
            EXPECT_GE(b->w, e.min_w);
            EXPECT_GE(b->h, e.min_h);
        }
    }
}

/* dat is handed PCX files that the asset generator painted in palette
 * indices; the datafile must hold the very same indices, not colours
 * matched to some other palette. */
TEST_F(GameData, PicturesKeepThePaletteIndicesTheyWerePaintedIn)
{
    for (int i = 0; i < object_total; i++) {
        if (objects[i].type != DAT_BITMAP)
            continue;
        std::string file = objects[i].name;
        std::transform(file.begin(), file.end(), file.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        file = build_dir + "/assets/sources/" + file + ".pcx";
        SCOPED_TRACE(file);
        PALETTE ignored;
        BITMAP *painted = load_bitmap(file.c_str(), ignored);
        ASSERT_NE(painted, nullptr);
        BITMAP *stored = bitmap_of(data, i);
        ASSERT_EQ(painted->w, stored->w);
        ASSERT_EQ(painted->h, stored->h);
        int differ = 0;
        for (int y = 0; y < stored->h; y++)
            for (int x = 0; x < stored->w; x++)
                differ += getpixel(painted, x, y) != getpixel(stored, x, y);
        destroy_bitmap(painted);
        EXPECT_EQ(differ, 0);
    }
}

/* ---- the pictures as the screens use them ---- */

int opaque_pixels(BITMAP *b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(b->h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(b->w, x1); x++)
            n += getpixel(b, x, y) != 0;
    return n;
}

TEST_F(GameData, TitleSpriteIsCentredInThePanelAboveTheMenuBox)
{
    /* Drawn at (120, 80) inside the panel (20, 20)-(620, 460); the menu
     * box covers y 180 and below; the screen's middle is x 320. */
    BITMAP *b = bitmap_of(data, GD_BACKDROP);
    EXPECT_EQ(opaque_pixels(b, 0, 100, b->w, b->h), 0) << "drawn where the menu box goes";
    EXPECT_EQ(opaque_pixels(b, 500, 0, b->w, b->h), 0) << "drawn off the panel";
    EXPECT_EQ(getpixel(b, 0, 0), 0) << "corner not transparent";
    long sum_x = 0, count = 0;
    int left = b->w, right = -1;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            if (getpixel(b, x, y) != 0) {
                sum_x += x;
                count++;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(count, 400 * 100 / 8) << "hardly anything to see";
    EXPECT_GE(right - left, 300) << "not drawn large";
    EXPECT_NEAR(120 + (left + right) / 2.0, 320, 8) << "not centred";
}

TEST_F(GameData, PointerFitsLeftOfALabelAndNoTallerThanIt)
{
    /* Drawn at x 240 or 210, 2 pixels above a label at x 260 or 230. */
    BITMAP *b = bitmap_of(data, GD_POINTER);
    FONT *f = font_of(data);
    EXPECT_EQ(opaque_pixels(b, 17, 0, b->w, b->h), 0) << "reaches into the label";
    EXPECT_EQ(opaque_pixels(b, 0, text_height(f) + 2, b->w, b->h), 0) << "taller than the text";
    EXPECT_GT(opaque_pixels(b, 0, 0, b->w, b->h), 40);
    EXPECT_EQ(getpixel(b, 0, 0), 0) << "corner not transparent";
}

TEST_F(GameData, PicturesOfThePlayScreenAreFullyPainted)
{
    for (int index : {GD_BLOCK_1, GD_BLOCK_2, GD_BLOCK_3, GD_BLOCK_4, GD_BLOCK_5, GD_BLOCK_6,
                      GD_BLOCK_7, GD_BLOCK_GREY, GD_TILE, GD_FLASH_STRIP, GD_PATTERN}) {
        SCOPED_TRACE(get_datafile_property(&data[index], DAT_NAME));
        BITMAP *b = bitmap_of(data, index);
        const int region_w = objects[index].min_w, region_h = objects[index].min_h;
        EXPECT_EQ(opaque_pixels(b, 0, 0, region_w, region_h), region_w * region_h);
    }
}

/* ---- the font and the colours of text ---- */

TEST_F(GameData, FontIsMonoAndFixedPitchOverPrintableAscii)
{
    FONT *f = font_of(data);
    ASSERT_TRUE(is_mono_font(f)) << "textout colours would be ignored";
    EXPECT_LE(get_font_range_begin(f, -1), 32);
    EXPECT_GE(get_font_range_end(f, -1), 126);
    EXPECT_GE(text_height(f), 12);
    EXPECT_LE(text_height(f), 18);
    /* Every character advances as far as the others, 11 or 12 pixels, so
     * the screens' fixed positions centre their texts. */
    const int advance = text_length(f, "M");
    EXPECT_GE(advance, 11);
    EXPECT_LE(advance, 12);
    for (int c = 32; c <= 126; c++) {
        const char s[2] = {static_cast<char>(c), 0};
        EXPECT_EQ(text_length(f, s), advance) << "character " << c;
    }
}

/* Contrast ratio of two palette colours, 1 (same) to 21 (black on white),
 * from their relative luminance. */
double luminance(const RGB &c)
{
    auto lin = [](int six) {
        const double v = six / 63.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(const RGB &a, const RGB &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* The colour most pixels of a picture have. */
int main_colour(BITMAP *b)
{
    std::map<int, int> count;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            count[getpixel(b, x, y)]++;
    return std::max_element(count.begin(), count.end(),
                            [](const auto &p, const auto &q) { return p.second < q.second; })
        ->first;
}

struct Contrast {
    const char *what;
    int palette;    /* object */
    int front;      /* palette index the game draws with */
    int behind;     /* palette index behind it ... */
    int picture;    /* ... or, if not -1, the main colour of this picture */
    double minimum; /* contrast ratio */
};

/* Text needs a ratio of 3 or more to read at a glance; the areas of the
 * menu screens only need to be told apart. */
const Contrast contrasts[] = {
    {"play texts on the area tiles", GD_PAL_PLAY, play_text_colour, -1, GD_TILE, 3.0},
    {"name entry and quit prompt on the panel blocks", GD_PAL_PLAY, play_text_colour, -1,
     GD_BLOCK_3, 3.0},
    {"GAME OVER on the grey blocks", GD_PAL_PLAY, game_over_colour, -1, GD_BLOCK_GREY, 3.0},
    {"GAME OVER on the playfield tiles", GD_PAL_PLAY, game_over_colour, -1, GD_TILE, 3.0},
    {"GAME OVER on the background pattern", GD_PAL_PLAY, game_over_colour, -1, GD_PATTERN, 3.0},
    {"menu items in the menu box", GD_PAL_TITLE, item_colour, menu_box_colour, -1, 3.0},
    {"labels and headings in the menu box", GD_PAL_TITLE, label_colour, menu_box_colour, -1, 3.0},
    {"high-score heads in the menu box", GD_PAL_TITLE, column_head_colour, menu_box_colour, -1,
     3.0},
    {"e-mail line in the menu box", GD_PAL_TITLE, address_colour, menu_box_colour, -1, 3.0},
    {"web address on the panel", GD_PAL_TITLE, address_colour, panel_colour, -1, 3.0},
    {"panel against the border", GD_PAL_TITLE, panel_colour, background_colour, -1, 1.3},
    {"menu box against the panel", GD_PAL_TITLE, menu_box_colour, panel_colour, -1, 1.3},
};

TEST_F(GameData, EveryTextStandsOutFromWhatLiesBehindIt)
{
    for (const Contrast &c : contrasts) {
        SCOPED_TRACE(c.what);
        const int behind = c.picture >= 0 ? main_colour(bitmap_of(data, c.picture)) : c.behind;
        const RGB *pal = palette(data, c.palette);
        EXPECT_GE(contrast(pal[c.front], pal[behind]), c.minimum);
    }
}

/* The play screen's background fills most of the screen around the game
 * areas: it is to stay quiet, every colour of it close to its main one,
 * while the areas, where the blocks and the texts are, stand apart from it. */
TEST_F(GameData, BackgroundPatternIsQuietAndTheAreasStandApartFromIt)
{
    const RGB *pal = palette(data, GD_PAL_PLAY);
    BITMAP *pattern = bitmap_of(data, GD_PATTERN);
    const RGB &ground = pal[main_colour(pattern)];
    double widest = 1;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            widest = std::max(widest, contrast(pal[getpixel(pattern, x, y)], ground));
    EXPECT_LE(widest, 1.5) << "a pattern colour stands out from the pattern";
    EXPECT_GE(contrast(pal[main_colour(bitmap_of(data, GD_TILE))], ground), 1.25)
        << "the game areas melt into the background";
}

TEST_F(GameData, BlocksDifferAtAGlance)
{
    /* Faces of the seven shape types and the grey block, compared in
     * colour: no two alike. */
    const RGB *pal = palette(data, GD_PAL_PLAY);
    const int blocks[] = {GD_BLOCK_1, GD_BLOCK_2, GD_BLOCK_3, GD_BLOCK_4,
                          GD_BLOCK_5, GD_BLOCK_6, GD_BLOCK_7, GD_BLOCK_GREY};
    for (int a : blocks)
        for (int b : blocks) {
            if (a >= b)
                continue;
            const RGB &p = pal[main_colour(bitmap_of(data, a))];
            const RGB &q = pal[main_colour(bitmap_of(data, b))];
            const int distance = std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            EXPECT_GE(distance, 18) << "blocks " << a << " and " << b;
        }
}

/* ---- sound effects ---- */

/* Sample value as a fraction of full scale, -1..1. */
double sample_at(const SAMPLE *s, unsigned long i)
{
    if (s->bits == 8)
        return (static_cast<const unsigned char *>(s->data)[i] - 128) / 128.0;
    return (static_cast<const unsigned short *>(s->data)[i] - 32768) / 32768.0;
}

TEST_F(GameData, SoundEffectsAreShortAndStartAndEndInSilence)
{
    for (int index : {GD_SND_CONFIRM, GD_SND_LINES}) {
        SCOPED_TRACE(get_datafile_property(&data[index], DAT_NAME));
        const SAMPLE *s = static_cast<SAMPLE *>(data[index].dat);
        ASSERT_TRUE(s->bits == 8 || s->bits == 16);
        EXPECT_FALSE(s->stereo);
        const double seconds = static_cast<double>(s->len) / s->freq;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LE(seconds, 0.6);
        /* No click: the sound fades in and out. */
        EXPECT_LT(std::abs(sample_at(s, 0)), 0.02);
        EXPECT_LT(std::abs(sample_at(s, s->len - 1)), 0.02);
        double peak = 0;
        for (unsigned long i = 0; i < s->len; i++)
            peak = std::max(peak, std::abs(sample_at(s, i)));
        EXPECT_GT(peak, 0.3) << "too quiet";
    }
}

/* ---- tunes ---- */

/* What a MIDI file says once its tracks have been read through. */
struct Tune {
    bool ok = true;
    std::string error;
    std::vector<long> track_end;            /* tick of each track's end */
    long last_note_off = 0;                 /* tick of the latest note-off */
    int hanging = 0;                        /* notes never switched off */
    std::map<long, long> tempo;             /* tick -> microseconds a quarter */
    int beats = 4, unit = 4;                /* time signature */
    std::set<int> programs;                 /* 0-based, melodic channels */
    std::set<int> drums;                    /* keys on channel 10 */
    std::set<int> channels_without_program; /* melodic channels never set */
};

Tune read_tune(const MIDI *m)
{
    Tune t;
    for (int tr = 0; tr < MIDI_TRACKS; tr++) {
        const unsigned char *p = m->track[tr].data;
        if (!p)
            continue;
        const unsigned char *end = p + m->track[tr].len;
        long tick = 0;
        int status = 0;
        bool ended = false;
        std::map<int, int> on; /* channel * 128 + key -> notes on */
        std::set<int> used, programmed;
        auto varlen = [&]() {
            long v = 0;
            while (p < end) {
                const int b = *p++;
                v = (v << 7) | (b & 0x7f);
                if (!(b & 0x80))
                    break;
            }
            return v;
        };
        while (p < end && !ended) {
            tick += varlen();
            if (p >= end)
                break;
            if (*p & 0x80)
                status = *p++;
            if (status == 0xff) {
                const int type = *p++;
                const long len = varlen();
                if (type == 0x2f)
                    ended = true;
                else if (type == 0x51 && len == 3)
                    t.tempo[tick] = (p[0] << 16) | (p[1] << 8) | p[2];
                else if (type == 0x58 && len >= 2) {
                    t.beats = p[0];
                    t.unit = 1 << p[1];
                }
                p += len;
                continue;
            }
            if (status == 0xf0 || status == 0xf7) {
                p += varlen();
                continue;
            }
            const int kind = status & 0xf0, ch = status & 0x0f;
            const int a = p[0], b = (kind == 0xc0 || kind == 0xd0) ? 0 : p[1];
            p += (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            if (kind == 0x90 && b > 0) {
                on[ch * 128 + a]++;
                if (ch == 9)
                    t.drums.insert(a);
                else
                    used.insert(ch);
            } else if (kind == 0x80 || (kind == 0x90 && b == 0)) {
                if (on[ch * 128 + a] > 0)
                    on[ch * 128 + a]--;
                t.last_note_off = std::max(t.last_note_off, tick);
            } else if (kind == 0xc0) {
                t.programs.insert(a);
                programmed.insert(ch);
            }
        }
        if (!ended) {
            t.ok = false;
            t.error = "track " + std::to_string(tr) + " has no end";
        }
        t.track_end.push_back(tick);
        for (const auto &n : on)
            t.hanging += n.second;
        for (int ch : used)
            if (!programmed.count(ch))
                t.channels_without_program.insert(ch);
    }
    return t;
}

double seconds_until(const Tune &t, int divisions, long tick)
{
    double s = 0;
    long at = 0, usec = 500000; /* the standard's default tempo */
    for (const auto &change : t.tempo) {
        if (change.first >= tick)
            break;
        s += (change.first - at) * usec / 1e6 / divisions;
        at = change.first;
        usec = change.second;
    }
    return s + (tick - at) * usec / 1e6 / divisions;
}

TEST_F(GameData, TunesLastHalfAMinuteAndLoopCleanlyOnABarLine)
{
    for (int index : {GD_MUSIC_TITLE, GD_MUSIC_PLAY}) {
        SCOPED_TRACE(get_datafile_property(&data[index], DAT_NAME));
        const MIDI *m = static_cast<MIDI *>(data[index].dat);
        const Tune t = read_tune(m);
        ASSERT_TRUE(t.ok) << t.error;
        ASSERT_FALSE(t.track_end.empty());
        const long end = *std::max_element(t.track_end.begin(), t.track_end.end());
        /* Every track ends together, so the loop restarts all at once. */
        for (long e : t.track_end)
            EXPECT_EQ(e, end);
        const long bar = static_cast<long>(m->divisions) * 4 * t.beats / t.unit;
        EXPECT_EQ(end % bar, 0) << "end " << end << " not on a bar line of " << bar;
        EXPECT_EQ(t.hanging, 0) << "notes still sounding at the loop";
        EXPECT_LT(t.last_note_off, end) << "a note is released only by the loop";
        EXPECT_GE(seconds_until(t, m->divisions, end), 30.0);
        /* General MIDI sounds, few of them, each channel given its own. */
        EXPECT_GE(t.programs.size(), 2u);
        EXPECT_LE(t.programs.size() + (t.drums.empty() ? 0 : 1), 6u);
        EXPECT_TRUE(t.channels_without_program.empty());
    }
}

/* ---- the patch set ---- */

/* pat2dat's index: "N name" lines give the patch of General MIDI program
 * N (1-based), and after begin_multipatch those of the drum keys. */
struct PatchIndex {
    std::map<int, std::string> program, drum;
};

PatchIndex read_patch_index(const char *text, long size)
{
    PatchIndex index;
    std::istringstream in(std::string(text, size));
    bool drums = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("begin_multipatch") != std::string::npos) {
            drums = true;
            continue;
        }
        std::istringstream words(line);
        int n;
        std::string name;
        if (words >> n >> name)
            (drums ? index.drum : index.program)[n] = name;
    }
    return index;
}

TEST_F(GameData, PatchSetHoldsEveryInstrumentTheTunesPlay)
{
    DATAFILE *patches = load_datafile((build_dir + "/patches.dat").c_str());
    ASSERT_NE(patches, nullptr) << "cannot load " << build_dir << "/patches.dat";
    std::set<std::string> held;
    const DATAFILE *index_object = nullptr;
    for (int i = 0; patches[i].type != DAT_END; i++) {
        const std::string name = get_datafile_property(&patches[i], DAT_NAME);
        if (patches[i].type == DAT_PATCH)
            held.insert(name);
        if (name == "default_cfg")
            index_object = &patches[i];
    }
    ASSERT_NE(index_object, nullptr) << "no patch index";
    const PatchIndex index =
        read_patch_index(static_cast<const char *>(index_object->dat), index_object->size);

    for (int tune : {GD_MUSIC_TITLE, GD_MUSIC_PLAY}) {
        SCOPED_TRACE(get_datafile_property(&data[tune], DAT_NAME));
        const Tune t = read_tune(static_cast<MIDI *>(data[tune].dat));
        for (int program : t.programs) {
            ASSERT_TRUE(index.program.count(program + 1)) << "program " << program + 1;
            EXPECT_TRUE(held.count(index.program.at(program + 1)))
                << "program " << program + 1 << " (" << index.program.at(program + 1) << ")";
        }
        for (int key : t.drums) {
            ASSERT_TRUE(index.drum.count(key)) << "drum key " << key;
            EXPECT_TRUE(held.count(index.drum.at(key)))
                << "drum key " << key << " (" << index.drum.at(key) << ")";
        }
    }
    /* Only what the tunes need, not a whole General MIDI set. */
    EXPECT_LE(held.size(), 16u);
    unload_datafile(patches);
}

} // namespace
