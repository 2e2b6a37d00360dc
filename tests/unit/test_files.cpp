// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The files the game reads whole or writes, against what a path may name:
 * a plain file, a link to one, a chain of links, links in a loop, a FIFO, a
 * character device, a folder, nothing at all, a file the player may not
 * read, a plain file on a full file system. Each kind is tried three ways:
 * the files module itself (a read and a write), the settings file (read at
 * start, the options written back twice), and the high-score table (read
 * at game over, a name saved). Only a plain file is ever read or replaced;
 * whatever else stands there is left as it was, one line says so, and
 * nothing is left beside it.
 *
 * Each kind is a test of its own, in a process of its own, so that what the
 * game tells once a run is told in each. The full file system is a small
 * tmpfs mounted for the test (the tests run as root); the file the player
 * may not read is read on a thread without the two capabilities by which
 * root reads any file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "../support/file_bytes.h"
#include "../support/highscore_file.h"
#include "../support/temp_dir.h"
#include "game_display.h"
#include "global.h"
#include "highscore.h"
#include "program/files.h"
#include "program/settings.h"
#include "program/settings_options.h"

namespace
{

/* What a path names in one case, and what the game makes of it. */
struct kind_case {
    const char *name;
    /* Lays the thing out as `file` in `dir`, with `content` where it is a
     * plain file. */
    void (*make)(const std::string &dir, const std::string &file, const std::string &content);
    /* Where the plain file that gets written lies, relative to dir, or
     * nullptr where nothing may be written. */
    const char *written;
    bool as_player;        /* read by a player, to whom the permissions apply */
    bool full;             /* on a full file system */
    file_read read;        /* what the files module's read finds */
    const char *why;       /* the reason said, in the settings' words: after "(" */
    const char *table_why; /* the table's: after "highscore.dat" */
};

void write_text(const std::string &path, const std::string &text)
{
    files::write_bytes(path, files::bytes(text.begin(), text.end()));
}

std::string read_text(const std::string &path)
{
    const files::bytes b = files::read_bytes(path);
    return std::string(b.begin(), b.end());
}

void plain(const std::string &dir, const std::string &file, const std::string &content)
{
    write_text(dir + "/" + file, content);
}

void make_link(const std::string &to, const std::string &at)
{
    ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0) << at;
}

const kind_case kinds[] = {
    {"PlainFile", plain, "", false, false, read_done, nullptr, nullptr},
    {"LinkToAPlainFile",
     [](const std::string &d, const std::string &f, const std::string &c) {
         ASSERT_EQ(mkdir((d + "/real").c_str(), 0755), 0);
         plain(d, "real/" + f, c);
         make_link("real/" + f, d + "/" + f);
     },
     "real/", false, false, read_done, nullptr, nullptr},
    {"ChainOfLinks",
     [](const std::string &d, const std::string &f, const std::string &c) {
         ASSERT_EQ(mkdir((d + "/a").c_str(), 0755), 0);
         ASSERT_EQ(mkdir((d + "/b").c_str(), 0755), 0);
         plain(d, "b/" + f, c);
         make_link(d + "/b/" + f, d + "/a/middle"); /* absolute */
         make_link("a/middle", d + "/" + f);        /* relative to its folder */
     },
     "b/", false, false, read_done, nullptr, nullptr},
    {"LinksInALoop",
     [](const std::string &d, const std::string &f, const std::string &) {
         make_link("loop", d + "/" + f);
         make_link(f, d + "/loop");
     },
     nullptr, false, false, read_refused, "Too many levels of symbolic links",
     ": Too many levels of symbolic links"},
    {"Fifo",
     [](const std::string &d, const std::string &f, const std::string &) {
         ASSERT_EQ(mkfifo((d + "/" + f).c_str(), 0666), 0);
     },
     nullptr, false, false, read_refused, "it is a FIFO", " is a FIFO"},
    {"CharacterDevice",
     [](const std::string &d, const std::string &f, const std::string &) {
         /* A node of the null device of its own, never the system's. */
         ASSERT_EQ(mknod((d + "/" + f).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     nullptr, false, false, read_refused, "it is a device", " is a device"},
    {"Folder",
     [](const std::string &d, const std::string &f, const std::string &c) {
         ASSERT_EQ(mkdir((d + "/" + f).c_str(), 0755), 0);
         plain(d, f + "/keep", c);
     },
     nullptr, false, false, read_refused, "Is a directory", " is a folder"},
    {"Missing", [](const std::string &, const std::string &, const std::string &) {}, "", false,
     false, read_missing, nullptr, nullptr},
    {"UnreadableFile",
     [](const std::string &d, const std::string &f, const std::string &c) {
         plain(d, f, c);
         ASSERT_EQ(chmod((d + "/" + f).c_str(), 0), 0);
     },
     nullptr, true, false, read_refused, "Permission denied", ": Permission denied"},
    {"FullFileSystem", plain, nullptr, false, true, read_done, "No space left on device",
     ", writing: No space left on device"},
};

std::ostream &operator<<(std::ostream &out, const kind_case &c)
{
    return out << c.name;
}

/* Runs `body` on a thread of its own without the capabilities by which
 * root reads and writes any file (capabilities belong to each thread), so
 * that the permissions count for it as for a player. */
void as_player(const std::function<void()> &body)
{
    std::thread player([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        body();
    });
    player.join();
}

/* Every name in `dir` and, for folders, in them: what a test compares
 * before and after. */
std::set<std::string> tree_of(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(e.path().string().substr(dir.size()));
    return names;
}

/* The bytes of whatever the path names now, or "" for what is no plain
 * file; its kind as the files module says it. */
std::string kind_at(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        return "link to " + std::string(to, n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (S_ISFIFO(st.st_mode))
        return "FIFO";
    if (S_ISCHR(st.st_mode))
        return "device " + std::to_string(major(st.st_rdev)) + "," +
               std::to_string(minor(st.st_rdev));
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file";
}

class FileKinds : public ::testing::TestWithParam<kind_case>
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(chmod(top_.path().c_str(), 0755), 0);
        dir_ = top_.path();
        if (GetParam().full) {
            dir_ = top_ / "full";
            ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
            ASSERT_EQ(mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0)
                << "a small tmpfs could not be mounted (" << std::strerror(errno)
                << "): these tests run as root";
            mounted_ = true;
        }
    }

    void TearDown() override
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }

    /* Fills the file system the case lies on, if it is the full one. */
    void fill_up()
    {
        if (!GetParam().full)
            return;
        const int fd = open((dir_ + "/ballast").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    /* Lays the case out as `file`, remembers how the folder looks. */
    void lay_out(const std::string &file, const std::string &content)
    {
        GetParam().make(dir_, file, content);
        fill_up();
        before_ = tree_of(dir_);
        kind_before_ = kind_at(dir_ + "/" + file);
    }

    /* After a write: a written case's plain file holds `written`, and the
     * path is what it was; anything else is left exactly as it was. */
    void expect_outcome(const std::string &file, const std::string &content,
                        const std::string &written)
    {
        const kind_case &c = GetParam();
        const std::string path = dir_ + "/" + file;
        if (c.written) {
            EXPECT_EQ(read_text(dir_ + "/" + c.written + file), written);
            std::set<std::string> after = before_;
            after.insert("/" + std::string(c.written) + file);
            EXPECT_EQ(tree_of(dir_), after) << "something else was made, or left";
            EXPECT_EQ(kind_at(path), c.read == read_missing ? "file" : kind_before_)
                << "a link stays a link";
        } else {
            EXPECT_EQ(tree_of(dir_), before_) << "something was made beside it";
            EXPECT_EQ(kind_at(path), kind_before_);
            if (kind_before_ == "file") {
                chmod(path.c_str(), 0644);
                EXPECT_EQ(read_text(path), content) << "the file was changed";
            }
            if (kind_before_ == "folder") {
                EXPECT_EQ(read_text(path + "/keep"), content);
            }
        }
    }

    files::temp_dir top_{"file-kinds"};
    std::string dir_;
    bool mounted_ = false;
    std::set<std::string> before_;
    std::string kind_before_;
};

TEST_P(FileKinds, TheFilesModuleReadsAndReplacesOnlyPlainFiles)
{
    const kind_case &c = GetParam();
    const std::string content = "what was there\n";
    lay_out("thing", content);

    auto run = [&] {
        file_place place;
        const int e = find_file(dir_ + "/thing", place);
        if (std::strcmp(c.name, "LinksInALoop") == 0) {
            EXPECT_EQ(e, ELOOP);
            return;
        }
        ASSERT_EQ(e, 0);
        std::string bytes;
        bool more = true;
        file_problem problem;
        EXPECT_EQ(read_file(place, 4, bytes, more, problem), c.read);
        if (c.read == read_done) {
            EXPECT_EQ(bytes, "what");
            EXPECT_TRUE(more) << "the file holds more than the four bytes read";
        } else {
            EXPECT_EQ(bytes, "");
        }
        const int written = write_file(place, "new", 0600, nullptr, problem);
        EXPECT_EQ(written, c.written ? 0 : -1);
        /* Writing is refused before anything is read: a file the player
         * may not read is one the player may not open for writing. */
        if (!c.written) {
            EXPECT_EQ(file_problem_text("thing", problem),
                      "thing" + std::string(c.as_player
                                                ? ", opening it for writing: Permission denied"
                                                : c.table_why));
        }
    };
    if (c.as_player)
        as_player(run);
    else
        run();
    expect_outcome("thing", content, "new");
    if (c.written && std::strcmp(c.name, "Missing") == 0) {
        struct stat st;
        ASSERT_EQ(stat((dir_ + "/thing").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file takes the mode asked for";
    }
}

TEST_P(FileKinds, TheSettingsFileIsWrittenBackOnlyIntoAPlainFile)
{
    ASSERT_TRUE(start_game_display()) << "no X display for the game";
    const kind_case &c = GetParam();
    const std::string content = "[keys]\nleft = a\n";
    lay_out("quadfall.cfg", content);
    const std::string path = dir_ + "/quadfall.cfg";

    std::string said;
    auto run = [&] {
        ::testing::internal::CaptureStderr();
        load_settings(path, false);
        next_shape_flag = 0;
        remember_options();
        next_shape_flag = 1;
        remember_options();
        said = ::testing::internal::GetCapturedStderr();
    };
    if (c.as_player)
        as_player(run);
    else
        run();
    load_settings("", false);

    /* The file is named as --config names it: a missing one is said. */
    const std::string read_line =
        c.read == read_missing ? "quadfall: " + path +
                                     ": there is no such file; playing with the default "
                                     "settings (a change on the OPTIONS screen makes it)\n"
        : c.read != read_refused ? ""
        : std::strcmp(c.why, "Is a directory") == 0
            ? "quadfall: " + path +
                  ": is a folder, not a settings file; playing with the "
                  "default settings\n"
        : c.why[0] == 'i' ? "quadfall: " + path +
                                ": is not a file, not a settings file; playing with the "
                                "default settings\n"
                          : "quadfall: " + path + ": cannot be read (" + c.why +
                                "); playing with the default settings\n";
    const std::string write_line = c.written ? ""
                                             : "quadfall: the settings file " + path +
                                                   " cannot be written (" + c.why +
                                                   "); the options are not remembered\n";
    EXPECT_EQ(said, read_line + write_line);
    expect_outcome("quadfall.cfg", content,
                   std::string(c.read == read_missing ? "" : content + "\n") +
                       "[options]\nnext_shape = on\nmusic = on\n");
}

TEST_P(FileKinds, TheHighScoreTableIsSavedOnlyIntoAPlainFile)
{
    const kind_case &c = GetParam();
    const files::bytes five =
        files::table_file(std::vector<files::score_entry>(5, files::score_entry{"ACE", 100}));
    const std::string content(five.begin(), five.end());
    lay_out("highscore.dat", content);
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    std::string said;
    auto run = [&] {
        ::testing::internal::CaptureStderr();
        std::memset(highlist, 0, sizeof highlist);
        table_entry_flag = 0;
        score = 500;
        check_highscore();
        EXPECT_EQ(table_entry_flag, 1);
        std::snprintf(name, sizeof name, "%s", "KIND");
        enter_into_table();
        said = ::testing::internal::GetCapturedStderr();
    };
    if (c.as_player)
        as_player(run);
    else
        run();
    ASSERT_EQ(chdir("/"), 0);

    std::string expected;
    if (c.read == read_refused)
        expected += "quadfall: can't read the high scores (highscore.dat" +
                    std::string(c.table_why) +
                    "); the table is shown empty and is not saved over\n";
    if (!c.written)
        expected += "quadfall: couldn't save the high scores (highscore.dat" +
                    std::string(c.table_why) + "); the old highscore.dat is kept\n";
    EXPECT_EQ(said, expected);

    std::vector<files::score_entry> saved(5, files::score_entry{"ACE", 100});
    saved.insert(saved.begin(), files::score_entry{"KIND", 500});
    saved.pop_back();
    if (c.read == read_missing)
        saved = {{"KIND", 500}, {"", 0}, {"", 0}, {"", 0}, {"", 0}};
    const files::bytes after = files::table_file(saved);
    expect_outcome("highscore.dat", content, std::string(after.begin(), after.end()));
}

INSTANTIATE_TEST_SUITE_P(Files, FileKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<kind_case> &test) {
                             return std::string(test.param.name);
                         });

} // namespace
