// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * How a game ends when its desktop ends it: the display lost (the X server
 * it runs on ends, or the compositor whose Xwayland it runs on), its window
 * destroyed by another program, and the signals a desktop or a shell sends
 * (SIGTERM, SIGINT, SIGHUP). Each ends the game promptly, with the status
 * shells expect, the high-score table exactly as it was (a name half typed
 * is not saved) and no temporary file left beside it; a signal that was
 * ignored when the game started stays ignored.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "cycle.h"
#include "desktops.h"
#include "harness.h"
#include "x_server.h"

using namespace e2e;

namespace
{

/* Files of the game's folder that a save leaves while it writes. */
std::vector<std::string> save_leftovers(const std::string &dir)
{
    std::vector<std::string> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("highscore.dat", 0) == 0 && name != "highscore.dat")
                found.push_back(name);
        }
        closedir(d);
    }
    return found;
}

/* The game has ended within `bound_ms` with exit status `code` (never
 * killed by a signal, never an abort), printed nothing on standard output
 * and `error_text` on standard error, and left the table it started with
 * byte for byte, with no temporary file. */
void expect_clean_end(game &g, const waiting_place &p, int bound_ms, int code,
                      const std::string &error_text)
{
    ASSERT_TRUE(g.wait_exit(bound_ms)) << "still running " << bound_ms << " ms later";
    ASSERT_TRUE(WIFEXITED(g.exit_status()))
        << "ended by signal " << WTERMSIG(g.exit_status()) << "; stderr: " << g.stderr_text();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), code) << "stderr: " << g.stderr_text();
    EXPECT_EQ(g.stdout_text(), "");
    EXPECT_EQ(g.stderr_text(), error_text);
    EXPECT_EQ(g.read_file("highscore.dat"), table_to_beat(p.beatable_table)) << "the table changed";
    EXPECT_EQ(save_leftovers(g.dir()), std::vector<std::string>{});
}

/* A place's words run together, for a test's name. */
std::string run_together(const char *words)
{
    std::string name;
    for (const char *c = words; *c; c++)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

game::options options_for(const waiting_place &p)
{
    game::options o;
    o.highscore = table_to_beat(p.beatable_table);
    o.has_highscore = true;
    return o;
}

/* The bound within which a game ends once its display has gone: at once,
 * as nothing more is drawn. */
constexpr int display_loss_bound_ms = 2000;

/* The bound within which a game ends after a signal. It takes the request
 * within a few tenths of a second and fades out as EXIT does, about half a
 * second in all on a quiet machine; the bound leaves room for one that
 * runs a dozen sanitizer-built games at once, and fails a game that hangs. */
constexpr int signal_bound_ms = 5000;

/* ---- the display lost ---- */

enum class under { x_server, weston };

struct loss {
    under what;
    const char *place;
};

void PrintTo(const loss &l, std::ostream *out)
{
    *out << (l.what == under::x_server ? "the X server" : "weston") << " ends at " << l.place;
}

std::string loss_name(const ::testing::TestParamInfo<loss> &info)
{
    return (info.param.what == under::x_server ? "XServer_" : "Weston_") +
           run_together(info.param.place);
}

class DisplayLost : public ::testing::TestWithParam<loss>
{
};

TEST_P(DisplayLost, EndsTheGameWithOneLineAndStatus1)
{
    const waiting_place &p = waiting_place_named(GetParam().place);
    /* A server of the test's own, which the test ends: the test program's
     * own server lives on. */
    auto screen = std::make_unique<x_server>(640, 480);
    screen->make_current();
    std::unique_ptr<compositor> weston;
    std::string game_display = screen->display();
    if (GetParam().what == under::weston) {
        weston = std::make_unique<compositor>(640, 480);
        ASSERT_EQ(weston->problem(), "");
        game_display = weston->x_display();
    }
    game::options o = options_for(p);
    o.env.push_back("DISPLAY=" + game_display);
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    ASSERT_TRUE(p.reach()) << "not reached";

    if (weston)
        weston.reset();
    else
        screen.reset();
    expect_clean_end(g, p, display_loss_bound_ms, 1,
                     "quadfall: lost the display " + game_display +
                         " (the X server or the desktop ended); the game ends\n");
}

INSTANTIATE_TEST_SUITE_P(
    , DisplayLost,
    ::testing::Values(loss{under::x_server, "the title menu"},
                      loss{under::x_server, "the options screen"},
                      loss{under::x_server, "the high-score listing"},
                      loss{under::x_server, "play"}, loss{under::x_server, "the quit prompt"},
                      loss{under::x_server, "the game-over frame"},
                      loss{under::x_server, "the name entry, a name half typed"},
                      loss{under::weston, "the title menu"}, loss{under::weston, "play"},
                      loss{under::weston, "the name entry, a name half typed"}),
    loss_name);

/* ---- signals ---- */

struct ending_signal {
    int number;
    const char *place;
    bool large_screen; /* 1920 x 1080, the picture at scale 2; else 640 x 480 */
};

void PrintTo(const ending_signal &s, std::ostream *out)
{
    *out << "SIG" << sigabbrev_np(s.number) << " at " << s.place << " on a "
         << (s.large_screen ? "1920 x 1080" : "640 x 480") << " screen";
}

std::string signal_name(const ::testing::TestParamInfo<ending_signal> &info)
{
    return std::string(sigabbrev_np(info.param.number)) +
           (info.param.large_screen ? "_1920x1080_" : "_640x480_") + run_together(info.param.place);
}

class Signal : public ::testing::TestWithParam<ending_signal>
{
};

TEST_P(Signal, EndsTheGameWithStatus128PlusItsNumber)
{
    const ending_signal &s = GetParam();
    const waiting_place &p = waiting_place_named(s.place);
    std::unique_ptr<x_server> screen;
    if (s.large_screen) {
        screen = std::make_unique<x_server>(1920, 1080);
        screen->make_current();
        set_picture_view(320, 60, 2);
    }
    game g(options_for(p));
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    ASSERT_TRUE(p.reach()) << "not reached";
    /* The screen the signal comes to, as the player sees it. */
    save_screenshot(std::string("signal_at_") + run_together(s.place) +
                    (s.large_screen ? "_1920x1080" : "_640x480"));

    ASSERT_EQ(kill(g.pid(), s.number), 0);
    expect_clean_end(g, p, signal_bound_ms, 128 + s.number, "");
    set_picture_view(0, 0, 1);
}

std::vector<ending_signal> every_signal_at_each_place()
{
    std::vector<ending_signal> all;
    for (bool large : {false, true})
        for (const char *place : {"the title menu", "play", "the name entry, a name half typed"})
            for (int number : {SIGTERM, SIGINT, SIGHUP})
                all.push_back({number, place, large});
    /* SIGQUIT (Ctrl+\ in a terminal) ends it the same way. */
    all.push_back({SIGQUIT, "play", false});
    return all;
}

INSTANTIATE_TEST_SUITE_P(, Signal, ::testing::ValuesIn(every_signal_at_each_place()), signal_name);

/* A game started with SIGINT and SIGHUP ignored, as a shell starts a
 * background job or nohup a program: both stay ignored at the title and in
 * play, and SIGTERM still ends it. */
TEST(Signals, ThoseIgnoredAtStartStayIgnored)
{
    const waiting_place &title = waiting_place_named("the title menu");
    game::options o = options_for(title);
    o.command_prefix = {"sh", "-c", "trap '' INT HUP; exec \"$0\" \"$@\""};
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    struct step {
        const char *where;
        std::function<bool()> reach;
    };
    const step steps[] = {{"the title menu", [] { return true; }}, {"play", start_from_title}};
    for (const step &st : steps) {
        SCOPED_TRACE(st.where);
        ASSERT_TRUE(st.reach());
        ASSERT_EQ(kill(g.pid(), SIGINT), 0);
        ASSERT_EQ(kill(g.pid(), SIGHUP), 0);
        sleep_ms(1000);
        ASSERT_TRUE(g.running()) << "ended, status " << g.exit_status();
    }
    ASSERT_EQ(kill(g.pid(), SIGTERM), 0);
    expect_clean_end(g, title, signal_bound_ms, 128 + SIGTERM, "");
}

/* The shared-memory segments process `pid` created that still exist,
 * from the kernel's list. */
int segments_of(int pid)
{
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line); /* the heading */
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, id, perms, size, creator;
        if (fields >> key >> id >> perms >> size >> creator && creator == pid)
            count++;
    }
    return count;
}

/* A game killed outright, which closes nothing, leaves none of the shared
 * memory of its picture behind: the library's at scale 1, and the game's
 * own at scale 2 beside it; filled by the server (from the library's
 * image) or by the game where the server has no RENDER. */
TEST(Killed, LeavesNoSharedMemoryBehind)
{
    struct screen_case {
        const char *what;
        int width, height;
        std::vector<std::string> server_arguments;
        int segments; /* while it runs */
    };
    const screen_case cases[] = {
        {"640 x 480", 640, 480, {}, 1},
        {"1920 x 1080", 1920, 1080, {}, 2},
        {"1366 x 768, filled by the server", 1366, 768, {}, 1},
        {"1366 x 768, filled by the game", 1366, 768, {"-extension", "RENDER"}, 2},
    };
    for (const screen_case &c : cases) {
        SCOPED_TRACE(c.what);
        x_server screen(c.width, c.height, c.server_arguments);
        screen.make_current();
        game g;
        const int pid = g.pid();
        ASSERT_TRUE(wait_until([&] { return segments_of(pid) == c.segments; }, 20000))
            << segments_of(pid) << " segments; " << g.stderr_text();
        /* At the title menu, the mode long set. */
        sleep_ms(2000);
        ASSERT_TRUE(g.running()) << g.stderr_text();
        EXPECT_EQ(segments_of(pid), c.segments);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        ASSERT_TRUE(g.wait_exit(10000));
        /* The server lets go of them as it drops the connection. */
        EXPECT_TRUE(wait_until([&] { return segments_of(pid) == 0; }, 5000))
            << segments_of(pid) << " left";
    }
}

/* ---- the window destroyed from outside ---- */

struct destruction {
    const char *place;
    bool library_window; /* the player's allegro.cfg names the library's window */
};

void PrintTo(const destruction &d, std::ostream *out)
{
    *out << "at " << d.place << (d.library_window ? ", the library's window" : "");
}

std::string destruction_name(const ::testing::TestParamInfo<destruction> &info)
{
    return run_together(info.param.place) + (info.param.library_window ? "_LibraryWindow" : "");
}

class WindowDestroyed : public ::testing::TestWithParam<destruction>
{
};

TEST_P(WindowDestroyed, EndsTheGameAsTheCloseButtonDoes)
{
    const waiting_place &p = waiting_place_named(GetParam().place);
    files::temp_dir home("home");
    game::options o = options_for(p);
    if (GetParam().library_window) {
        home.write("allegro.cfg", windowed_setup);
        o.env.push_back("HOME=" + home.path());
    }
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    ASSERT_TRUE(p.reach()) << "not reached";

    /* As a player's tool does it: the top-level window named after the
     * game, destroyed. */
    const std::string close = "xdotool search --name '^quadfall$' windowclose";
    ASSERT_EQ(std::system(close.c_str()), 0) << close;
    expect_clean_end(g, p, signal_bound_ms, 0, "");
}

INSTANTIATE_TEST_SUITE_P(, WindowDestroyed,
                         ::testing::Values(destruction{"the title menu", false},
                                           destruction{"play", false},
                                           destruction{"the name entry, a name half typed", false},
                                           destruction{"the title menu", true}),
                         destruction_name);

} // namespace

/* ---- signals around the save ---- */

namespace
{

/* The name entry reached, its name made "ab" key by key: a key typed
 * while the game draws a frame is dropped, as the name entry drops keys
 * typed ahead. */
::testing::AssertionResult name_entry_holds_ab()
{
    const waiting_place &p = waiting_place_named("the name entry, a name half typed");
    if (!p.reach())
        return ::testing::AssertionFailure() << "the name entry was not reached";
    auto shows = [](const char *name) {
        return [name] { return name_entry_differences(grab_screen(), name) == 0; };
    };
    for (int i = 0; i < 3 && !shows("")(); i++)
        tap_until(XK_BackSpace, shows(""));
    if (!shows("")() || !tap_until(XK_a, shows("a")) || !tap_until(XK_b, shows("ab")))
        return ::testing::AssertionFailure() << "the name entry does not show \"ab\"";
    return ::testing::AssertionSuccess();
}

/* The table LOW0 .. LOW4 with "ab" saved into it: the game's score, above
 * all five, goes first. */
bool table_has_saved_name(const std::vector<unsigned char> &file)
{
    return file.size() == 100 && std::string(reinterpret_cast<const char *>(file.data())) == "ab";
}

} // namespace

/* A name confirmed, and a signal at once: the save is made whole, and the
 * game ends as at any other moment, without the title music starting
 * first. */
TEST(SignalAroundTheSave, RightAfterANameIsConfirmedTheNameIsSavedAndTheGameEnds)
{
    const waiting_place &p = waiting_place_named("the name entry, a name half typed");
    game g(options_for(p));
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    ASSERT_TRUE(name_entry_holds_ab());
    tap(XK_Return);
    ASSERT_TRUE(
        wait_until([&] { return table_has_saved_name(g.read_file("highscore.dat")); }, 5000))
        << "the name was not saved";
    ASSERT_EQ(kill(g.pid(), SIGTERM), 0);
    ASSERT_TRUE(g.wait_exit(signal_bound_ms));
    ASSERT_TRUE(WIFEXITED(g.exit_status()));
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 128 + SIGTERM);
    EXPECT_EQ(g.stderr_text(), "");
    EXPECT_EQ(save_leftovers(g.dir()), std::vector<std::string>{});
}

/* Another game holds the table's folder locked while this one saves: the
 * name entry stays on the screen while the game waits, and a signal then
 * abandons the save (one line), ends the game, and leaves the table as it
 * was, no temporary file beside it. */
TEST(SignalAroundTheSave, WhileAnotherGameHoldsTheTableTheSaveIsAbandoned)
{
    const waiting_place &p = waiting_place_named("the name entry, a name half typed");
    game g(options_for(p));
    ASSERT_TRUE(wait_for_title_menu()) << g.stderr_text();
    ASSERT_TRUE(name_entry_holds_ab());

    /* The other game: a process of its own that holds the lock until it is
     * told to let go (its standard input closed). */
    int to_holder[2], from_holder[2];
    ASSERT_EQ(pipe(to_holder), 0);
    ASSERT_EQ(pipe(from_holder), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(to_holder[1]);
        close(from_holder[0]);
        const int folder = open(g.dir().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || flock(folder, LOCK_EX) != 0)
            _exit(1);
        char held = 'y';
        if (write(from_holder[1], &held, 1) != 1)
            _exit(1);
        char c;
        while (read(to_holder[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(to_holder[0]);
    close(from_holder[1]);
    char held = 0;
    ASSERT_EQ(read(from_holder[0], &held, 1), 1) << "the other game could not lock the folder";

    tap(XK_Return);
    /* The game waits for the lock with its frame up: the panel stays. */
    sleep_ms(300);
    EXPECT_EQ(name_entry_differences(grab_screen(), "ab"), 0) << "the frame went while it waited";
    ASSERT_EQ(kill(g.pid(), SIGTERM), 0);
    const bool ended = g.wait_exit(signal_bound_ms);
    int holder_status = 0;
    const bool holder_still_holds = waitpid(holder, &holder_status, WNOHANG) == 0;
    close(to_holder[1]);
    waitpid(holder, &holder_status, 0);
    close(from_holder[0]);
    ASSERT_TRUE(ended) << "the game waited on";
    EXPECT_TRUE(holder_still_holds) << "the game ended only once the lock was let go";
    ASSERT_TRUE(WIFEXITED(g.exit_status()));
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 128 + SIGTERM);
    EXPECT_EQ(g.stderr_text(), "quadfall: couldn't save the high scores (the game was asked to end "
                               "while another game kept highscore.dat locked); the old "
                               "highscore.dat is kept\n");
    EXPECT_EQ(g.read_file("highscore.dat"), table_to_beat(true)) << "the table changed";
    EXPECT_EQ(save_leftovers(g.dir()), std::vector<std::string>{});
}
