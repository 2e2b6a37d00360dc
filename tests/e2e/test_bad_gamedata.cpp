// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A gamedata.dat that is there but wrong. Each ends the start-up with one
 * line on standard output saying what is wrong with the file and a
 * non-zero exit status, never with a crash. The bad files are made from the
 * built one: objects deleted, added or replaced in place with the library's
 * dat tool, bytes cut off or changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../support/datafile_objects.h"
#include "../support/file_bytes.h"
#include "../support/temp_dir.h"
#include "gamedata.h"
#include "harness.h"

using namespace e2e;

namespace
{

using files::bytes;
using files::data_at;
using files::read_bytes;
using files::write_bytes;

const bytes &built_file()
{
    static const bytes b = read_bytes(QUADFALL_BUILD_DIR "/gamedata.dat");
    return b;
}

/* A folder for making the bad files, removed at the end of the test. */
class bench
{
  public:
    std::string path(const std::string &name) const
    {
        return dir_ / name;
    }

    /* A copy of the built file. */
    std::string copy(const std::string &name) const
    {
        write_bytes(path(name), built_file());
        return path(name);
    }

    /* Runs the dat tool on a file of this folder, keeping the objects in
     * their order and leaving out the tool's own notes, as the build does. */
    void dat(const std::string &args) const
    {
        std::string cmd = "cd '" + dir_.path() + "' && '" QUADFALL_DAT_TOOL "' -n0 -s1 " + args +
                          " >dat.log 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << read_text("dat.log");
    }

    /* An 8-bit picture of w x h pixels as a PCX file. */
    void picture(const std::string &name, int w, int h) const
    {
        DATAFILE *d = built_gamedata(); /* starts the library without a display */
        BITMAP *b = create_bitmap_ex(8, w, h);
        clear_to_color(b, 5);
        ASSERT_EQ(save_pcx(path(name).c_str(), b, static_cast<RGB *>(d[GD_PAL_PLAY].dat)), 0);
        destroy_bitmap(b);
    }

    /* A copy of the built file with object `object` replaced in place by a
     * w x h picture. */
    std::string with_picture(const std::string &object, int w, int h) const
    {
        std::string file = copy("replaced.dat");
        picture("replacement.pcx", w, h);
        /* dat replaces an object of the name it gives the added file. */
        dat("replaced.dat " + object + " NAME=REPLACEMENT_PCX");
        dat("-bpp 8 replaced.dat -a replacement.pcx -t BMP");
        return file;
    }

  private:
    std::string read_text(const std::string &name) const
    {
        bytes b = read_bytes(path(name));
        return std::string(b.begin(), b.end());
    }
    files::temp_dir dir_{"baddata"};
};

std::string written(const std::string &path, const bytes &b)
{
    write_bytes(path, b);
    return path;
}

bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    bytes b(n);
    for (unsigned char &c : b)
        c = static_cast<unsigned char>(gen());
    return b;
}

struct bad_file {
    std::string what;
    std::string path;     /* the file to use as gamedata.dat; empty: a folder */
    std::string expected; /* the whole line, or its start if `prefix_only` */
    bool prefix_only = false;
};

/* Starts the game with `c` as its gamedata.dat and checks the way it ends. */
void expect_failed_start(const bad_file &c)
{
    SCOPED_TRACE(c.what);
    game::options o;
    if (c.path.empty()) {
        o.with_gamedata = false;
        o.prepare = [](const std::string &dir) {
            ASSERT_EQ(mkdir((dir + "/gamedata.dat").c_str(), 0755), 0);
        };
    } else if (read_bytes(c.path).empty()) {
        o.with_gamedata = false;
        o.prepare = [](const std::string &dir) { write_bytes(dir + "/gamedata.dat", bytes()); };
    } else {
        o.gamedata_path = c.path;
    }
    game g(o);
    ASSERT_TRUE(g.wait_exit(20000)) << "the game did not end";
    ASSERT_TRUE(WIFEXITED(g.exit_status()))
        << "the game crashed, status " << g.exit_status() << "\n"
        << g.stderr_text();
    EXPECT_NE(WEXITSTATUS(g.exit_status()), 0);
    std::string out = g.stdout_text();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "not one line: " << out;
    if (c.prefix_only)
        EXPECT_EQ(out.rfind(c.expected, 0), 0u) << out;
    else
        EXPECT_EQ(out, c.expected + "\n");
}

const char damaged[] = "Error: gamedata.dat is damaged: ";

} // namespace

TEST(BadGameData, ObjectsMissingExtraOrOfTheWrongKind)
{
    bench b;
    std::vector<bad_file> cases;

    b.copy("fewer.dat");
    b.dat("fewer.dat -d MUSIC_PLAY");
    cases.push_back({"the play music deleted", b.path("fewer.dat"),
                     "Error: gamedata.dat holds 19 objects instead of 20"});

    b.copy("more.dat");
    b.picture("extra.pcx", 15, 15);
    b.dat("-bpp 8 more.dat -a extra.pcx -t BMP");
    cases.push_back({"a picture added at the end", b.path("more.dat"),
                     "Error: gamedata.dat holds 21 objects instead of 20"});

    std::rename(b.with_picture("FONT_MAIN", 15, 15).c_str(), b.path("font.dat").c_str());
    cases.push_back({"the font replaced by a picture", b.path("font.dat"),
                     std::string(damaged) + "object 9 is not the font"});

    std::rename(b.with_picture("PAL_TITLE", 15, 15).c_str(), b.path("palette.dat").c_str());
    cases.push_back({"the title palette replaced by a picture", b.path("palette.dat"),
                     std::string(damaged) + "object 13 is not the title palette"});

    std::rename(b.with_picture("SND_CONFIRM", 15, 15).c_str(), b.path("sound.dat").c_str());
    cases.push_back({"the menu sound replaced by a picture", b.path("sound.dat"),
                     std::string(damaged) + "object 16 is not the menu sound"});

    for (const bad_file &c : cases)
        expect_failed_start(c);
}

TEST(BadGameData, PicturesSmallerThanTheGameDraws)
{
    struct small {
        const char *object;
        int w, h;
        const char *expected;
    };
    const small cases[] = {
        {"BLOCK_1", 10, 10,
         "object 1, a block picture, is 10 x 10; the game needs at least 15 x 15"},
        {"BLOCK_GREY", 15, 14,
         "object 15, the grey block, is 15 x 14; the game needs at least 15 x 15"},
        {"PATTERN", 64, 63,
         "object 8, the 64 x 64 fill pattern, is 64 x 63; the game needs at least 64 x 64"},
        {"FLASH_STRIP", 200, 15,
         "object 11, the 210 x 15 line-flash strip, is 200 x 15; the game needs at least 210 x 15"},
    };
    bench b;
    for (const small &s : cases) {
        std::string file = b.with_picture(s.object, s.w, s.h);
        expect_failed_start({s.object, file, std::string(damaged) + s.expected});
    }
}

TEST(BadGameData, FilesCutShort)
{
    const bytes &whole = built_file();
    struct cut {
        size_t length;
        const char *expected;
        bool prefix_only;
    };
    const cut cuts[] = {
        {2, "Error: gamedata.dat is not a game data file", false},
        {6, "Error: gamedata.dat is cut short inside its header", false},
        {10, "Error: gamedata.dat is cut short inside its header", false},
        {12, "Error: gamedata.dat is cut short: it ends inside object 0", false},
        {20, "Error: gamedata.dat is cut short: it ends inside object 0", false}, /* a property */
        {data_at(whole, "PATTERN") + 100,
         "Error: gamedata.dat is cut short: it ends inside object 8", false},
        {whole.size() / 2, "Error: gamedata.dat is cut short: it ends inside object ", true},
        {whole.size() - 1, "Error: gamedata.dat is cut short: it ends inside object 19", false},
    };
    bench b;
    for (const cut &c : cuts) {
        std::string name = "cut" + std::to_string(c.length) + ".dat";
        std::string file = written(b.path(name), bytes(whole.begin(), whole.begin() + c.length));
        expect_failed_start(
            {"cut to " + std::to_string(c.length) + " bytes", file, c.expected, c.prefix_only});
    }

    /* Compressed as a whole, then cut: the unpacked stream ends early. */
    b.copy("packed.dat");
    b.dat("-c2 packed.dat");
    bytes packed = read_bytes(b.path("packed.dat"));
    packed.resize(packed.size() / 2);
    expect_failed_start({"compressed and cut in half", written(b.path("packed-cut.dat"), packed),
                         "Error: gamedata.dat is cut short: it ends inside object ", true});
}

TEST(BadGameData, ContentsTheLibraryWouldReadOutOfBounds)
{
    bench b;
    std::vector<bad_file> cases;

    bytes bright = built_file();
    bright[data_at(bright, "PAL_PLAY") + 4 * 7] = 64;
    cases.push_back({"a palette level above 63", written(b.path("bright.dat"), bright),
                     std::string(damaged) + "object 0, the play-screen palette, is malformed"});

    /* The last end-of-track mark of the file closes the play music's last
     * track; turned into an empty text event, the track runs on. */
    bytes endless = built_file();
    const unsigned char end_mark[] = {0xff, 0x2f, 0x00};
    auto at = std::find_end(endless.begin(), endless.end(), end_mark, end_mark + 3);
    ASSERT_NE(at, endless.end());
    ASSERT_GT(static_cast<size_t>(at - endless.begin()), data_at(endless, "MUSIC_PLAY"));
    at[1] = 0x01;
    cases.push_back({"a tune whose track has no end", written(b.path("endless.dat"), endless),
                     std::string(damaged) + "object 19, the play music, is malformed"});

    bytes zero_wide = built_file();
    size_t block = data_at(zero_wide, "BLOCK_2");
    zero_wide[block + 2] = 0;
    zero_wide[block + 3] = 0;
    cases.push_back({"a picture 0 pixels wide", written(b.path("zero.dat"), zero_wide),
                     std::string(damaged) + "object 2, a block picture, is malformed"});

    b.copy("alone.dat");
    b.dat("-c1 alone.dat");
    cases.push_back({"objects compressed one by one", b.path("alone.dat"),
                     "Error: gamedata.dat stores object 0 compressed on its own; the game reads a "
                     "file compressed as a whole or not at all"});

    for (const bad_file &c : cases)
        expect_failed_start(c);
}

TEST(BadGameData, NotAGameDataFileAtAll)
{
    bench b;
    bytes noise = random_bytes(4096, 1);
    /* A true header, then noise. */
    bytes headed = random_bytes(4096, 2);
    const unsigned char header[] = {'s', 'l', 'h', '.', 'A', 'L', 'L', '.'};
    std::copy(header, header + 8, headed.begin());
    const bad_file cases[] = {
        {"random bytes", written(b.path("noise.dat"), noise),
         "Error: gamedata.dat is not a game data file"},
        {"a true header and random bytes", written(b.path("headed.dat"), headed),
         "Error: gamedata.dat ", true},
        {"an empty file", written(b.path("empty.dat"), bytes()), "Error: gamedata.dat is empty"},
        {"a folder named gamedata.dat", "", "Error: gamedata.dat is not a file"},
    };
    for (const bad_file &c : cases)
        expect_failed_start(c);
}

TEST(BadGameData, AFileCompressedAsAWholeIsRead)
{
    bench b;
    b.copy("packed.dat");
    b.dat("-c2 packed.dat");
    ASSERT_EQ(read_bytes(b.path("packed.dat"))[3], '!') << "not compressed as a whole";
    game::options o;
    o.gamedata_path = b.path("packed.dat");
    game g(o);
    EXPECT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();
    EXPECT_TRUE(g.running());
    g.kill();
    EXPECT_EQ(g.stdout_text(), "");
}
