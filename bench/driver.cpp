// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * driver.cpp: the benchmark run of the real game. Under the X server that
 * scripts/bench starts, it plays the game with real key events, as the
 * end-to-end tests do, and measures it from outside: the frame probe
 * (frame_probe.c, preloaded) counts the frames shown and the processor time
 * at each, /proc gives the processor time of every thread and the
 * resident memory, and valgrind's memcheck looks for lost memory. The
 * reference program (reference.cpp) is measured the same way, side by side.
 * The programs are started and played with the end-to-end harness
 * (tests/e2e); play.cpp holds the steps of the game, probe.cpp reads the
 * frame probe, proc_stats.cpp /proc, measure.cpp takes the windows of
 * measurement and report.cpp prints the figures.
 *
 * The game is measured on two screens, side by side in the same runs: the
 * 640 x 480 X server scripts/bench starts (the game full screen at scale
 * 1, as is the reference), and a 1920 x 1080 one the driver starts itself,
 * without a window manager, where the game's default start fills the
 * screen and shows its picture at scale 2, at (320, 60). The delays
 * between a key and its effect, on the screen and in the sound, are
 * latency.cpp's. The fill phase measures the game in whole and in fill
 * on screens where a whole scale leaves much black (1366 x 768, 1600 x
 * 900), each a bare X server of its own.
 *
 *   bench_driver [--quick] [--under-load]
 *                [--phases frames,still,latency,sound,fill,memory,memcheck]
 *                [--sound-buffer PERIODxCOUNT]
 *
 * --sound-buffer gives the game of the sound phase the library's ALSA
 * buffer (alsa_fragsize x alsa_numfrags) in its allegro.cfg, as a player
 * would set it, in place of the game's own choice.
 *
 * With --under-load (scripts/bench gives it when the machine did not come
 * to rest before the run) each window is taken once, without waiting for
 * the rest of the machine to be quiet: it would not be, and the windows
 * are marked as taken under load all the same.
 * Prints the figures with their spread over the repeated runs, and the
 * targets they are held against. Progress goes to standard error.
 */
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "cycle.h"
#include "harness.h"
#include "latency.h"
#include "measure.h"
#include "play.h"
#include "probe.h"
#include "realtime_kit_service.h"
#include "proc_stats.h"
#include "report.h"
#include "screen_checks.h"
#include "sound.h"
#include "x_server.h"

using namespace bench;
using namespace e2e;

namespace
{

/* ---- the two screens ---------------------------------------------------- */

/* A screen the game is measured on: its X server, where the game's picture
 * shows on it (a whole scale, or filled width x height), the game's
 * options there, and the prefix of the names of its figures. */
struct screen_setup {
    std::string display;
    int x = 0, y = 0, scale = 1;
    std::string prefix;            /* scale_1, scale_2 or a fill screen's (report.h) */
    int width = 0, height = 0;     /* the picture, where scale is 0 */
    std::vector<std::string> args; /* the game's command line */
};

screen_setup small_screen, large_screen;

/* The screen on `display` where the picture shows at (x, y), at a whole
 * `scale`, or (scale 0) filled width x height. */
screen_setup setup_of(const std::string &display, int x, int y, int scale,
                      const std::string &prefix, int width = 0, int height = 0)
{
    screen_setup s;
    s.display = display;
    s.x = x;
    s.y = y;
    s.scale = scale;
    s.prefix = prefix;
    s.width = width;
    s.height = height;
    return s;
}

/* The screens where a whole scale leaves much black (fill_screens in
 * report.h), each with the game in whole and in fill. */
std::vector<screen_setup> fill_setups;

/* Makes `s` the screen the programs started from now on draw on, and the
 * one the harness reads and sends keys to. */
void use_screen(const screen_setup &s)
{
    setenv("DISPLAY", s.display.c_str(), 1);
    if (s.scale)
        set_picture_view(s.x, s.y, s.scale);
    else
        set_picture_view_size(s.x, s.y, s.width, s.height);
}

/* ---- the reference ----------------------------------------------------- */

/* The timers the reference installs to wake the library's timer thread
 * as the game's do: none; the menu's 10 ms timer (the title menu and its
 * screens); the menu's and the four of the play loop (300 ms at the first
 * level, 20, 10 and 4 ms). */
const std::vector<std::pair<std::string, std::vector<std::string>>> reference_kinds = {
    {"", {}},
    {" with the menu's timer", {"10"}},
    {" with the play timers", {"10", "300", "20", "10", "4"}},
};

/* The reference's frames, or with `still` its one frame and the wait. */
void run_reference(const std::string &name, bool still, const std::vector<std::string> &timers)
{
    game::options o;
    o.binary = QUADFALL_BENCH_REFERENCE;
    o.with_gamedata = false;
    if (still)
        o.args.push_back("still");
    o.args.insert(o.args.end(), timers.begin(), timers.end());
    preload_probe(o);
    use_screen(small_screen);
    game p(o);
    probe_view probe(p);
    if (!wait_until([&] { return still ? probe.mark().screen_blits >= 1 : probe.frames() >= 30; },
                    20000))
        give_up("the reference shows no frames");
    sleep_ms(1000);
    if (still)
        out.still(name, measure_still(p, probe, config.still_seconds));
    else
        out.frames(name, measure_quietly(
                             p, [&] { return measure_frames(p, probe, config.frame_seconds); }));
    key_down(XK_Escape);
    if (!p.wait_exit(5000))
        say("  (the reference did not end on Escape; stopped)");
    key_up(XK_Escape);
}

/* ---- the game ---------------------------------------------------------- */

/* The game of `s` with a table it cannot beat, under the frame probe. */
game::options measured_game(const screen_setup &s)
{
    game::options o = game_options(unbeatable);
    o.args = s.args;
    preload_probe(o);
    return o;
}

/* The still screen the game of `s` shows, measured over one window, and a
 * screenshot kept in the build folder's screenshots/ to show which screen
 * it was. */
void measure_screen(const screen_setup &s, const game &p, const probe_view &probe,
                    const std::string &screen)
{
    out.still(s.prefix + screen, measure_still(p, probe, config.still_seconds));
    std::string shot =
        (s.scale > 1    ? "scale-" + std::to_string(s.scale) + "-"
         : s.scale == 0 ? "fill-" + std::to_string(s.width) + "x" + std::to_string(s.height) + "-"
                        : "") +
        screen;
    std::replace(shot.begin(), shot.end(), ' ', '-');
    save_screenshot("bench-" + shot);
}

/* The palette fades of a game that has ended, each under its kind. */
void note_fades(const screen_setup &s, const probe_view &probe)
{
    for (const probe_fade &f : probe.fades())
        out.fade(s.prefix + (f.fade_in ? fade_in_kind
                             : f.speed == 0 || f.speed == 3
                                 ? fade_out_kind
                                 : "last fade out, speed " + std::to_string(f.speed)),
                 f);
}

/* From the title menu: EXIT; a game that does not end cleanly is a miss. */
void note_exit(game &p)
{
    if (!exit_game(p))
        out.misses.push_back("the game did not end cleanly after EXIT");
}

/* The title menu and the play loop, and on the way the fades of a cycle:
 * the title's fade in, the fade out after START, the play screen's fade in,
 * the fade out after Y, the title's again, the fade out after EXIT and the
 * last, quicker one as the game ends. */
void run_game_frames(const screen_setup &s)
{
    use_screen(s);
    const long x_server_before = x_server_ticks(s.display);
    game p(measured_game(s));
    probe_view probe(p);
    expect(wait_for_title_menu(), "title menu");
    sleep_ms(1000);
    out.frames(s.prefix + "title menu",
               measure_quietly(p, [&] { return measure_frames(p, probe, config.frame_seconds); }));
    /* The first shape falls for 11 s before it lands; the window ends
     * before that, so that no landing pause is counted as a slow frame. A
     * window the rest of the machine disturbed is taken again in a new
     * game. */
    window play;
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet({p.pid()});
        expect(start_from_title(), "start");
        sleep_ms(300);
        play = measure_frames(p, probe, config.play_seconds);
        if (play.others_percent <= others_limit || attempt == config.attempts)
            break;
        say("  (other programs used %.0f%% of a core during that window: once more)",
            play.others_percent);
        expect(quit_with_y(), "quit with Y");
    }
    out.frames(s.prefix + "play loop", play);
    expect(quit_with_y(), "quit with Y");
    /* The whole run, fades and all, in the game and in the X server: a
     * picture the server fills costs the server what it saves the game. */
    const double tick_ms = 1000.0 / clock_ticks_per_second();
    const long game_ticks = process_ticks(p.pid());
    note_exit(p);
    note_fades(s, probe);
    out.run_ms[s.prefix + "the game, its whole run"].add(game_ticks * tick_ms);
    out.run_ms[s.prefix + "the X server, over the game's run"].add(
        (x_server_ticks(s.display) - x_server_before) * tick_ms);
}

/* The screens that wait, in the game of `s`; with `every_screen` false
 * only HELP and the quit prompt. */
void run_game_still(const screen_setup &s, bool every_screen)
{
    use_screen(s);
    game p(measured_game(s));
    probe_view probe(p);
    expect(wait_for_title_menu(), "title menu");

    const char *screens[3] = {"HIGHSCORES", "CREDITS", "HELP"};
    for (int i = every_screen ? 0 : 2; i < 3; i++) {
        expect(choose_menu_entry(2 + i), screens[i]);
        measure_screen(s, p, probe, screens[i]);
        expect(leave_menu_screen(), screens[i]);
    }

    expect(start_from_title(), "start");
    sleep_ms(500);
    expect(tap_until(XK_Escape, quit_prompt_up), "quit prompt");
    measure_screen(s, p, probe, "quit prompt");
    sleep_ms(100);
    expect(tap_until(XK_n, [&] { return !quit_prompt_up(); }), "answer N");
    if (!every_screen) {
        expect(quit_with_y(), "quit with Y");
        note_exit(p);
        return;
    }
    expect(hold_down_until_over(120000) && wait_for_game_over(10000), "game over");
    measure_screen(s, p, probe, "game-over frame");
    expect(leave_game_over(), "leave game over");
    write_highscores(p, beaten_by_any);
    expect(play_until_over(true), "name entry");
    measure_screen(s, p, probe, "name entry");

    /* A game left with Y leaves its four timers running (as designed);
     * the menu screens after it wait with them. */
    expect(enter_name(), "enter a name");
    expect(start_from_title(), "start");
    sleep_ms(500);
    expect(quit_with_y(), "quit with Y");
    expect(choose_menu_entry(2), "HIGHSCORES after Y");
    measure_screen(s, p, probe, "HIGHSCORES after a game left with Y");
    expect(leave_menu_screen(), "HIGHSCORES after Y");
    note_exit(p);
}

/* ---- what a key does, and when ----------------------------------------- */

/* The game without the frame probe: only the keys' delays. */
game::options plain_game()
{
    return game_options(unbeatable);
}

void run_key_delays(const screen_setup &s)
{
    use_screen(s);
    game p(plain_game());
    expect(wait_for_title_menu(), "title menu");
    sleep_ms(500);
    const std::string scale = s.scale > 1 ? "scale 2 on 1920 x 1080: " : "scale 1 on 640 x 480: ";
    key_to_picture("game, " + scale, {s.x, s.y, s.scale}, config.key_samples);
    note_exit(p);
}

/* ---- memory over many cycles ------------------------------------------- */

void run_memory()
{
    /* The game on its own, without the probe. */
    use_screen(small_screen);
    game p(game_options(unbeatable));
    expect(wait_for_title_menu(), "title menu");
    std::vector<long> rss;
    long at_start = resident_kib(p.pid());
    double t0 = now_s();
    for (int cycle = 1; cycle <= config.cycles; cycle++) {
        /* Every third cycle ends at game over; the others with Y. */
        if (cycle % 3 == 0) {
            expect(play_until_over(false), "game over");
            expect(leave_game_over(), "leave game over");
        } else {
            expect(start_from_title(), "start");
            sleep_ms(1000);
            expect(quit_with_y(), "quit with Y");
        }
        sleep_ms(1500);
        rss.push_back(resident_kib(p.pid()));
        say("  cycle %2d: resident %ld KiB (%.0f s)", cycle, rss.back(), now_s() - t0);
    }
    note_exit(p);
    char b[256];
    double growth = 100.0 * (rss.back() - rss.front()) / rss.front();
    std::snprintf(b, sizeof b,
                  "resident memory at the title menu: %ld KiB before any game, %ld KiB after "
                  "cycle 1, %ld KiB after cycle %d (%+.2f%%; highest %ld KiB)",
                  at_start, rss.front(), rss.back(), config.cycles, growth,
                  *std::max_element(rss.begin(), rss.end()));
    out.lines.push_back(b);
    if (std::fabs(growth) > 2.0)
        out.misses.push_back("resident memory grew by more than 2%");
}

/* ---- memcheck ---------------------------------------------------------- */

void run_memcheck()
{
    patience = 10;
    std::string log = QUADFALL_BUILD_DIR "/bench/memcheck.log";
    const std::vector<std::string> valgrind = {"valgrind",
                                               "--tool=memcheck",
                                               "--leak-check=full",
                                               "--show-leak-kinds=definite,indirect,possible",
                                               "--errors-for-leak-kinds=definite",
                                               "--num-callers=40",
                                               "--log-file=" + log};
    use_screen(small_screen);
    game p(game_options(unbeatable, valgrind));
    double t0 = now_s();
    expect(wait_for_title_menu(120000), "title menu under memcheck");
    for (int cycle = 1; cycle <= config.memcheck_cycles; cycle++) {
        if (cycle % 3 == 1) {
            expect(start_from_title(), "start under memcheck");
            sleep_ms(2000);
            expect(quit_with_y(), "quit with Y under memcheck");
        } else if (cycle % 3 == 2) {
            write_highscores(p, unbeatable);
            expect(play_until_over(false), "game over under memcheck");
            expect(leave_game_over(), "leave game over under memcheck");
        } else {
            write_highscores(p, beaten_by_any);
            expect(play_until_over(true), "name entry under memcheck");
            expect(enter_name(), "enter a name under memcheck");
        }
        say("  memcheck cycle %d done (%.0f s)", cycle, now_s() - t0);
    }
    note_exit(p);
    patience = 1;

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t leak_summary = text.rfind("LEAK SUMMARY:");
    if (leak_summary == std::string::npos)
        give_up("memcheck wrote no leak summary into " + log);
    auto figure = [&](const std::string &label) -> std::string {
        size_t at = text.find(label, leak_summary);
        if (at == std::string::npos)
            return "0 bytes in 0 blocks";
        size_t end = text.find('\n', at);
        std::string s = text.substr(at + label.size(), end - at - label.size());
        s.erase(0, s.find_first_not_of(" "));
        return s;
    };
    std::string definite = figure("definitely lost:");
    std::string indirect = figure("indirectly lost:");
    std::string possible = figure("possibly lost:");
    std::string errors = figure("ERROR SUMMARY:");

    /* Each loss record shown, with the stack of its allocation: those made
     * inside the sound library on its own behalf (its configuration,
     * read when the sound is set up), and any other, listed by its first
     * frames. */
    int records = 0, sound_library_records = 0;
    std::vector<std::string> other_records;
    const std::string marker = " in loss record ";
    for (size_t at = text.find(marker); at != std::string::npos;) {
        size_t next = text.find(marker, at + 1);
        size_t line_start = text.rfind('\n', at) + 1;
        std::string record =
            text.substr(line_start, (next == std::string::npos ? text.size() : next) - line_start);
        records++;
        if (record.find("libasound") != std::string::npos) {
            sound_library_records++;
        } else {
            std::istringstream lines(record);
            std::string first, line;
            for (int n = 0; n < 6 && std::getline(lines, line); n++)
                first += "\n      " + line;
            other_records.push_back(first);
        }
        at = next;
    }
    out.lines.push_back("memcheck over " + std::to_string(config.memcheck_cycles) +
                        " game cycles (one left with Y, one to game over, one with a name "
                        "entered; then EXIT), no suppressions: definitely lost " +
                        definite + "; indirectly lost " + indirect + "; possibly lost " + possible +
                        "; errors: " + errors);
    out.lines.push_back("  loss records: " + std::to_string(records) + ", of which " +
                        std::to_string(sound_library_records) +
                        " were allocated inside the sound library (ALSA) by install_sound");
    for (const std::string &r : other_records)
        out.lines.push_back("  other loss record:" + r);
    out.lines.push_back("  memcheck log: " + log);
    if (definite.rfind("0 bytes", 0) != 0)
        out.misses.push_back("memcheck found definitely lost bytes");
}

bool phase(const char *name)
{
    return std::find(config.phases.begin(), config.phases.end(), name) != config.phases.end();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--quick") {
            config.frame_runs = 1;
            config.frame_seconds = 4;
            config.play_seconds = 4;
            config.still_runs = 1;
            config.still_seconds = 5;
            config.cycles = 3;
            config.memcheck_cycles = 3;
            config.key_samples = 20;
            config.sound_samples = 10;
            config.music_seconds = 15;
            config.attempts = 1;
            config.quiet_wait = 5;
        } else if (a == "--under-load") {
            config.attempts = 1;
            config.quiet_wait = 5;
        } else if (a == "--sound-buffer" && i + 1 < argc) {
            config.sound_buffer = argv[++i];
        } else if (a == "--phases" && i + 1 < argc) {
            config.phases.clear();
            std::istringstream in(argv[++i]);
            for (std::string p; std::getline(in, p, ',');)
                config.phases.push_back(p);
        } else {
            std::fprintf(stderr, "usage: bench_driver [--quick] [--under-load] [--phases "
                                 "frames,still,latency,sound,fill,memory,memcheck] [--sound-buffer "
                                 "PERIODxCOUNT]\n");
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        give_up("no DISPLAY: run it under scripts/with-xvfb, as scripts/bench does");
    small_screen = setup_of(display, 0, 0, 1, scale_1);
    note_x_server(small_screen.display);
    /* The large screen for the game at scale 2: its default start, full
     * screen on a bare X server, gives the largest whole scale that fits
     * (2) and centres the 1280 x 960 picture. */
    std::unique_ptr<x_server> large;
    if (phase("frames") || phase("still") || phase("latency")) {
        try {
            large = std::make_unique<x_server>(1920, 1080);
        } catch (const std::exception &e) {
            give_up(e.what());
        }
        large_screen = setup_of(large->display(), (1920 - 1280) / 2, (1080 - 960) / 2, 2, scale_2);
        note_x_server(large_screen.display);
    }

    if (phase("frames")) {
        say("frames: the reference and the game's title menu and play loop at scales 1 and 2, "
            "%d runs",
            config.frame_runs);
        for (int run = 0; run < config.frame_runs; run++) {
            for (auto &[kind, timers] : reference_kinds)
                run_reference("reference" + kind, false, timers);
            run_game_frames(small_screen);
            run_game_frames(large_screen);
        }
    }
    if (phase("still")) {
        say("still screens: %d runs of %.0f s windows; HELP and the quit prompt at scale 2 too",
            config.still_runs, config.still_seconds);
        for (int run = 0; run < config.still_runs; run++) {
            for (auto &[kind, timers] : reference_kinds)
                run_reference("reference, still" + kind, true, timers);
            run_game_still(small_screen, true);
            run_game_still(large_screen, false);
        }
    }
    if (phase("latency")) {
        say("key delays: %d keys each in the title menu and in play, at scales 1 and 2",
            config.key_samples);
        run_key_delays(small_screen);
        run_key_delays(large_screen);
    }
    use_screen(small_screen);
    if (phase("sound")) {
        /* As an ordinary user, as on a desktop: with RTKit on the system
         * bus, and once with no system bus at all. */
        say("sound: %d confirm samples on a private PipeWire; %.0f s of title music under load; "
            "as %s, with RTKit and without",
            config.sound_samples, config.music_seconds, the_ordinary_user().name.c_str());
        /* A server of its own, which, unlike the one scripts/bench starts,
         * takes connections from every user of the machine. */
        std::unique_ptr<x_server> users_screen;
        try {
            users_screen = std::make_unique<x_server>(640, 480);
        } catch (const std::exception &e) {
            give_up(e.what());
        }
        use_screen(setup_of(users_screen->display(), 0, 0, 1, scale_1));
        {
            realtime_kit_service kit(the_ordinary_user().name);
            if (!kit.problem().empty())
                give_up(kit.problem());
            const std::string name = "game, real-time through RTKit: ";
            key_to_sound(name, plain_game(), config.sound_samples, kit.bus_setting());
            music_under_load(name, plain_game(), config.music_seconds, kit.bus_setting());
        }
        const std::string name = std::string("game, ") + without_realtime + ": ";
        key_to_sound(name, plain_game(), config.sound_samples, no_system_bus_setting());
        music_under_load(name, plain_game(), config.music_seconds, no_system_bus_setting());
        use_screen(small_screen);
    }
    /* The screens where a whole scale leaves much of it black: the game in
     * whole and in fill on each, side by side in the same runs, without a
     * window manager (its default start covers the screen); and in fill on
     * a server of the same size without RENDER, where the game fills the
     * picture itself. */
    std::vector<std::unique_ptr<x_server>> fill_servers;
    if (phase("fill")) {
        for (const fill_screen &f : fill_screens) {
            try {
                fill_servers.push_back(std::make_unique<x_server>(f.width, f.height));
            } catch (const std::exception &e) {
                give_up(e.what());
            }
            const std::string d = fill_servers.back()->display();
            note_x_server(d);
            screen_setup whole =
                setup_of(d, (f.width - 640) / 2, (f.height - 480) / 2, 1, f.whole_prefix);
            whole.args = {"--scaling", "whole"};
            screen_setup fill =
                setup_of(d, f.x, f.y, 0, f.fill_prefix, f.fill_width, f.fill_height);
            fill.args = {"--scaling", "fill"};
            /* The same screen on a server without RENDER: the game fills
             * the picture itself. */
            try {
                fill_servers.push_back(std::make_unique<x_server>(
                    f.width, f.height, std::vector<std::string>{"-extension", "RENDER"}));
            } catch (const std::exception &e) {
                give_up(e.what());
            }
            note_x_server(fill_servers.back()->display());
            screen_setup by_game = setup_of(fill_servers.back()->display(), f.x, f.y, 0,
                                            f.game_fill_prefix, f.fill_width, f.fill_height);
            by_game.args = fill.args;
            fill_setups.insert(fill_setups.end(), {whole, fill, by_game});
        }
        say("fill: the title menu, the play loop and the fades in whole, in fill and in fill "
            "without RENDER on each of %zu screens, %d runs; HELP and the quit prompt in fill",
            fill_screens.size(), config.frame_runs);
        for (int run = 0; run < config.frame_runs; run++)
            for (const screen_setup &s : fill_setups)
                run_game_frames(s);
        for (int run = 0; run < config.still_runs; run++) {
            for (auto &[kind, timers] : reference_kinds)
                if (!timers.empty())
                    run_reference("reference, still" + kind, true, timers);
            for (const screen_setup &s : fill_setups)
                if (!s.scale)
                    run_game_still(s, false);
        }
        use_screen(small_screen);
    }
    if (phase("memory")) {
        say("memory: %d game cycles", config.cycles);
        run_memory();
    }
    if (phase("memcheck")) {
        say("memcheck: %d game cycles under valgrind", config.memcheck_cycles);
        run_memcheck();
    }
    report_latency();
    print_report();
    return 0;
}
