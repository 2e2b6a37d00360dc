// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * test_data_build.cpp: the game data come out the same from every build of
 * the same sources: packed again now, in another folder and at another time
 * than the build packed them, gamedata.dat, its header and patches.dat are
 * byte for byte the build's. quadfall_datasettle, which makes them so, is
 * tried on small data files of its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "file_bytes.h"
#include "run_command.h"
#include "temp_dir.h"

namespace
{

using files::bytes;

// The build tree whose gamedata.dat, generated header and patches.dat are the reference that the
// repacked files must match.
const std::string build_dir = QUADFALL_BUILD_DIR;

using files::run_command;

// Single quotes keep a path containing spaces as one word in the shell command.
std::string quoted(const std::string &s)
{
    return "'" + s + "'";
}

/* Waits for the clock's next second, so that a tool run now dates what it
 * writes differently from one run a moment ago. */
void next_second()
{
    // Polls time() every 10 ms until the second changes, so that anything stamped from the clock
    // afterwards differs from what an earlier run wrote.
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
        struct timespec ten_ms = {0, 10 * 1000 * 1000};
        nanosleep(&ten_ms, nullptr);
    }
}

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void put_word(bytes &b, uint32_t w)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(w >> shift));
}

void put_text(bytes &b, const std::string &s)
{
    b.insert(b.end(), s.begin(), s.end());
}

/* One object: a NAME property, then its type, both sizes and its data. */
void put_object(bytes &b, const std::string &name, const char *type, const bytes &data,
                uint32_t stored)
{
    // Layout: the property tag, a 4-byte name length and the name, the 4-character type, then the
    // stored size and the data size. The stored size is a separate argument so that it can differ
    // from the data size; the refusal cases below pass 3 to produce an object the tool reports as
    // compressed.
    put_text(b, "propNAME");
    put_word(b, static_cast<uint32_t>(name.size()));
    put_text(b, name);
    put_text(b, type);
    put_word(b, stored);
    put_word(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

/* A two-entry palette whose fourth bytes hold what a tool left there. */
bytes palette_with_stray_bytes()
{
    // Two 4-byte palette entries, three colour levels and a filler byte each; settling must zero
    // the fillers and keep the levels.
    return {1, 2, 3, 0xba, 4, 5, 6, 0x48};
}

bytes text_bytes(const std::string &s)
{
    return bytes(s.begin(), s.end());
}

// A text object with a date line; settling must rewrite that date from SOURCE_DATE_EPOCH.
const char dated_text[] = "# Produced by a tool\n# Date: Sun Dec 13 10:22:29 2026\n\n0 piano\n";

/* An uncompressed data file: a palette, and a text object with a date. */
bytes small_datafile(uint32_t text_stored_size)
{
    bytes b;
    put_text(b, "slh.ALL.");
    // The object count, here 2, follows the header magic.
    put_word(b, 2);
    put_object(b, "PAL_ONE", "PAL ", palette_with_stray_bytes(), 8);
    put_object(b, "default.cfg", "DATA", text_bytes(dated_text), text_stored_size);
    return b;
}

} // namespace

TEST(DataBuild, PackingAgainElsewhereAndLaterGivesTheBuildsFilesByteForByte)
{
    files::temp_dir dir("databuild");
    const std::string sources = build_dir + "/assets/sources";
    // The variable is removed, so the repacked files match the build's only if the output does not
    // depend on the clock when it is unset.
    const std::string env = "env -u SOURCE_DATE_EPOCH ";
    std::string out;

    // Packing in a later second than the build makes any date taken from the clock show up as a
    // difference.
    next_second();
    // cmake -P runs the packing script on its own, with every tool and path passed in as a -D
    // definition.
    ASSERT_EQ(run_command(env + quoted(QUADFALL_CMAKE) + " -DDAT=" + quoted(QUADFALL_DAT_TOOL) +
                              " -DSETTLE=" + quoted(QUADFALL_DATASETTLE) +
                              " -DSOURCES=" + quoted(sources) +
                              " -DDATAFILE=" + quoted(dir.path() + "/gamedata.dat") +
                              " -DHEADER=" + quoted(dir.path() + "/gamedata.h") + " -P " +
                              quoted(QUADFALL_SOURCE_DIR "/assets/pack_datafile.cmake"),
                          out),
              0)
        << out;
    const std::string patches = dir.path() + "/patches.dat";
    // Converts the soundfont and both tunes into patches.dat, then settles that file; && skips
    // settling if the conversion fails, and the nonzero status fails the assert.
    ASSERT_EQ(run_command(env + quoted(QUADFALL_PAT2DAT) + " -o " + quoted(patches) + " " +
                              quoted(QUADFALL_SOUNDFONT) + " " +
                              quoted(sources + "/music_title.mid") + " " +
                              quoted(sources + "/music_play.mid") + " && " + env +
                              quoted(QUADFALL_DATASETTLE) + " " + quoted(patches),
                          out),
              0)
        << out;

    const struct {
        const char *what;
        std::string again, built;
    } made[] = {
        {"gamedata.dat", dir.path() + "/gamedata.dat", build_dir + "/gamedata.dat"},
        {"gamedata.h", dir.path() + "/gamedata.h", build_dir + "/generated/gamedata.h"},
        {"patches.dat", patches, build_dir + "/patches.dat"},
    };
    for (const auto &m : made) {
        SCOPED_TRACE(m.what);
        const bytes again = files::read_bytes(m.again);
        // An empty read means the file was never made; comparing then would say nothing useful.
        ASSERT_FALSE(again.empty());
        // Compared with == so that a failure prints the two paths and not the whole byte vectors.
        EXPECT_TRUE(again == files::read_bytes(m.built))
            << m.again << " differs from " << m.built << " (cmp -l shows where)";
    }
}

TEST(DataBuild, SettlingZeroesPaletteFillersAndDatesTheTextFromSourceDateEpoch)
{
    files::temp_dir dir("settle");
    const std::string file = dir.path() + "/small.dat";
    // sizeof counts the terminating null, so subtracting 1 makes the stored size equal the data
    // size and leaves the object uncompressed.
    const bytes before = small_datafile(static_cast<uint32_t>(sizeof dated_text - 1));
    files::write_bytes(file, before);

    std::string out;
    ASSERT_EQ(run_command("SOURCE_DATE_EPOCH=1700000000 " + quoted(QUADFALL_DATASETTLE) + " " +
                              quoted(file),
                          out),
              0)
        << out;
    // A successful settle prints nothing.
    EXPECT_EQ(out, "");

    std::string text = dated_text;
    // Both date texts are 24 characters, so the text object keeps its size and the stored size
    // still equals the data size.
    text.replace(text.find("Sun Dec 13 10:22:29 2026"), 24, "Tue Nov 14 22:13:20 2023");
    bytes expected;
    put_text(expected, "slh.ALL.");
    put_word(expected, 2);
    // Only the filler bytes turn to 0; the levels 1, 2, 3 and 4, 5, 6 stay.
    put_object(expected, "PAL_ONE", "PAL ", {1, 2, 3, 0, 4, 5, 6, 0}, 8);
    put_object(expected, "default.cfg", "DATA", text_bytes(text),
               static_cast<uint32_t>(text.size()));
    EXPECT_TRUE(files::read_bytes(file) == expected);
}

TEST(DataBuild, SettlingRefusesWhatItCannotWalkAndLeavesTheFileAlone)
{
    const bytes good = small_datafile(static_cast<uint32_t>(sizeof dated_text - 1));
    bytes cut = good;
    // The cut drops the last 5 bytes, which end inside the text data; trailing adds one byte after
    // the last object; the third edit changes the last byte of the header magic.
    cut.resize(good.size() - 5);
    bytes trailing = good;
    trailing.push_back(0);
    bytes packed = good;
    packed[3] = '!';
    const struct {
        const char *what;
        bytes file;
        const char *epoch;
        const char *says;
    } cases[] = {
        {"cut short", cut, "0", "runs past the end"},
        {"bytes after the last object", trailing, "0", "data after the last object"},
        {"a compressed file", packed, "0", "not an uncompressed data file"},
        {"an object compressed", small_datafile(3), "0", "compressed"},
        {"not a number", good, "yesterday", "SOURCE_DATE_EPOCH"},
    };
    files::temp_dir dir("settle");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.path() + "/bad.dat";
        files::write_bytes(file, c.file);
        std::string out;
        // Every case must exit with status 1, name its reason in the output, and leave the file's
        // bytes unchanged.
        EXPECT_EQ(run_command(std::string("SOURCE_DATE_EPOCH=") + c.epoch + " " +
                                  quoted(QUADFALL_DATASETTLE) + " " + quoted(file),
                              out),
                  1);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_TRUE(files::read_bytes(file) == c.file);
    }
}
