// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The high-score table and its file highscore.dat: which scores enter the
 * table and where, the 100-byte layout read and written byte by byte, odd
 * files (short, long, missing, names without a terminator), and rewrites
 * that fail without losing the old table; a table shared with other games
 * (saved by them meanwhile, or at the same moment, or locked by them),
 * linked tables, things in the file's place that cannot be read, and a
 * save cut short on the way out of the game.
 *
 * Every test runs in a temporary working directory of its own, where the
 * game reads and writes highscore.dat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <allegro.h>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../support/file_bytes.h"
#include "../support/highscore_file.h"
#include "../support/temp_dir.h"
#include "display.h"
#include "game_display.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "global.h"
#include "highscore.h"
#include "program/files.h"

namespace
{

using files::bytes;

using entry = files::score_entry;
using table = std::array<entry, 5>;

using files::put_record;

bytes file_of(const table &t)
{
    return files::table_file({t.begin(), t.end()});
}

using files::read_bytes;
using files::write_bytes;

/* Everything left in a pipe whose writers are gone; closes it. */
std::string read_all(int fd)
{
    std::string s;
    char chunk[256];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        s.append(chunk, static_cast<size_t>(n));
    close(fd);
    return s;
}

std::set<std::string> files_in(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

/* The table in memory, set without going through the file. */
void set_table(const table &t)
{
    std::memset(highlist, 0, sizeof highlist);
    for (int n = 0; n < 5; n++) {
        std::snprintf(highlist[n].high_name, sizeof highlist[n].high_name, "%s", t[n].name.c_str());
        highlist[n].high_score = t[n].score;
    }
}

/* The name of entry n as the game would draw it: never past the field. */
std::string name_at(int n)
{
    return std::string(highlist[n].high_name, strnlen(highlist[n].high_name, 15));
}

int32_t negated(int32_t v)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

std::string hex(const bytes &b)
{
    std::string s;
    char part[4];
    for (size_t i = 0; i < b.size(); i++) {
        std::snprintf(part, sizeof part, "%02x", b[i]);
        s += (i % 20 == 0 && i ? "\n" : i ? " " : "");
        s += part;
    }
    return s;
}

/* A fresh working directory for each test; the game's state of the table
 * and of the game that just ended starts empty. */
class HighScores : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        dir_.emplace("hs");
        ASSERT_EQ(chdir(dir_->path().c_str()), 0);
        std::memset(highlist, 0, sizeof highlist);
        std::memset(name, 0, sizeof name);
        score = 0;
        table_entry_flag = 0;
    }

    void TearDown() override
    {
        if (old_cwd_.empty() || !dir_)
            return;
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        dir_.reset();
        table_entry_flag = 0;
        score = 0;
    }

    std::string path(const std::string &file) const
    {
        return *dir_ / file;
    }

    std::optional<files::temp_dir> dir_;
    std::string old_cwd_;
};

const table five_scores = {
    {{"ALPHA", 500}, {"BRAVO", 400}, {"CHARLIE", 300}, {"DELTA", 200}, {"ECHO", 100}}};

/* ---------------------------------------------------------------------
 * Which score enters the table, and where.
 */

struct insertion_case {
    const char *what;
    table stored;
    int32_t score;
    int index; /* where the new entry lands; -1: it does not qualify */
};

const insertion_case insertion_cases[] = {
    {"equal to the fifth does not qualify", five_scores, 100, -1},
    {"one more than the fifth takes the fifth place", five_scores, 101, 4},
    {"equal to the first goes below it", five_scores, 500, 1},
    {"above all goes to the top", five_scores, 501, 0},
    {"between the second and third", five_scores, 350, 2},
    {"equal to a middle score goes below it", five_scores, 300, 3},
    {"equal to several goes below all of them",
     {{{"A", 500}, {"B", 300}, {"C", 300}, {"D", 300}, {"E", 100}}},
     300,
     4},
    {"below every score does not qualify", five_scores, 99, -1},
    {"file of zeros: score 0 does not qualify",
     {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}},
     0,
     -1},
    {"file of zeros: score 1 goes to the top",
     {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}},
     1,
     0},
    {"negative stored scores: score 0 beats them all",
     {{{"A", -1}, {"B", -2}, {"C", -3}, {"D", -4}, {"E", -5}}},
     0,
     0},
    {"negative stored scores: score 0 goes below the zeros",
     {{{"A", 10}, {"B", 0}, {"C", -1}, {"D", -5}, {"E", INT32_MIN}}},
     0,
     2},
    {"negative stored scores: equal to the fifth does not qualify",
     {{{"A", -1}, {"B", -2}, {"C", -3}, {"D", -4}, {"E", -5}}},
     -5,
     -1},
    {"negative stored scores: one more than the fifth qualifies",
     {{{"A", -1}, {"B", -2}, {"C", -3}, {"D", -4}, {"E", -5}}},
     -4,
     4},
    {"a stored -1 is not a huge number: score 1 beats it",
     {{{"A", 5}, {"B", 4}, {"C", 3}, {"D", 2}, {"E", -1}}},
     1,
     4},
    {"the largest score goes below an equal top score",
     {{{"A", INT32_MAX}, {"B", 4}, {"C", 3}, {"D", 2}, {"E", 1}}},
     INT32_MAX,
     1},
    {"the smallest score never qualifies",
     {{{"A", INT32_MIN}, {"B", INT32_MIN}, {"C", INT32_MIN}, {"D", INT32_MIN}, {"E", INT32_MIN}}},
     INT32_MIN,
     -1},
    {"a hand-edited table out of order: first lower entry takes it",
     {{{"A", 0}, {"B", 500}, {"C", 400}, {"D", 300}, {"E", 200}}},
     100,
     0},
};

TEST_F(HighScores, ScoreEntersTheTableAtTheRightPlace)
{
    for (const insertion_case &c : insertion_cases) {
        SCOPED_TRACE(c.what);
        bytes stored = file_of(c.stored);
        write_bytes(path("highscore.dat"), stored);
        std::memset(highlist, 0x55, sizeof highlist);
        table_entry_flag = 0;
        score = c.score;

        check_highscore();
        EXPECT_EQ(table_entry_flag, c.index >= 0 ? 1 : 0);
        /* The test reads and never writes. */
        EXPECT_EQ(read_bytes(path("highscore.dat")), stored);

        /* Asked again at the same game end, the same answer. */
        check_highscore();
        EXPECT_EQ(table_entry_flag, c.index >= 0 ? 1 : 0);
        if (c.index < 0)
            continue;

        std::snprintf(name, sizeof name, "%s", "NEWCOMER");
        enter_into_table();
        table expected = c.stored;
        for (int j = 4; j > c.index; j--)
            expected[j] = expected[j - 1];
        expected[c.index] = {"NEWCOMER", c.score};
        bytes written = read_bytes(path("highscore.dat"));
        EXPECT_EQ(written, file_of(expected)) << hex(written);
        for (int n = 0; n < 5; n++) {
            EXPECT_EQ(name_at(n), expected[n].name) << "entry " << n;
            EXPECT_EQ(highlist[n].high_score, expected[n].score) << "entry " << n;
        }
    }
}

TEST_F(HighScores, NoFileMeansFiveEmptyEntriesAndTheFirstScoreAboveZeroIsWritten)
{
    score = 0;
    check_highscore();
    EXPECT_EQ(table_entry_flag, 0) << "0 is not above an empty table's 0";

    score = 1;
    check_highscore();
    ASSERT_EQ(table_entry_flag, 1);
    std::snprintf(name, sizeof name, "%s", "FIRST");
    enter_into_table();
    EXPECT_EQ(read_bytes(path("highscore.dat")),
              file_of({{{"FIRST", 1}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}));
}

TEST_F(HighScores, ElevenLetterNameIsStoredWithItsTerminatorInAFileOfOneHundredBytes)
{
    write_bytes(path("highscore.dat"), file_of(five_scores));
    score = 1000;
    check_highscore();
    ASSERT_EQ(table_entry_flag, 1);
    std::snprintf(name, sizeof name, "%s", "ABCDEFGHIJK");
    enter_into_table();

    bytes written = read_bytes(path("highscore.dat"));
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 11), "ABCDEFGHIJK");
    EXPECT_EQ(written[11], 0) << "no terminator after the eleventh letter";
    EXPECT_EQ(std::string(written.begin() + 20, written.begin() + 25), "ALPHA");
}

/* ---------------------------------------------------------------------
 * The layout of the file.
 */

TEST_F(HighScores, HandMadeFileIsReadAsTheLayoutSays)
{
    bytes file(100, 0);
    const char *names[5] = {"ZULU", "YANKEE", "XRAY", "WHISKEY", "VICTOR"};
    const uint8_t score_bytes[5][4] = {
        {0x01, 0x02, 0x03, 0x04}, /* 0x04030201 */
        {0xff, 0xff, 0xff, 0x7f}, /* the largest score */
        {0x00, 0x00, 0x00, 0x80}, /* the smallest */
        {0xfe, 0xff, 0xff, 0xff}, /* -2 */
        {0x00, 0x01, 0x00, 0x00}, /* 256 */
    };
    for (int n = 0; n < 5; n++) {
        unsigned char *r = file.data() + 20 * n;
        std::memcpy(r, names[n], std::strlen(names[n]));
        /* Bytes after the terminator and the pad byte mean nothing. */
        r[std::strlen(names[n]) + 1] = 'q';
        r[14] = 'z';
        r[15] = 0xaa;
        std::memcpy(r + 16, score_bytes[n], 4);
    }
    write_bytes(path("highscore.dat"), file);

    read_highscore_table();

    const int32_t scores[5] = {0x04030201, INT32_MAX, INT32_MIN, -2, 256};
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(names[n]);
        EXPECT_STREQ(highlist[n].high_name, names[n]);
        EXPECT_EQ(highlist[n].high_score, scores[n]);
    }
}

TEST_F(HighScores, FileWrittenByTheGameHasTheLayoutByteForByte)
{
    set_table({{{"ZULU", 0x04030201},
                {"YANKEE", INT32_MAX},
                {"XRAY", INT32_MIN},
                {"WHISKEY", -2},
                {"VICTOR", 256}}});
    ASSERT_EQ(write_highscore_table(), 0);

    bytes expected = {
        'Z', 'U', 'L', 'U', 0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04,
        'Y', 'A', 'N', 'K', 'E', 'E', 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f,
        'X', 'R', 'A', 'Y', 0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80,
        'W', 'H', 'I', 'S', 'K', 'E', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff,
        'V', 'I', 'C', 'T', 'O', 'R', 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00,
    };
    bytes written = read_bytes(path("highscore.dat"));
    EXPECT_EQ(written, expected) << hex(written);
}

TEST_F(HighScores, ScoresReadBackUnchangedThroughTheFile)
{
    const int32_t values[] = {0, 1, 2, 255, 256, 65536, 2147483647, -1, -2, -256, INT32_MIN};
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        set_table({{{"ONE", v}, {"TWO", v}, {"THREE", 0}, {"FOUR", v}, {"FIVE", negated(v)}}});
        ASSERT_EQ(write_highscore_table(), 0);
        bytes first = read_bytes(path("highscore.dat"));
        ASSERT_EQ(first.size(), 100u);

        std::memset(highlist, 0x55, sizeof highlist);
        read_highscore_table();
        EXPECT_EQ(highlist[0].high_score, v);
        EXPECT_EQ(highlist[1].high_score, v);
        EXPECT_EQ(highlist[2].high_score, 0);
        EXPECT_EQ(highlist[3].high_score, v);
        EXPECT_EQ(highlist[4].high_score, negated(v));
        EXPECT_EQ(name_at(2), "THREE");

        /* A file the game wrote is read back and written again unchanged. */
        ASSERT_EQ(write_highscore_table(), 0);
        EXPECT_EQ(read_bytes(path("highscore.dat")), first);
    }
}

TEST_F(HighScores, ScoresReadBackUnchangedAfterEnteringThemAsAPlayerWould)
{
    /* A table of the smallest scores lets every other score in. */
    const int32_t values[] = {0, 1, 2147483647, -1, -1000};
    bytes lowest = file_of(
        {{{"", INT32_MIN}, {"", INT32_MIN}, {"", INT32_MIN}, {"", INT32_MIN}, {"", INT32_MIN}}});
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        write_bytes(path("highscore.dat"), lowest);
        score = v;
        table_entry_flag = 0;
        check_highscore();
        ASSERT_EQ(table_entry_flag, 1);
        std::snprintf(name, sizeof name, "%s", "ROUNDTRIP");
        enter_into_table();

        std::memset(highlist, 0, sizeof highlist);
        read_highscore_table();
        EXPECT_EQ(name_at(0), "ROUNDTRIP");
        EXPECT_EQ(highlist[0].high_score, v);
        EXPECT_EQ(highlist[1].high_score, INT32_MIN);
    }
}

/* ---------------------------------------------------------------------
 * Odd files.
 */

/* The table that was in memory before each odd file is read. */
const table before = {
    {{"OLDNAMEISLONG", -1}, {"OLDTWOTHREE", 2}, {"OLDTHREE", 3}, {"OLDFOUR", 4}, {"OLDFIVE", -1}}};
/* The file whose first bytes each short file holds. */
const table on_disk = {
    {{"ALPHA", 500}, {"FOXTROT", 0x1234}, {"GOLF", 7}, {"HOTEL", 8}, {"INDIA", 0x1234}}};

struct short_file_case {
    const char *what;
    size_t size;
    table expected;
};

const short_file_case short_file_cases[] = {
    {"an empty file changes nothing", 0, before},
    {"one byte is the first letter of the first name",
     1,
     {{{"ALDNAMEISLONG", -1}, before[1], before[2], before[3], before[4]}}},
    {"a whole first record", 20, {{on_disk[0], before[1], before[2], before[3], before[4]}}},
    {"a name cut short keeps the rest of the old name",
     27,
     {{on_disk[0], {"FOXTROTHREE", 2}, before[2], before[3], before[4]}}},
    {"a score cut after two bytes keeps the old high bytes",
     98,
     {{on_disk[0],
       on_disk[1],
       on_disk[2],
       on_disk[3],
       {"INDIA", static_cast<int32_t>(0xffff1234u)}}}},
    {"one byte short keeps the old top byte",
     99,
     {{on_disk[0],
       on_disk[1],
       on_disk[2],
       on_disk[3],
       {"INDIA", static_cast<int32_t>(0xff001234u)}}}},
    {"exactly one hundred bytes", 100, on_disk},
};

TEST_F(HighScores, ShortFileSuppliesOnlyTheBytesItHolds)
{
    bytes full = file_of(on_disk);
    for (const short_file_case &c : short_file_cases) {
        SCOPED_TRACE(c.what);
        set_table(before);
        write_bytes(path("highscore.dat"), bytes(full.begin(), full.begin() + c.size));

        read_highscore_table();

        for (int n = 0; n < 5; n++) {
            EXPECT_EQ(name_at(n), c.expected[n].name) << "entry " << n;
            EXPECT_EQ(highlist[n].high_score, c.expected[n].score) << "entry " << n;
        }
    }
}

TEST_F(HighScores, LongFileIsReadOnlyToItsHundredthByteAndLeftAsItIs)
{
    bytes file = file_of(on_disk);
    bytes tail(60);
    put_record(tail, 0, "KILO", 999999);
    put_record(tail, 1, "LIMA", 999998);
    file.insert(file.end(), tail.begin(), tail.begin() + 50);
    write_bytes(path("highscore.dat"), file);
    set_table(before);

    read_highscore_table();
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(name_at(n), on_disk[n].name) << "entry " << n;
        EXPECT_EQ(highlist[n].high_score, on_disk[n].score) << "entry " << n;
    }
    EXPECT_EQ(read_bytes(path("highscore.dat")), file);

    /* The next rewrite makes it a file of exactly 100 bytes again. */
    score = 600;
    check_highscore();
    ASSERT_EQ(table_entry_flag, 1);
    std::snprintf(name, sizeof name, "%s", "JULIET");
    enter_into_table();
    EXPECT_EQ(read_bytes(path("highscore.dat")),
              file_of({{{"JULIET", 600}, on_disk[0], on_disk[1], on_disk[2], on_disk[3]}}));
}

TEST_F(HighScores, MissingFileLeavesTheTableAsItWas)
{
    set_table(before);

    read_highscore_table();
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(name_at(n), before[n].name) << "entry " << n;
        EXPECT_EQ(highlist[n].high_score, before[n].score) << "entry " << n;
    }

    /* The test for a high score goes on with the table it has. */
    score = 0;
    table_entry_flag = 0;
    check_highscore();
    EXPECT_EQ(table_entry_flag, 1) << "0 is above the stored -1";
}

/* Names that fill their 15 bytes with no terminator, each followed by a pad
 * byte and score bytes that are not zero either, so that reading on past
 * the last record's name would run off the end of the table. */
bytes unterminated_file()
{
    bytes file(100);
    for (int n = 0; n < 5; n++) {
        unsigned char *r = file.data() + 20 * n;
        for (int i = 0; i < 15; i++)
            r[i] = static_cast<unsigned char>('A' + n + i);
        r[15] = 'p';
        r[16] = r[17] = r[18] = 0xff;
        r[19] = static_cast<unsigned char>(0xf0 + n);
    }
    return file;
}

std::string unterminated_name(int n)
{
    std::string s;
    for (int i = 0; i < 14; i++)
        s += static_cast<char>('A' + n + i);
    return s;
}

TEST_F(HighScores, NameWithoutTerminatorEndsAtItsFieldsLastByte)
{
    write_bytes(path("highscore.dat"), unterminated_file());

    read_highscore_table();
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        ASSERT_LT(strnlen(highlist[n].high_name, 15), 15u) << "name not ended within its field";
        EXPECT_EQ(std::string(highlist[n].high_name), unterminated_name(n));
        EXPECT_EQ(highlist[n].high_score, static_cast<int32_t>(0xf0ffffffu + (n << 24)));
    }

    /* A new best score moves every such name down; each copy stays in its
     * field and the fifth is dropped. */
    score = 1;
    check_highscore();
    ASSERT_EQ(table_entry_flag, 1);
    std::snprintf(name, sizeof name, "%s", "NEWBEST");
    enter_into_table();

    bytes written = read_bytes(path("highscore.dat"));
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(written.data())), "NEWBEST");
    for (int n = 1; n < 5; n++) {
        SCOPED_TRACE(n);
        const unsigned char *r = written.data() + 20 * n;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r), 14), unterminated_name(n - 1));
        EXPECT_EQ(r[14], 0) << "the moved name is not ended within its field";
    }
}

/* ---------------------------------------------------------------------
 * A rewrite that fails keeps the old file.
 */

struct rewrite_case {
    const char *what;
    bool has_old_file;
    mode_t dir_mode;
    mode_t file_mode;
    bool unprivileged;       /* run as a user the permissions apply to */
    bool file_size_limit;    /* no file may grow: the disk is as good as full */
    bool directory_in_place; /* highscore.dat is a directory */
    bool succeeds;
};

const rewrite_case rewrite_cases[] = {
    {"a writable directory and file (the rewrite works)", true, 0777, 0666, true, false, false,
     true},
    {"no old file (the rewrite creates it)", false, 0777, 0, true, false, false, true},
    {"a read-only directory", true, 0555, 0644, true, false, false, false},
    {"a read-only file in a writable directory", true, 0777, 0444, true, false, false, false},
    {"a full disk", true, 0755, 0644, false, true, false, false},
    {"a directory in the file's place", false, 0755, 0, false, false, true, false},
};

constexpr uid_t unprivileged_id = 65534;
constexpr int cannot_drop_privileges = 77;

TEST_F(HighScores, FailedRewriteKeepsTheOldFileAndSaysSoOnStandardError)
{
    /* Other users must be able to reach the case directories. */
    ASSERT_EQ(chmod(dir_->path().c_str(), 0755), 0);
    const bytes old_file = file_of(five_scores);
    const table after = {
        {{"NEWBEST", 1000}, five_scores[0], five_scores[1], five_scores[2], five_scores[3]}};
    const table blank = {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}};

    int n = 0;
    for (const rewrite_case &c : rewrite_cases) {
        SCOPED_TRACE(c.what);
        std::string dir = path("case" + std::to_string(n++));
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string file = dir + "/highscore.dat";
        if (c.has_old_file) {
            write_bytes(file, old_file);
            ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
        }
        if (c.directory_in_place) {
            ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
            write_bytes(file + "/keep", old_file);
        }
        ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
        const std::set<std::string> files_before = files_in(dir);
        /* Pipes, not files: the file size limit would stop the report too. */
        int out_pipe[2], err_pipe[2];
        ASSERT_EQ(pipe(out_pipe), 0);
        ASSERT_EQ(pipe(err_pipe), 0);

        /* The game in a child process, so that it may run as another user
         * and under a file size limit. */
        set_table(five_scores);
        score = 1000;
        std::snprintf(name, sizeof name, "%s", "NEWBEST");
        /* Afterwards the table in memory is what the file holds: the new
         * one, the old one, or nothing for a folder that cannot be read. */
        const bytes memory_after = file_of(c.succeeds             ? after
                                           : c.directory_in_place ? blank
                                                                  : five_scores);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
                _exit(2);
            if (c.unprivileged && geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 ||
                    setuid(unprivileged_id) != 0)
                    _exit(cannot_drop_privileges);
            }
            if (c.file_size_limit) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit none = {0, 0};
                if (setrlimit(RLIMIT_FSIZE, &none) != 0)
                    _exit(3);
            }
            if (chdir(dir.c_str()) != 0)
                _exit(4);
            enter_into_table();
            std::fflush(nullptr);
            unsigned char image[100];
            highscore_table_to_bytes(image);
            if (bytes(image, image + 100) != memory_after)
                _exit(5);
            _exit(0);
        }
        close(out_pipe[1]);
        close(err_pipe[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::string out = read_all(out_pipe[0]);
        std::string err = read_all(err_pipe[0]);
        ASSERT_TRUE(WIFEXITED(status)) << "the game crashed, status " << status;
        if (WEXITSTATUS(status) == cannot_drop_privileges) {
            ADD_FAILURE() << "cannot run as user " << unprivileged_id
                          << " to make the permissions count";
            continue;
        }
        ASSERT_NE(WEXITSTATUS(status), 5) << "the table in memory is not what the file holds";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the game did not go on after the rewrite";

        EXPECT_EQ(out, "") << "nothing goes to standard output";
        EXPECT_EQ(files_in(dir), c.succeeds ? std::set<std::string>{"highscore.dat"} : files_before)
            << "a temporary file was left behind";
        if (c.succeeds) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(read_bytes(file), file_of(after));
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            if (c.has_old_file) {
                EXPECT_EQ(st.st_mode & 0777, c.file_mode) << "the permissions changed";
            }
        } else {
            EXPECT_FALSE(err.empty()) << "the failure was not reported";
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "not exactly one line: " << err;
            EXPECT_NE(err.find("highscore.dat"), std::string::npos) << err;
            if (c.has_old_file) {
                EXPECT_EQ(read_bytes(file), old_file) << "the old table was not kept";
            }
            if (c.directory_in_place) {
                EXPECT_EQ(read_bytes(file + "/keep"), old_file);
            }
        }
    }
}

/* ---------------------------------------------------------------------
 * Saving a table that others share: other games, links, odd things in the
 * file's place.
 */

struct child_result {
    bool ended;      /* false: it was still running when its time was up */
    int status;      /* waitpid status */
    std::string err; /* what it wrote on standard error */
};

/* Runs `body` in a child process in this working directory, its result
 * the exit status, with standard error kept; as the unprivileged user when
 * asked and the tests run as root. A child still running after
 * `timeout_ms` is killed. */
child_result run_in_child(const std::function<int()> &body, bool unprivileged = false,
                          int timeout_ms = 10000)
{
    int err_pipe[2];
    if (pipe(err_pipe) != 0)
        return {false, 0, "no pipe"};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(err_pipe[0]);
        if (dup2(err_pipe[1], 2) < 0)
            _exit(2);
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 ||
             setuid(unprivileged_id) != 0))
            _exit(cannot_drop_privileges);
        int r = body();
        std::fflush(nullptr);
        _exit(r);
    }
    close(err_pipe[1]);
    child_result result{false, 0, ""};
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (waitpid(pid, &result.status, WNOHANG) == pid) {
            result.ended = true;
            break;
        }
        usleep(10000);
    }
    if (!result.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &result.status, 0);
    }
    result.err = read_all(err_pipe[0]);
    return result;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

/* The table in memory as a file's bytes. */
bytes table_in_memory()
{
    unsigned char image[100];
    highscore_table_to_bytes(image);
    return bytes(image, image + 100);
}

struct merge_case {
    const char *what;
    table at_game_over;       /* the file when this game ended */
    std::optional<table> now; /* the file when the name is entered; none: gone */
    int32_t score;
    table expected; /* the file, and the table in memory, afterwards */
    bool written;   /* false: the file is left byte for byte */
};

const merge_case merge_cases[] = {
    {"nothing changed since the game ended",
     five_scores,
     five_scores,
     350,
     {{five_scores[0], five_scores[1], {"NEWCOMER", 350}, five_scores[2], five_scores[3]}},
     true},
    {"another game saved a better score meanwhile: both are kept",
     five_scores,
     table{{{"OTHER", 600}, five_scores[0], five_scores[1], five_scores[2], five_scores[3]}},
     350,
     {{{"OTHER", 600}, five_scores[0], five_scores[1], {"NEWCOMER", 350}, five_scores[2]}},
     true},
    {"another game saved an equal score first: the later one goes below it",
     five_scores,
     table{{five_scores[0], five_scores[1], {"OTHER", 350}, five_scores[2], five_scores[3]}},
     350,
     {{five_scores[0], five_scores[1], {"OTHER", 350}, {"NEWCOMER", 350}, five_scores[2]}},
     true},
    {"another game saved a lower score: it moves down",
     five_scores,
     table{{five_scores[0], five_scores[1], five_scores[2], five_scores[3], {"OTHER", 150}}},
     450,
     {{five_scores[0], {"NEWCOMER", 450}, five_scores[1], five_scores[2], five_scores[3]}},
     true},
    {"other games pushed the score out of the five best: it is not added",
     five_scores,
     table{{{"P", 600}, {"Q", 550}, {"R", 520}, {"S", 510}, {"T", 505}}},
     101,
     {{{"P", 600}, {"Q", 550}, {"R", 520}, {"S", 510}, {"T", 505}}},
     false},
    {"an equal score took the last place first: the later one is not added",
     five_scores,
     table{{five_scores[0], five_scores[1], five_scores[2], five_scores[3], {"OTHER", 101}}},
     101,
     {{five_scores[0], five_scores[1], five_scores[2], five_scores[3], {"OTHER", 101}}},
     false},
    {"the file went since the game ended: the table read then is kept",
     five_scores,
     std::nullopt,
     350,
     {{five_scores[0], five_scores[1], {"NEWCOMER", 350}, five_scores[2], five_scores[3]}},
     true},
};

TEST_F(HighScores, SavePlacesTheScoreInTheTableAsItIsOnDiskNow)
{
    for (const merge_case &c : merge_cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("highscore.dat"), file_of(c.at_game_over));
        score = c.score;
        table_entry_flag = 0;
        check_highscore();
        ASSERT_EQ(table_entry_flag, 1);

        /* Another game saves while this one's player types a name. */
        if (c.now)
            write_bytes(path("highscore.dat"), file_of(*c.now));
        else
            ASSERT_EQ(unlink(path("highscore.dat").c_str()), 0);
        struct stat before_save;
        stat(path("highscore.dat").c_str(), &before_save);

        std::snprintf(name, sizeof name, "%s", "NEWCOMER");
        enter_into_table();

        EXPECT_EQ(read_bytes(path("highscore.dat")), file_of(c.expected));
        EXPECT_EQ(table_in_memory(), file_of(c.expected))
            << "the listing would differ from the file";
        EXPECT_EQ(files_in(dir_->path()), std::set<std::string>{"highscore.dat"});
        if (!c.written) {
            struct stat after_save;
            ASSERT_EQ(stat(path("highscore.dat").c_str(), &after_save), 0);
            EXPECT_EQ(after_save.st_ino, before_save.st_ino) << "the file was rewritten";
        }
    }
}

/* Sleeps a tenth of a second halfway through each write: without the lock,
 * games saving at once would read the same table and each write over the
 * others'. */
void slow_write()
{
    usleep(100000);
}

TEST_F(HighScores, GamesSavingAtOnceKeepEveryScoreThatBelongsInTheFiveBest)
{
    /* Six games ended on the same table of low scores; all six wait at the
     * name entry, then all press Enter at once. The five best stay. */
    write_bytes(path("highscore.dat"),
                file_of({{{"A", -1}, {"B", -2}, {"C", -3}, {"D", -4}, {"E", -5}}}));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> games;
    for (int g = 0; g < 6; g++) {
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            score = 10 * (g + 1);
            check_highscore();
            if (table_entry_flag != 1)
                _exit(3);
            std::snprintf(name, sizeof name, "GAME%d", g + 1);
            highscore_save_pause = slow_write;
            char c;
            if (read(go[0], &c, 1) != 0)
                _exit(4);
            enter_into_table();
            _exit(0);
        }
        games.push_back(pid);
    }
    close(go[0]);
    close(go[1]); /* every game goes on at once */
    for (pid_t pid : games) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(
        read_bytes(path("highscore.dat")),
        file_of({{{"GAME6", 60}, {"GAME5", 50}, {"GAME4", 40}, {"GAME3", 30}, {"GAME2", 20}}}));
    EXPECT_EQ(files_in(dir_->path()), std::set<std::string>{"highscore.dat"});
}

TEST_F(HighScores, SaveWaitsForAnotherGamesLockAndGivesUpAfterAWhile)
{
    struct lock_case {
        const char *what;
        int held_ms; /* how long the other game keeps the lock; -1: throughout */
        bool saved;
    };
    const lock_case cases[] = {
        {"the other game lets go soon: the save waits and goes through", 300, true},
        {"the other game keeps it: nothing is saved, and a line says so", -1, false},
    };
    const table saved = {
        {{"NEWBEST", 1000}, five_scores[0], five_scores[1], five_scores[2], five_scores[3]}};
    for (const lock_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("highscore.dat"), file_of(five_scores));
        int dir_fd = open(dir_->path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir_fd, 0);
        ASSERT_EQ(flock(dir_fd, LOCK_EX), 0);
        std::thread release;
        if (c.held_ms >= 0)
            release = std::thread([&] {
                usleep(static_cast<useconds_t>(c.held_ms) * 1000);
                /* The child shares the lock's descriptor: let it go
                 * outright, not just close this copy. */
                flock(dir_fd, LOCK_UN);
                close(dir_fd);
            });

        child_result r = run_in_child([&] {
            highscore_lock_wait_ms = 1500;
            score = 1000;
            check_highscore();
            std::snprintf(name, sizeof name, "%s", "NEWBEST");
            enter_into_table();
            return table_in_memory() == file_of(c.saved ? saved : five_scores) ? 0 : 5;
        });
        if (release.joinable())
            release.join();
        else
            close(dir_fd);

        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << "status " << r.status << ": the table in memory is not what the file holds";
        EXPECT_EQ(read_bytes(path("highscore.dat")), file_of(c.saved ? saved : five_scores));
        EXPECT_EQ(files_in(dir_->path()), std::set<std::string>{"highscore.dat"});
        if (c.saved) {
            EXPECT_EQ(r.err, "");
        } else {
            ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find("another game kept highscore.dat locked"), std::string::npos)
                << r.err;
        }
    }
}

struct link_case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> links; /* link, what it names */
    const char *table;                                      /* the file itself */
    bool table_there;                                       /* false: made by the save */
};

TEST_F(HighScores, LinkedTableIsUpdatedWhereItLivesAndTheLinkStays)
{
    const std::string shared_dir = path("shared");
    const link_case cases[] = {
        {"a relative link", {{"highscore.dat", "shared/table.dat"}}, "shared/table.dat", true},
        {"an absolute link",
         {{"highscore.dat", shared_dir + "/table.dat"}},
         "shared/table.dat",
         true},
        {"a link to a link",
         {{"highscore.dat", "next"}, {"next", "shared/table.dat"}},
         "shared/table.dat",
         true},
        {"a relative link counts from its own folder",
         {{"highscore.dat", "sub/link"}, {"sub/link", "../shared/table.dat"}},
         "shared/table.dat",
         true},
        {"a link to a table still to be made",
         {{"highscore.dat", "shared/new.dat"}},
         "shared/new.dat",
         false},
    };
    for (const link_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("shared"));
        std::filesystem::remove_all(path("sub"));
        for (const char *f : {"highscore.dat", "next"})
            unlink(path(f).c_str());
        ASSERT_EQ(mkdir(path("shared").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
        if (c.table_there)
            write_bytes(path(c.table), file_of(five_scores));
        for (const auto &l : c.links)
            ASSERT_EQ(symlink(l.second.c_str(), path(l.first).c_str()), 0) << l.first;

        set_table(c.table_there ? table{} : five_scores);
        score = 450;
        check_highscore();
        ASSERT_EQ(table_entry_flag, 1);
        EXPECT_EQ(table_in_memory(), file_of(five_scores))
            << "the table was not read through the link";
        std::snprintf(name, sizeof name, "%s", "LINKED");
        enter_into_table();

        const table expected = {
            {five_scores[0], {"LINKED", 450}, five_scores[1], five_scores[2], five_scores[3]}};
        EXPECT_EQ(read_bytes(path(c.table)), file_of(expected));
        for (const auto &l : c.links) {
            char target[4096];
            ssize_t n = readlink(path(l.first).c_str(), target, sizeof target);
            ASSERT_GT(n, 0) << l.first << " is no longer a link";
            EXPECT_EQ(std::string(target, static_cast<size_t>(n)), l.second);
        }
        EXPECT_EQ(files_in(path("shared")),
                  std::set<std::string>{std::filesystem::path(c.table).filename()})
            << "a temporary file was left beside the table";
        struct stat st;
        ASSERT_EQ(stat(path(c.table).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

struct odd_table_case {
    const char *what;
    std::function<void(const std::string &dir)> make;
    bool unprivileged; /* as a user the permissions apply to */
    const char *told;  /* what the lines say is wrong */
    bool read_told;    /* reading it is told (else only the save is) */
};

TEST_F(HighScores, TableThatCannotBeReadIsToldOnceShownEmptyAndNeverSavedOver)
{
    ASSERT_EQ(chmod(dir_->path().c_str(), 0755), 0);
    const odd_table_case cases[] = {
        {"a FIFO with no writer",
         [](const std::string &d) { ASSERT_EQ(mkfifo((d + "/highscore.dat").c_str(), 0666), 0); },
         false, "highscore.dat is a FIFO", true},
        {"a folder",
         [](const std::string &d) {
             ASSERT_EQ(mkdir((d + "/highscore.dat").c_str(), 0777), 0);
             write_bytes(d + "/highscore.dat/keep", file_of(five_scores));
         },
         false, "highscore.dat is a folder", true},
        {"a link to a device",
         [](const std::string &d) {
             ASSERT_EQ(symlink("/dev/zero", (d + "/highscore.dat").c_str()), 0);
         },
         false, "highscore.dat (linked to /dev/zero) is a device", true},
        {"a file the player may not read",
         [](const std::string &d) {
             write_bytes(d + "/highscore.dat", file_of(five_scores));
             ASSERT_EQ(chmod((d + "/highscore.dat").c_str(), 0222), 0);
         },
         true, "highscore.dat: Permission denied", true},
        {"links in a loop",
         [](const std::string &d) {
             ASSERT_EQ(symlink("loop", (d + "/highscore.dat").c_str()), 0);
             ASSERT_EQ(symlink("highscore.dat", (d + "/loop").c_str()), 0);
         },
         false, "highscore.dat: Too many levels of symbolic links", true},
        {"a link into a folder that is not there",
         [](const std::string &d) {
             ASSERT_EQ(symlink("gone/table.dat", (d + "/highscore.dat").c_str()), 0);
         },
         false, "No such file or directory", false},
    };
    int n = 0;
    for (const odd_table_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = path("case" + std::to_string(n++));
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        c.make(dir);
        const std::set<std::string> files_before = files_in(dir);
        std::set<std::string> inside_before;
        struct stat st;
        if (lstat((dir + "/highscore.dat").c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            inside_before = files_in(dir + "/highscore.dat");

        child_result r = run_in_child(
            [&] {
                if (chdir(dir.c_str()) != 0)
                    return 4;
                set_table(five_scores);
                /* Read at game over, and again for the listing. */
                score = 1000;
                check_highscore();
                read_highscore_table();
                if (c.read_told && table_in_memory() != bytes(100, 0))
                    return 5;
                if (table_entry_flag != 1)
                    return 6;
                std::snprintf(name, sizeof name, "%s", "NOTSAVED");
                enter_into_table();
                if (c.read_told && table_in_memory() != bytes(100, 0))
                    return 7;
                return 0;
            },
            c.unprivileged, 5000);

        ASSERT_TRUE(r.ended) << "the game blocked on it";
        ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
        ASSERT_NE(WEXITSTATUS(r.status), cannot_drop_privileges);
        EXPECT_EQ(WEXITSTATUS(r.status), 0)
            << "5, 7: the table is not empty; 6: 1000 did not qualify";
        std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), c.read_told ? 2u : 1u) << r.err;
        if (c.read_told) {
            EXPECT_EQ(lines[0].rfind("quadfall: can't read the high scores (", 0), 0u) << lines[0];
        }
        EXPECT_EQ(lines.back().rfind("quadfall: couldn't save the high scores (", 0), 0u)
            << lines.back();
        for (const std::string &line : lines)
            EXPECT_NE(line.find(c.told), std::string::npos) << line;

        EXPECT_EQ(files_in(dir), files_before) << "something was made beside it";
        if (!inside_before.empty()) {
            EXPECT_EQ(files_in(dir + "/highscore.dat"), inside_before);
        }
        ASSERT_EQ(lstat((dir + "/highscore.dat").c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            chmod((dir + "/highscore.dat").c_str(), 0644);
            EXPECT_EQ(read_bytes(dir + "/highscore.dat"), file_of(five_scores));
        }
    }
}

/* Holds the save between the two halves of its write for good: the way
 * out of the game has to come from elsewhere. */
void endless_write()
{
    for (;;)
        pause();
}

TEST_F(HighScores, SaveCutShortOnTheWayOutLeavesNoTemporaryFile)
{
    write_bytes(path("highscore.dat"), file_of(five_scores));
    /* Another game's temporary file, which is not this game's to remove. */
    write_bytes(path("highscore.dat.OTHER1"), bytes(50, 1));
    const std::string dir = dir_->path();

    child_result r = run_in_child([&] {
        /* No save under way: nothing is removed. */
        remove_unfinished_write();
        if (files_in(dir).size() != 2)
            return 3;
        score = 1000;
        check_highscore();
        std::snprintf(name, sizeof name, "%s", "NEVER");
        highscore_save_pause = endless_write;
        /* The way out, from another thread, once the save is half written. */
        std::thread([dir] {
            for (;;) {
                for (const std::string &f : files_in(dir))
                    if (f.rfind("highscore.dat.", 0) == 0 && f != "highscore.dat.OTHER1" &&
                        std::filesystem::file_size(dir + "/" + f) == 50) {
                        remove_unfinished_write();
                        _exit(0);
                    }
                usleep(1000);
            }
        }).detach();
        enter_into_table();
        return 4;
    });
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"highscore.dat", "highscore.dat.OTHER1"}));
    EXPECT_EQ(read_bytes(path("highscore.dat")), file_of(five_scores));
}

/* ---------------------------------------------------------------------
 * The rows of the HIGHSCORES screen as the game draws them into its frame,
 * compared pixel for pixel with the texts drawn by the library where they
 * belong: names at x 210, scores as unsigned numbers at x 345, rows 30
 * pixels apart from y 240, in colour 17 of the title palette.
 */

struct shown_row {
    std::string name;
    std::string score;
};

struct listing_case {
    const char *what;
    bytes file;
    shown_row rows[5];
};

bytes records(const table &t, std::initializer_list<int> unterminated = {})
{
    bytes file = file_of(t);
    for (int n : unterminated)
        file[20 * n + 15] = 'P';
    return file;
}

const listing_case listing_cases[] = {
    {"a file of zeros lists five empty names with the score 0",
     bytes(100, 0),
     {{"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}}},
    {"names and scores; a stored -1 lists as 4294967295",
     records({{{"ALPHA", INT32_MAX},
               {"BRAVO", 1000},
               {"", 0},
               {"MINUS", -1},
               {"ABCDEFGHIJK", INT32_MIN}}}),
     /* Six digits fill the score column to the box's edge: a longer
      * score is cut there. */
     {{"ALPHA", "214748"},
      {"BRAVO", "1000"},
      {"", "0"},
      {"MINUS", "429496"},
      {"ABCDEFGHIJK", "214748"}}},
    /* The pad byte and the score bytes that follow these names are not
     * zero either: a name read on past its field would run into them and,
     * for the last record, off the end of the table. */
    {"names without a terminator end at their field's last byte",
     records({{{"SHORT", 1},
               {"ABCDEFGHIJKLMNO", -13},
               {"", 2},
               {"X", 3},
               {"ZYXWVUTSRQPONML", static_cast<int32_t>(0xf3ffffffu)}}},
             {1, 4}),
     /* Eleven letters, as many as a player types, fill the name column
      * up to a space before the scores. */
     {{"SHORT", "1"}, {"ABCDEFGHIJK", "429496"}, {"", "2"}, {"X", "3"}, {"ZYXWVUTSRQP", "409364"}}},
    /* A table from elsewhere, or damaged: bytes the game's font has no
     * glyph for, which the library would take for UTF-8 (0xb0 to 0xb9
     * drawn as digits, a name that starts with 0x80 drawn as nothing). */
    {"bytes without a glyph are drawn as a question mark",
     records({{{"\x80\x81X", 999999},
               {"A\xb0\xb5\xb9"
                "B",
                5},
               {"\xff\xfe\x7f\x01", 4},
               {"\xc3\xa9t\xc3\xa9", 3},
               {"OK", 2}}}),
     {{"??X", "999999"}, {"A???B", "5"}, {"????", "4"}, {"??t??", "3"}, {"OK", "2"}}},
};

/* The same working directory, with the game's display up. */
class HighScoreListing : public HighScores
{
  protected:
    void SetUp() override
    {
        /* The display first: it moves into a directory of its own. */
        ASSERT_TRUE(start_game_display()) << "no X display for the game";
        HighScores::SetUp();
    }
};

TEST_F(HighScoreListing, RowsShowEachNameAndItsScoreAsAnUnsignedNumber)
{
    FONT *font_main = pictures::font_of(data);
    BITMAP *expected = create_bitmap(640, 480);
    ASSERT_NE(expected, nullptr);

    for (const listing_case &c : listing_cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("highscore.dat"), c.file);
        std::memset(highlist, 0x41, sizeof highlist);

        clear_to_color(buffer, 0);
        display_highscores(buffer, data);

        clear_to_color(expected, 0);
        for (int i = 0; i < 5; i++) {
            textout_ex(expected, font_main, c.rows[i].name.c_str(), 210, 240 + 30 * i, 17, -1);
            textout_ex(expected, font_main, c.rows[i].score.c_str(), 345, 240 + 30 * i, 17, -1);
        }
        int differing = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (getpixel(buffer, x, y) != getpixel(expected, x, y) && differing++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        EXPECT_EQ(differing, 0) << "first at (" << first_x << ", " << first_y << ")";
    }
    destroy_bitmap(expected);
}

} // namespace
