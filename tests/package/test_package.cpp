// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * test_package.cpp: the Debian package as a player gets it, and its source
 * package as a packager gets it. The packages that scripts/package built
 * (QUADFALL_PACKAGE_DIR names their folder) are checked with lintian; the
 * upstream tarball holds the commit and no build product, and every source
 * file in the source package states the licence debian/copyright gives it.
 * The package is installed with apt on this machine; the files land where
 * desktops, software centres and man find them and are valid there;
 * /usr/games/quadfall, run by the user nobody with a HOME of its own,
 * answers --help and --version without making a folder, shows the title,
 * plays, keeps the high scores in that user's data folder and ends with
 * status 0; apt-get purge takes every file of the package away and leaves
 * the players' tables alone.
 *
 * Installing changes the machine, so ctest does not run this program:
 * scripts/test-package builds the packages and runs it, one at a time. The
 * Package tests run in the order they are written, the purge last, and the
 * SourcePackage tests after them; the package is purged at the end
 * whatever happened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../support/file_bytes.h"
#include "../support/highscore_file.h"
#include "../support/run_command.h"
#include "../support/temp_dir.h"
#include "cycle.h"
#include "harness.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace
{

using files::run_command;

std::string quoted(const std::string &s)
{
    return "'" + s + "'";
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string contents(const fs::path &p)
{
    const files::bytes b = files::read_bytes(p);
    return std::string(b.begin(), b.end());
}

/* The package's version as debian/changelog gives it (1.0-1), and the
 * game's own part of it (1.0). */
std::string package_version()
{
    std::string out;
    run_command("dpkg-parsechangelog -l " QUADFALL_SOURCE_DIR "/debian/changelog -S Version", out);
    return trimmed(out);
}

std::string game_version()
{
    const std::string v = package_version();
    return v.substr(0, v.rfind('-'));
}

std::string architecture()
{
    std::string arch;
    run_command("dpkg --print-architecture", arch);
    return trimmed(arch);
}

/* A file scripts/package left in its folder. */
std::string dist_file(const std::string &name)
{
    const char *dir = std::getenv("QUADFALL_PACKAGE_DIR");
    return std::string(dir ? dir : "") + "/" + name;
}

std::string package_file()
{
    return dist_file("quadfall_" + package_version() + "_" + architecture() + ".deb");
}

std::string source_package_file()
{
    return dist_file("quadfall_" + package_version() + ".dsc");
}

std::string upstream_tarball()
{
    return dist_file("quadfall_" + game_version() + ".orig.tar.xz");
}

bool installed()
{
    std::string out;
    return run_command("dpkg-query -W -f='${Status}' quadfall", out) == 0 &&
           out.find("install ok installed") != std::string::npos;
}

/* apt waits for a lock another install holds rather than failing. */
const std::string apt =
    "env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q ";

/* Installs the package before the first test and purges it after the last. */
class installed_package : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        const std::string deb = package_file();
        if (!std::getenv("QUADFALL_PACKAGE_DIR") || !fs::is_regular_file(deb)) {
            std::fprintf(stderr, "no package %s: scripts/test-package builds it and runs this\n",
                         deb.c_str());
            std::exit(1);
        }
        std::string out;
        if (run_command(apt + "install " + quoted(fs::absolute(deb)), out) != 0 || !installed()) {
            std::fprintf(stderr, "apt-get install %s failed:\n%s\n", deb.c_str(), out.c_str());
            std::exit(1);
        }
    }

    void TearDown() override
    {
        std::string out;
        if (installed() && run_command(apt + "purge quadfall", out) != 0)
            std::fprintf(stderr, "apt-get purge quadfall failed:\n%s\n", out.c_str());
    }
};

const auto *package_environment = ::testing::AddGlobalTestEnvironment(new installed_package);

/* The user the game runs as: nobody, with a HOME of its own that the tests
 * keep until the package is purged. */
struct player {
    files::temp_dir home{"player-home"};
    files::temp_dir data{"player-data"};
    player()
    {
        for (const std::string &dir : {home.path(), data.path()}) {
            const passwd *nobody = getpwnam("nobody");
            const group *nogroup = getgrnam("nogroup");
            if (!nobody || !nogroup || chown(dir.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0 ||
                chmod(dir.c_str(), 0755) != 0) {
                std::fprintf(stderr, "cannot give %s to the user nobody\n", dir.c_str());
                std::abort();
            }
        }
    }
};

player &the_player()
{
    static player p;
    return p;
}

/* What a table held before the package went, to compare afterwards. */
struct kept_table {
    fs::path file;
    files::bytes bytes;
};
std::vector<kept_table> tables_left;

/* Gives the file or folder `p` to nobody. */
void give_to_nobody(const fs::path &p)
{
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << p;
}

/* From the title menu: EXIT, and the game ends with status 0, having
 * printed nothing. The end fades the screen out and shuts the library
 * down, which on a machine running many tests at once may take as long as
 * a start. */
::testing::AssertionResult exit_ends_with_status_zero(game &g)
{
    if (!exit_from_title())
        return ::testing::AssertionFailure() << "EXIT was not taken";
    if (!g.wait_exit(screen_timeout_ms))
        return ::testing::AssertionFailure() << "the game did not end; stderr: " << g.stderr_text();
    if (!WIFEXITED(g.exit_status()) || WEXITSTATUS(g.exit_status()) != 0)
        return ::testing::AssertionFailure() << "waitpid status " << g.exit_status();
    if (!g.stdout_text().empty())
        return ::testing::AssertionFailure() << "it printed: " << g.stdout_text();
    return ::testing::AssertionSuccess();
}

/* Writes `letters` (lower case) one by one. */
void type_letters(const std::string &letters)
{
    for (char c : letters) {
        tap(XK_a + (c - 'a'));
        sleep_ms(150);
    }
}

} // namespace

/* The upload: lintian on the .changes checks it, the source package it
 * lists and the package, each as lintian on it alone would. */
TEST(Package, LintianHasNothingToSayAboutItItsSourceOrTheUpload)
{
    const std::string changes =
        dist_file("quadfall_" + package_version() + "_" + architecture() + ".changes");
    ASSERT_TRUE(fs::is_regular_file(changes));
    const std::string listed = contents(changes);
    for (const std::string &file : {package_file(), source_package_file()}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_NE(listed.find(" " + fs::path(file).filename().string() + "\n"), std::string::npos)
            << file << " is not in the upload:\n"
            << listed;
    }
    std::string out;
    EXPECT_EQ(run_command("lintian --fail-on error,warning " + quoted(changes), out), 0) << out;
    EXPECT_EQ(out.find("E: "), std::string::npos) << out;
    EXPECT_EQ(out.find("W: "), std::string::npos) << out;
}

/* The upstream tarball is the commit's own archive: every file git keeps
 * but the Debian packaging, dated by the commit, and nothing a build
 * makes. Where the working tree differs from the commit, scripts/package
 * takes the working tree as it is, and so does this test. */
TEST(SourcePackage, TheUpstreamTarballHoldsTheCommitAndNoBuildProduct)
{
    const std::string tarball = upstream_tarball();
    ASSERT_TRUE(fs::is_regular_file(tarball)) << tarball;
    const std::string prefix = "quadfall-" + game_version() + "/";
    const std::string git = "git -C " QUADFALL_SOURCE_DIR " ";

    std::string listing;
    ASSERT_EQ(run_command("tar -tJf " + quoted(tarball), listing), 0) << listing;
    std::vector<std::string> held;
    std::istringstream entries(listing);
    for (std::string entry; std::getline(entries, entry);) {
        ASSERT_EQ(entry.compare(0, prefix.size(), prefix), 0) << entry;
        if (entry.back() != '/')
            held.push_back(entry.substr(prefix.size()));
    }
    std::sort(held.begin(), held.end());

    std::string tracked;
    ASSERT_EQ(run_command(git + "ls-files --cached --others --exclude-standard", tracked), 0);
    std::vector<std::string> kept;
    std::istringstream paths(tracked);
    for (std::string path; std::getline(paths, path);)
        if (path.compare(0, 7, "debian/") != 0 &&
            fs::exists(fs::symlink_status(fs::path(QUADFALL_SOURCE_DIR) / path)))
            kept.push_back(path);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    EXPECT_EQ(held, kept);
    for (const char *built : {"gamedata.dat", "patches.dat", "generated/gamedata.h"})
        EXPECT_EQ(std::find(held.begin(), held.end(), built), held.end()) << built;

    /* Every file is dated by the commit. */
    std::string dated;
    ASSERT_EQ(run_command("TZ=UTC0 tar --full-time -tvJf " + quoted(tarball) +
                              " | awk '{print $4 \" \" $5}' | sort -u",
                          dated),
              0)
        << dated;
    std::string commit_date;
    ASSERT_EQ(run_command("TZ=UTC0 " + git +
                              "log -1 --date=format-local:'%Y-%m-%d %H:%M:%S' --format=%cd HEAD",
                          commit_date),
              0);
    EXPECT_EQ(dated, commit_date);

    /* With the working tree as the commit left it, the tarball is the
     * commit's archive, the same for everyone who builds it. */
    std::string changes;
    ASSERT_EQ(run_command(git + "status --porcelain --untracked-files=normal", changes), 0);
    if (changes.empty()) {
        files::temp_dir archive("commit-archive");
        const std::string tar = archive.path() + "/commit.tar";
        std::string out;
        ASSERT_EQ(
            run_command(git + "archive --format=tar --prefix=" + prefix + " HEAD >" + quoted(tar),
                        out),
            0)
            << out;
        EXPECT_EQ(run_command("xz -dc " + quoted(tarball) + " | cmp - " + quoted(tar), out), 0)
            << out;
    } else {
        std::printf("the working tree differs from the commit: its tarball is not the "
                    "commit's archive, and is not compared with it\n");
    }
}

/* licensecheck finds in every source file of the source package the
 * licence debian/copyright gives it (scripts/licence-headers check). */
TEST(SourcePackage, EverySourceFileStatesTheLicenceTheCopyrightFileGivesIt)
{
    files::temp_dir unpacked("source-package");
    const std::string tree = unpacked.path() + "/source";
    std::string out;
    ASSERT_EQ(
        run_command("dpkg-source -x " + quoted(source_package_file()) + " " + quoted(tree), out), 0)
        << out;
    EXPECT_EQ(
        run_command(QUADFALL_SOURCE_DIR "/scripts/licence-headers check " + quoted(tree), out), 0)
        << out;
    EXPECT_NE(out.find("source files state the licence"), std::string::npos) << out;
}

/* The licence check on a small tree with the package's own copyright file:
 * it names each source file that states no licence, or another than the
 * copyright file gives it, and passes prose and files that state theirs. */
TEST(SourcePackage, TheLicenceCheckNamesEachFileThatStatesNoneOrAnother)
{
    const struct {
        const char *path;
        const char *text;
        const char *named_for; /* what the check says of it; nullptr: passed */
    } files_of_tree[] = {
        {"src/plays.cpp", "// SPDX-License-Identifier: GPL-2.0-or-later\nint plays;\n", nullptr},
        {"scripts/run", "#!/bin/sh\n# SPDX-License-Identifier: GPL-2.0-or-later\necho\n", nullptr},
        {"packaging/test.quadfall.quadfall.metainfo.xml",
         "<?xml version=\"1.0\"?>\n<!-- SPDX-License-Identifier: CC0-1.0 -->\n<component/>\n",
         nullptr},
        {"docs/notes.md", "Notes, prose that states no licence.\n", nullptr},
        {"src/unsaid.cpp", "int unsaid;\n", "finds no licence"},
        {"src/permissive.cpp", "// SPDX-License-Identifier: MIT\nint permissive;\n", "finds MIT"},
        {"src/only.h", "// SPDX-License-Identifier: GPL-2.0-only\n", "names GPL-2.0-only"},
        {"packaging/other.metainfo.xml",
         "<?xml version=\"1.0\"?>\n<!-- SPDX-License-Identifier: CC0-1.0 -->\n<component/>\n",
         "finds CC0-1.0"},
    };
    files::temp_dir tree("licence-check");
    fs::create_directories(tree.path() + "/debian");
    fs::copy_file(QUADFALL_SOURCE_DIR "/debian/copyright", tree.path() + "/debian/copyright");
    for (const auto &f : files_of_tree) {
        const fs::path p = fs::path(tree.path()) / f.path;
        fs::create_directories(p.parent_path());
        files::write_bytes(p, files::bytes(f.text, f.text + std::strlen(f.text)));
    }

    std::string out;
    EXPECT_NE(run_command(
                  QUADFALL_SOURCE_DIR "/scripts/licence-headers check " + quoted(tree.path()), out),
              0)
        << out;
    for (const auto &f : files_of_tree) {
        SCOPED_TRACE(f.path);
        const size_t line = out.find(std::string(f.path) + ": ");
        if (!f.named_for) {
            EXPECT_EQ(line, std::string::npos) << out;
        } else {
            ASSERT_NE(line, std::string::npos) << out;
            EXPECT_NE(out.substr(line, out.find('\n', line) - line).find(f.named_for),
                      std::string::npos)
                << out;
        }
    }
}

TEST(Package, PutsEachFileWhereDesktopsSoftwareCentresAndManFindIt)
{
    const struct {
        const char *path;
        bool executable;
    } layout[] = {
        {"/usr/games/quadfall", true},
        {"/usr/lib/games/quadfall/quadfall", true},
        {"/usr/share/games/quadfall/gamedata.dat", false},
        {"/usr/share/games/quadfall/patches.dat", false},
        {"/usr/share/applications/quadfall.desktop", false},
        {"/usr/share/metainfo/test.quadfall.quadfall.metainfo.xml", false},
        {"/usr/share/icons/hicolor/scalable/apps/quadfall.svg", false},
        {"/usr/share/man/man6/quadfall.6.gz", false},
        {"/usr/share/doc/quadfall/copyright", false},
        {"/usr/share/doc/quadfall/changelog.Debian.gz", false},
        {"/usr/share/doc/quadfall/NEWS.gz", false},
    };
    for (const auto &f : layout) {
        SCOPED_TRACE(f.path);
        EXPECT_TRUE(fs::is_regular_file(f.path));
        EXPECT_EQ(access(f.path, X_OK) == 0, f.executable);
    }
    /* The data is the build's own (the patch set's text is dated from the
     * changelog in the package), and no other data file was installed. */
    EXPECT_EQ(contents("/usr/share/games/quadfall/gamedata.dat"),
              contents(QUADFALL_BUILD_DIR "/gamedata.dat"));
    EXPECT_EQ(fs::file_size("/usr/share/games/quadfall/patches.dat"),
              fs::file_size(QUADFALL_BUILD_DIR "/patches.dat"));
    EXPECT_FALSE(fs::exists("/usr/lib/games/quadfall/gamedata.dat"));

    std::string out;
    EXPECT_EQ(run_command("desktop-file-validate /usr/share/applications/quadfall.desktop", out), 0)
        << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(run_command("appstreamcli validate --pedantic --no-net "
                          "/usr/share/metainfo/test.quadfall.quadfall.metainfo.xml",
                          out),
              0)
        << out;
    EXPECT_EQ(out.find("W:"), std::string::npos) << out;
    EXPECT_EQ(out.find("E:"), std::string::npos) << out;
    /* No address that does not exist: the project has no public home yet. */
    for (const char *file : {"/usr/share/metainfo/test.quadfall.quadfall.metainfo.xml",
                             "/usr/share/applications/quadfall.desktop"})
        EXPECT_EQ(contents(file).find("://"), std::string::npos) << file;

    EXPECT_EQ(run_command("man -w quadfall", out), 0) << out;
    EXPECT_EQ(trimmed(out), "/usr/share/man/man6/quadfall.6.gz");
    EXPECT_EQ(
        run_command("{ MANWIDTH=80 man --warnings -E UTF-8 -l /usr/share/man/man6/quadfall.6.gz "
                    "2>&1 >/dev/null; }",
                    out),
        0);
    EXPECT_EQ(out, "") << "man's warnings";
    EXPECT_EQ(run_command("MANWIDTH=80 man -E UTF-8 6 quadfall", out), 0);
    EXPECT_NE(out.find("/usr/share/games/quadfall/gamedata.dat"), std::string::npos) << out;
    EXPECT_NE(out.find("F11"), std::string::npos);
}

TEST(Package, IsOneVersionInTheGameTheMetainfoTheNewsAndApt)
{
    const std::string version = game_version();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(version, QUADFALL_VERSION) << "debian/changelog and CMakeLists.txt";

    std::string out;
    EXPECT_EQ(run_command("/usr/games/quadfall --version", out), 0);
    EXPECT_EQ(out, "quadfall " + version + "\n");
    EXPECT_EQ(run_command("dpkg-query -W -f='${Version}' quadfall", out), 0);
    EXPECT_EQ(out, package_version());
    /* The newest release the metainfo lists comes first. */
    const std::string metainfo =
        contents("/usr/share/metainfo/test.quadfall.quadfall.metainfo.xml");
    const size_t release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    EXPECT_NE(metainfo.find("version=\"" + version + "\"", release), std::string::npos)
        << metainfo.substr(release, 60);
    EXPECT_LT(metainfo.find("version=\"" + version + "\"", release), metainfo.find('>', release));
    /* And so does the players' NEWS. */
    EXPECT_EQ(run_command("zcat /usr/share/doc/quadfall/NEWS.gz | grep -m 1 '^[0-9]'", out), 0);
    EXPECT_EQ(out.substr(0, out.find(' ')), version) << out;
}

/* Asked for its options or its version, the installed game answers and
 * makes no folder: the launcher leaves the player's data folder alone,
 * however the option is written among the others. */
TEST(Package, HelpAndVersionAnswerWithoutMakingAFolder)
{
    const struct {
        const char *what;
        std::string arguments;
        std::string says;
    } asks[] = {
        {"--help", "--help", "--window"},
        {"--version", "--version", "quadfall " + game_version() + "\n"},
        {"the start of --help", "--he", "--window"},
        {"--version after an option", "--window --version", "quadfall " + game_version()},
        {"--help after --config and its value", "--config x.cfg --help", "--window"},
        {"--version after --scale=2", "--scale=2 --vers", "quadfall " + game_version()},
    };
    for (const auto &ask : asks) {
        SCOPED_TRACE(ask.what);
        files::temp_dir home("player-asks");
        give_to_nobody(home.path());
        std::string out;
        EXPECT_EQ(run_command("cd / && env -i PATH=/usr/bin:/bin HOME=" + quoted(home.path()) +
                                  " setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                  "/usr/games/quadfall " +
                                  ask.arguments,
                              out),
                  0)
            << out;
        EXPECT_NE(out.find(ask.says), std::string::npos) << out;
        EXPECT_EQ(out.find("high scores"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_empty(home.path()))
            << "the launcher made " << fs::directory_iterator(home.path())->path();
    }
}

TEST(Package, AnOrdinaryUserPlaysItAndTheTableLandsInTheirDataFolder)
{
    player &p = the_player();
    const fs::path table_from_before = fs::path(p.data.path()) / "quadfall" / "highscore.dat";
    const struct start {
        const char *what;
        std::vector<std::string> env;
        std::vector<std::string> unset;
        fs::path folder;
        bool plays_to_a_high_score;
    } starts[] = {
        {"a fresh HOME, XDG_DATA_HOME unset",
         {"HOME=" + p.home.path()},
         {"XDG_DATA_HOME"},
         fs::path(p.home.path()) / ".local/share/quadfall",
         false},
        {"XDG_DATA_HOME holding a table from before",
         {"HOME=" + p.home.path(), "XDG_DATA_HOME=" + p.data.path()},
         {},
         table_from_before.parent_path(),
         true},
    };
    fs::create_directory(table_from_before.parent_path());
    files::write_bytes(table_from_before, table_to_beat(true));
    give_to_nobody(table_from_before.parent_path());
    give_to_nobody(table_from_before);

    for (const start &s : starts) {
        SCOPED_TRACE(s.what);
        game::options o;
        o.binary = "/usr/games/quadfall";
        o.command_prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        o.with_gamedata = false;
        o.env = s.env;
        o.unset_env = s.unset;
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();
        save_screenshot(std::string("package_title_") + (s.plays_to_a_high_score ? "xdg" : "home"));

        /* The launcher has become the game, run by nobody in its folder,
         * which holds no data file of the game's. */
        const std::string proc = "/proc/" + std::to_string(g.pid());
        EXPECT_EQ(fs::read_symlink(proc + "/exe"), "/usr/lib/games/quadfall/quadfall");
        EXPECT_EQ(fs::read_symlink(proc + "/cwd"), s.folder);
        struct stat st;
        ASSERT_EQ(stat(proc.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, getpwnam("nobody")->pw_uid);
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.folder / "gamedata.dat")));

        ASSERT_TRUE(start_from_title());
        if (s.plays_to_a_high_score) {
            ASSERT_TRUE(hold_down_until_over());
            /* The first key brings up the name entry, unless Down already
             * has. */
            if (!name_entry_up(grab_screen()))
                tap(XK_Return);
            ASSERT_TRUE(wait_until([] { return name_entry_up(grab_screen()); }, 10000));
            sleep_ms(200);
            type_letters("nobody");
            tap(XK_Return);
            ASSERT_TRUE(wait_for_title_menu()) << "no title menu after the name entry";
        } else {
            ASSERT_TRUE(quit_with_y());
        }
        ASSERT_TRUE(exit_ends_with_status_zero(g));

        EXPECT_TRUE(fs::is_directory(s.folder));
        if (s.plays_to_a_high_score) {
            /* The new name is the best; the table's four best from before
             * follow it, and its last drops out. */
            const files::bytes table = files::read_bytes(table_from_before);
            ASSERT_EQ(table.size(), files::table_bytes);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(table.data())), "nobody");
            const files::bytes before = table_to_beat(true);
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + 4 * files::record_bytes,
                                   table.begin() + files::record_bytes));
            ASSERT_EQ(stat(table_from_before.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, getpwnam("nobody")->pw_uid) << "written by the player";
            tables_left.push_back({table_from_before, table});
        }
    }
}

/* The installed game plays its music with the patch set of its data
 * folder: nothing lies beside the binary, where the library would look by
 * itself. ALSA's default device of the player's HOME writes what it plays
 * to a file; the library's set-up there asks for its ALSA driver and names
 * no patch set. */
TEST(Package, TheTitleTuneSoundsWithThePatchSetOfTheDataFolder)
{
    ASSERT_FALSE(fs::exists("/usr/lib/games/quadfall/patches.dat"));
    files::temp_dir home("player-sound");
    const std::string capture = home.path() + "/capture.raw";
    const std::string asoundrc = "pcm.!default {\n"
                                 "  type plug\n"
                                 "  slave { pcm \"capture\" format S16_LE rate 44100 channels 2 }\n"
                                 "}\n"
                                 "pcm.capture {\n"
                                 "  type file\n"
                                 "  slave.pcm \"null\"\n"
                                 "  file \"" +
                                 capture +
                                 "\"\n"
                                 "  format \"raw\"\n"
                                 "}\n";
    const std::string setup = "[sound]\ndigi_card = ALSA\nsound_freq = 44100\n"
                              "sound_bits = 16\nsound_stereo = 1\n";
    files::write_bytes(home.path() + "/.asoundrc", files::bytes(asoundrc.begin(), asoundrc.end()));
    files::write_bytes(home.path() + "/allegro.cfg", files::bytes(setup.begin(), setup.end()));
    give_to_nobody(home.path());
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);

    game::options o;
    o.binary = "/usr/games/quadfall";
    o.command_prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    o.with_gamedata = false;
    o.env = {"HOME=" + home.path()};
    o.unset_env = {"XDG_DATA_HOME"};
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();

    /* The loudest sample of the capture so far: the music is clearly
     * sounding once it passes 500 (the mixer writes zeros in silence). */
    int loudest = 0;
    const bool heard = wait_until(
        [&] {
            const files::bytes raw = files::read_bytes(capture);
            for (size_t i = 0; i + 1 < raw.size(); i += 2) {
                const int16_t v = static_cast<int16_t>(raw[i] | (raw[i + 1] << 8));
                loudest = std::max(loudest, v < 0 ? -int(v) : int(v));
            }
            return loudest >= 500;
        },
        20000);
    EXPECT_TRUE(heard) << "the loudest sample is " << loudest << "; stderr: " << g.stderr_text();
    EXPECT_EQ(g.stderr_text(), "");
    EXPECT_TRUE(exit_ends_with_status_zero(g));
}

TEST(Package, PurgeTakesEveryFileOfItAndLeavesThePlayersTablesAlone)
{
    ASSERT_TRUE(installed());
    std::string listed;
    ASSERT_EQ(run_command("dpkg-query -L quadfall", listed), 0) << listed;
    ASSERT_FALSE(tables_left.empty()) << "the play test left no table to keep";

    /* The files it installed; folders may be shared with other packages. */
    std::vector<std::string> package_files;
    std::istringstream paths(listed);
    for (std::string path; std::getline(paths, path);)
        if (!path.empty() && !fs::is_directory(path))
            package_files.push_back(path);
    ASSERT_FALSE(package_files.empty()) << listed;

    std::string out;
    ASSERT_EQ(run_command(apt + "purge quadfall", out), 0) << out;
    EXPECT_FALSE(installed());
    EXPECT_NE(run_command("dpkg-query -W -f='${Status}' quadfall", out), 0)
        << "dpkg still knows the package after a purge: " << out;

    for (const std::string &path : package_files)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " is left behind";
    for (const char *folder :
         {"/usr/lib/games/quadfall", "/usr/share/games/quadfall", "/usr/share/doc/quadfall"})
        EXPECT_FALSE(fs::exists(folder)) << folder << " is left behind";

    for (const kept_table &t : tables_left)
        EXPECT_TRUE(files::read_bytes(t.file) == t.bytes) << t.file << " changed";
}
