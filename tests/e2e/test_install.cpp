// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The installed game: `cmake --install` of this build into a temporary
 * prefix lays out the game, its data, the launcher, the desktop entry and
 * the icon; the launcher starts the game in the player's own data folder,
 * where gamedata.dat is at hand and highscore.dat is kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../support/temp_dir.h"
#include "cycle.h"
#include "harness.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace
{

std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool executable(const fs::path &p)
{
    return fs::is_regular_file(p) && access(p.c_str(), X_OK) == 0;
}

/* Output and status of a shell command. */
int run(const std::string &command, std::string &output)
{
    std::string cmd = command + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    output.clear();
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        output.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Installs this build into a fresh prefix, once for the test program. */
const files::temp_dir &installed()
{
    static files::temp_dir prefix("prefix");
    static bool done = false;
    if (!done) {
        std::string out;
        int status = run("'" QUADFALL_CMAKE "' --install '" QUADFALL_BUILD_DIR "' --prefix '" +
                             prefix.path() + "'",
                         out);
        if (status != 0) {
            ADD_FAILURE() << "cmake --install failed:\n" << out;
        }
        done = true;
    }
    return prefix;
}

} // namespace

TEST(Install, LaysOutTheGameItsDataTheLauncherTheDesktopEntryAndTheIcon)
{
    fs::path prefix = installed().path();
    fs::path game_dir = prefix / "libexec/quadfall";

    EXPECT_TRUE(executable(game_dir / "quadfall"));
    EXPECT_EQ(contents(game_dir / "quadfall"), contents(QUADFALL_BINARY));
    EXPECT_EQ(contents(game_dir / "gamedata.dat"), contents(QUADFALL_BUILD_DIR "/gamedata.dat"));
    EXPECT_EQ(contents(game_dir / "patches.dat"), contents(QUADFALL_BUILD_DIR "/patches.dat"));
    EXPECT_FALSE(contents(game_dir / "gamedata.dat").empty());

    fs::path launcher = prefix / "bin/quadfall";
    EXPECT_TRUE(executable(launcher));
    EXPECT_EQ(contents(launcher).rfind("#!/bin/sh\n", 0), 0u);

    fs::path entry = prefix / "share/applications/quadfall.desktop";
    std::string out;
    EXPECT_EQ(run("desktop-file-validate '" + entry.string() + "'", out), 0) << out;
    EXPECT_EQ(out, "") << "warnings of desktop-file-validate";
    std::string desktop = contents(entry);
    EXPECT_NE(desktop.find("\nExec=quadfall\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=quadfall\n"), std::string::npos) << desktop;
    /* Desktops match the running game to its entry by its window's class. */
    EXPECT_NE(desktop.find("\nStartupWMClass=quadfall\n"), std::string::npos) << desktop;

    /* What software centres read: valid, and launching the entry above. */
    fs::path metainfo = prefix / "share/metainfo/test.quadfall.quadfall.metainfo.xml";
    ASSERT_TRUE(fs::is_regular_file(metainfo)) << metainfo;
    EXPECT_EQ(run("appstreamcli validate --no-net '" + metainfo.string() + "'", out), 0)
        << "appstreamcli (package appstream): " << out;
    EXPECT_EQ(out.find("W:"), std::string::npos) << out;
    EXPECT_EQ(out.find("E:"), std::string::npos) << out;
    EXPECT_NE(
        contents(metainfo).find("<launchable type=\"desktop-id\">quadfall.desktop</launchable>"),
        std::string::npos);

    std::string icon = contents(prefix / "share/icons/hicolor/scalable/apps/quadfall.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos) << "the icon is not an SVG picture";
    EXPECT_NE(icon.find("</svg>"), std::string::npos);

    EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/quadfall/README.md"));
    EXPECT_NE(contents(prefix / "share/doc/quadfall/examples/quadfall.cfg").find("[keys]"),
              std::string::npos)
        << "no example settings file";

    /* The manual page, which man renders without a warning. */
    fs::path page = prefix / "share/man/man6/quadfall.6";
    ASSERT_TRUE(fs::is_regular_file(page));
    EXPECT_EQ(
        run("{ MANWIDTH=80 man --warnings -E UTF-8 -l '" + page.string() + "' 2>&1 >/dev/null; }",
            out),
        0);
    EXPECT_EQ(out, "") << "man's warnings";
    EXPECT_EQ(run("MANWIDTH=80 man -E UTF-8 -l '" + page.string() + "'", out), 0);
    for (const char *part : {"OPTIONS", "KEYS", "F11", "FILES", "ENVIRONMENT", "XDG_DATA_HOME",
                             "EXIT STATUS", "DESKTOPS", "highscore.dat"})
        EXPECT_NE(out.find(part), std::string::npos) << part << " is missing:\n" << out;
    /* Every option the game's --help lists has its place in the page. */
    const std::string page_text = out;
    ASSERT_EQ(run("'" QUADFALL_BINARY "' --help", out), 0);
    std::istringstream help(out);
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        if (line.compare(0, 4, "  --") != 0)
            continue;
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        ++options;
        EXPECT_NE(page_text.find("\n       " + option), std::string::npos)
            << option << " has no entry in the manual page";
    }
    EXPECT_GE(options, 5) << out;
}

TEST(Install, TheLauncherRunsTheGameInThePlayersDataFolder)
{
    fs::path prefix = installed().path();
    files::temp_dir user("user");
    struct start {
        const char *what;
        std::vector<std::string> env;
        std::vector<std::string> unset;
        fs::path folder;
    };
    const start starts[] = {
        {"XDG_DATA_HOME set",
         {"XDG_DATA_HOME=" + user / "data", "HOME=" + user / "nohome"},
         {},
         fs::path(user / "data") / "quadfall"},
        {"XDG_DATA_HOME unset",
         {"HOME=" + user / "home"},
         {"XDG_DATA_HOME"},
         fs::path(user / "home") / ".local/share/quadfall"},
    };
    for (const start &s : starts) {
        SCOPED_TRACE(s.what);
        game::options o;
        o.binary = (prefix / "bin/quadfall").string();
        o.with_gamedata = false;
        o.env = s.env;
        o.unset_env = s.unset;
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();

        /* The launcher has become the game, in the player's folder. */
        fs::path cwd = fs::read_symlink("/proc/" + std::to_string(g.pid()) + "/cwd");
        EXPECT_EQ(cwd, fs::canonical(s.folder));
        fs::path exe = fs::read_symlink("/proc/" + std::to_string(g.pid()) + "/exe");
        EXPECT_EQ(exe, fs::canonical(prefix / "libexec/quadfall/quadfall"));
        EXPECT_EQ(contents(s.folder / "gamedata.dat"),
                  contents(prefix / "libexec/quadfall/gamedata.dat"));

        /* A game ended at once, then EXIT. */
        ASSERT_TRUE(start_from_title());
        ASSERT_TRUE(quit_with_y());
        ASSERT_TRUE(exit_from_title());
        ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
        EXPECT_EQ(g.stdout_text(), "");
    }
}

namespace
{

/* Where the tests run as root, who writes to any folder, the player is
 * the user nobody, so that a folder without write permission is one the
 * player cannot write to. */
bool player_is_nobody()
{
    return geteuid() == 0;
}

std::vector<std::string> as_player()
{
    if (!player_is_nobody())
        return {};
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

/* Gives the folder `path` to the player. */
void give_to_player(const fs::path &path)
{
    const passwd *nobody = player_is_nobody() ? getpwnam("nobody") : nullptr;
    if (nobody && chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        ADD_FAILURE() << "cannot give " << path << " to nobody: " << std::strerror(errno);
}

} // namespace

/* The launcher starts the game even where the player's data folder cannot
 * be written, and says once, naming the cause, that the scores will not be
 * kept; a relative XDG_DATA_HOME is not a data folder (the XDG base
 * directory rules), HOME's is used instead. */
TEST(Install, TheLauncherStartsTheGameWhereverTheDataFolderIs)
{
    fs::path prefix = installed().path();
    fs::permissions(prefix, fs::perms(0755)); /* for a player who is not the tests' user */
    const fs::path game_dir = fs::canonical(prefix / "libexec/quadfall");
    files::temp_dir user("user");
    fs::permissions(user.path(), fs::perms(0755));
    const fs::path home = user / "home";
    fs::create_directories(home);
    give_to_player(home);

    /* A data folder the player may not write to that already holds the
     * game's folder, with the data, from an earlier run. */
    const fs::path locked = user / "locked";
    fs::create_directories(locked / "quadfall");
    fs::create_symlink(game_dir / "gamedata.dat", locked / "quadfall/gamedata.dat");
    fs::permissions(locked / "quadfall", fs::perms(0555));
    /* One that does not. */
    const fs::path bare = user / "bare";
    fs::create_directories(bare);
    fs::permissions(bare, fs::perms(0555));
    /* Writable again at the end, so that the folders can be removed. */
    struct unlock {
        std::vector<fs::path> folders;
        ~unlock()
        {
            for (const fs::path &f : folders)
                fs::permissions(f, fs::perms(0755));
        }
    } unlock_at_end{{locked / "quadfall", bare}};

    struct start {
        const char *what;
        std::string xdg_data_home;
        fs::path runs_in;
        std::string cause; /* the folder the line names, or empty: no line */
    };
    const start starts[] = {
        {"a read-only data folder with the game data", locked.string(), locked / "quadfall",
         (locked / "quadfall").string()},
        {"a read-only data folder without the game data", bare.string(), game_dir,
         (bare / "quadfall").string()},
        {"a relative XDG_DATA_HOME", "relative/data", home / ".local/share/quadfall", ""},
    };
    for (const start &s : starts) {
        SCOPED_TRACE(s.what);
        game::options o;
        o.binary = (prefix / "bin/quadfall").string();
        o.command_prefix = as_player();
        o.with_gamedata = false;
        o.env = {"XDG_DATA_HOME=" + s.xdg_data_home, "HOME=" + home.string(), "LC_ALL=C"};
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << g.stdout_text() << g.stderr_text();

        const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(g.pid()) + "/cwd");
        EXPECT_EQ(cwd, fs::canonical(s.runs_in));
        const std::string said = g.stderr_text();
        if (s.cause.empty()) {
            EXPECT_EQ(said, "");
        } else {
            /* One line, that says what and why (the tool's own words,
             * which depend on the language the player uses). */
            EXPECT_EQ(said.rfind("quadfall: the high scores will not be kept: ", 0), 0u) << said;
            EXPECT_NE(said.find(s.cause), std::string::npos) << said;
            EXPECT_NE(said.find(": Permission denied\n"), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        }
        EXPECT_FALSE(fs::exists(fs::path(g.dir()) / "relative"))
            << "a data folder made relative to where the launcher started";

        ASSERT_TRUE(exit_from_title());
        ASSERT_TRUE(g.wait_exit(15000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
        EXPECT_EQ(g.stdout_text(), "");
    }
}
