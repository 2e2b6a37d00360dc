// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * What the game sounds like. The game runs with HOME set to a temporary
 * folder whose .asoundrc sends ALSA's default device to a file: a plug
 * converts whatever the library's ALSA driver writes to 16-bit signed
 * stereo at 44100 Hz, and the file plugin stores it raw in front of the
 * null device. That folder's allegro.cfg makes the library take its ALSA
 * driver rather than whatever its detection finds first; the game itself
 * keeps its detection, and picks the software MIDI player with patches.dat
 * from beside the binary.
 *
 * The capture itself, and the threads' scheduling read back, are
 * sound_capture.h's.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../../src/data/colours.h"
#include "../../src/devices/sound_thread.h"
#include "../support/temp_dir.h"
#include "../support/x_server.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"
#include "sound_capture.h"

using namespace e2e;

namespace
{

/* ---- the screens, read back ---- */

/* The options screen with the pointer on the row at y (228 NEXT SHAPE,
 * 258 MUSIC). */
bool options_with_pointer_at(int y)
{
    screen_image img = menu_box();
    return options_shown(img) && pointer_beside(img, 210, y) &&
           !pointer_beside(img, 210, y == 228 ? 258 : 228);
}

/* The value on the MUSIC row says OFF: "OFF" reaches a third character
 * cell, "ON" does not. */
bool music_shown_off()
{
    screen_image img = menu_box();
    return options_shown(img) && title_pixels(img, 370, 258, 393, 275, item_colour) > 10 &&
           title_pixels(img, 395, 258, 409, 275, item_colour) > 5;
}

bool music_shown_on()
{
    screen_image img = menu_box();
    return options_shown(img) && title_pixels(img, 370, 258, 393, 275, item_colour) > 10 &&
           title_pixels(img, 395, 258, 409, 275, item_colour) == 0;
}

/* From the title screen: opens OPTIONS and switches MUSIC to OFF. */
void switch_music_off(game &g)
{
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(choose_menu_entry(1)) << "OPTIONS could not be chosen";
    ASSERT_TRUE(wait_until([] { return options_with_pointer_at(228); }, 10000));
    ASSERT_TRUE(tap_until(XK_Down, [] { return options_with_pointer_at(258); }));
    ASSERT_TRUE(wait_until(music_shown_on, 5000));
    ASSERT_TRUE(tap_until(XK_Right, music_shown_off)) << "MUSIC did not switch to OFF";
}

/* The library's sound stops the moment the music is switched off, but the
 * instruments' release rings on for a few tenths of a second. */
constexpr int ring_out_ms = 1000;

} // namespace

TEST(Audio, TitleScreenIsSilentUntilItsMusicStartsAndThenPlaysIt)
{
    sound_capture capture;
    game g(capture.game_options());

    /* The title screen fades in from black, and only then does its music
     * start. While the panel is less than half as bright as it ends up, the
     * music is a quarter of a second away at least; whatever the capture
     * held just before such a look at the screen was written before the
     * music started. */
    const rgb panel = palette_colour(GD_PAL_TITLE, panel_colour);
    const int half_bright = (panel.r + panel.g + panel.b) / 2;
    long before_music = -1;
    const bool faded_in = wait_until(
        [&] {
            const long written = capture.frames();
            const rgb p = pixel_at(30, 455);
            if (p.r + p.g + p.b < half_bright)
                before_music = written;
            return near(p, panel);
        },
        15000);
    ASSERT_TRUE(faded_in) << "the title screen did not fade in; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    const long menu_open = capture.frames();
    ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
    const long later = capture.frames();

    /* Sound was being written while the screen was still dark, all of it
     * silent; the music starts after that and before the menu box opens. */
    ASSERT_GE(before_music, 1024) << "no sound written while the title screen was dark";
    const std::vector<frame> opening = capture.read(0, menu_open);
    const long onset = first_sound(opening);
    ASSERT_GE(onset, 0) << "no sound by the time the menu box was open, after "
                        << seconds(menu_open) << " s of capture";
    EXPECT_GE(onset, before_music) << "sound " << seconds(onset)
                                   << " s into the capture, before the screen was half bright at "
                                   << seconds(before_music) << " s";

    /* From the start of the music to the open menu box, and over the second
     * of capture after it, the music sounds all the time. */
    const std::vector<frame> music = capture.read(onset, later);
    EXPECT_GE(sounding_share(music), 0.9) << seconds(later - onset) << " s of music";
    EXPECT_TRUE(g.running());
}

TEST(Audio, MusicSwitchedOffIsSilenceAndSwitchedOnPlaysTheTitleMusicAgain)
{
    sound_capture capture;
    game g(capture.game_options());
    ASSERT_NO_FATAL_FAILURE(switch_music_off(g));

    /* Off: once the last notes have rung out, nothing sounds while the
     * options screen waits. */
    sleep_ms(ring_out_ms);
    const long quiet_from = capture.frames();
    ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
    const long quiet_to = capture.frames();
    const std::vector<frame> quiet = capture.read(quiet_from, quiet_to);
    EXPECT_EQ(first_sound(quiet), -1)
        << "sound " << seconds(first_sound(quiet)) << " s into a stretch of "
        << seconds(quiet_to - quiet_from) << " s with MUSIC OFF";

    /* On again: the title music starts and goes on. Everything written before the key was pressed
     * is silent. */
    const long before_on = capture.frames();
    ASSERT_TRUE(tap_until(XK_Right, music_shown_on)) << "MUSIC did not switch to ON";
    ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
    const long after_on = capture.frames();
    EXPECT_EQ(first_sound(capture.read(quiet_to, before_on)), -1) << "sound before MUSIC ON";
    const std::vector<frame> music = capture.read(before_on, after_on);
    const long onset = first_sound(music);
    ASSERT_GE(onset, 0) << "no music in " << seconds(after_on - before_on) << " s after MUSIC ON";
    const std::vector<frame> playing(music.begin() + onset, music.end());
    EXPECT_GE(sounding_share(playing), 0.9)
        << seconds(after_on - before_on - onset) << " s of music";
}

TEST(Audio, EnterInTheMenuSoundsTheConfirmSample)
{
    /* The sample as the game holds it. */
    const SAMPLE *sample = static_cast<SAMPLE *>(built_gamedata()[GD_SND_CONFIRM].dat);
    ASSERT_EQ(sample->bits, 16);
    ASSERT_EQ(sample->stereo, 0);
    /* Resampled to the capture's rate by linear interpolation. */
    const double step = static_cast<double>(sample->freq) / capture_rate;
    std::vector<double> expected;
    const uint16_t *samples = static_cast<const uint16_t *>(sample->data);
    for (double pos = 0; pos + 1 < sample->len; pos += step) {
        const unsigned long i = static_cast<unsigned long>(pos);
        const double t = pos - i;
        expected.push_back((1 - t) * (samples[i] - 32768.0) + t * (samples[i + 1] - 32768.0));
    }

    /* Music off, back to the main menu with the pointer on OPTIONS. */
    sound_capture capture;
    game g(capture.game_options());
    ASSERT_NO_FATAL_FAILURE(switch_music_off(g));
    ASSERT_TRUE(tap_until(XK_Escape, [] { return !options_shown(menu_box()); }));
    ASSERT_TRUE(wait_until([] { return main_menu_at(1); }, 10000));
    sleep_ms(ring_out_ms);
    const long quiet_from = capture.frames();
    ASSERT_TRUE(capture_grows(capture, capture_rate / 4)) << "the capture stopped growing";
    const long before_enter = capture.frames();
    EXPECT_EQ(first_sound(capture.read(quiet_from, before_enter)), -1) << "sound before Enter";

    ASSERT_TRUE(choose_menu_entry(1)) << "OPTIONS could not be chosen";
    ASSERT_TRUE(wait_until([] { return options_with_pointer_at(228); }, 10000));
    ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
    const std::vector<frame> heard = capture.read(before_enter, capture.frames());
    const long onset = first_sound(heard), end = last_sound(heard);
    ASSERT_GE(onset, 0) << "nothing sounded after Enter";

    /* One sound as long as the sample, with silence after it. */
    const long length = end - onset + 1;
    EXPECT_GT(length, 0.85 * expected.size()) << "heard " << seconds(length) << " s";
    EXPECT_LT(length, 1.1 * expected.size()) << "heard " << seconds(length) << " s";

    /* Panned right of the middle (175 of 255): louder on the right. */
    double left = 0, right = 0;
    for (long i = onset; i <= end; i++) {
        left += std::pow(heard[i].left, 2.0);
        right += std::pow(heard[i].right, 2.0);
    }
    EXPECT_GT(std::sqrt(right / std::max(left, 1.0)), 1.5) << "not panned to the right";

    /* And the waveform is the sample's: the best match of the right
     * channel against the sample, shifted by up to 10 ms either way. */
    double best = 0;
    for (long shift = -441; shift <= 441; shift++) {
        double dot = 0, heard_energy = 0, expected_energy = 0;
        for (size_t k = 0; k < expected.size(); k++) {
            const long i = onset + shift + static_cast<long>(k);
            const double h = i >= 0 && i < static_cast<long>(heard.size()) ? heard[i].right : 0;
            dot += h * expected[k];
            heard_energy += h * h;
            expected_energy += expected[k] * expected[k];
        }
        if (heard_energy > 0 && expected_energy > 0)
            best = std::max(best, dot / std::sqrt(heard_energy * expected_energy));
    }
    EXPECT_GT(best, 0.9) << "the sound is not the confirm sample";
}

/* MUSIC switched OFF is written to the settings file, beside what the
 * player wrote there, and the next run starts with it OFF: its title screen
 * is silent, though the capture works, as the menu's confirm sound shows. */
TEST(Audio, MusicSwitchedOffStaysOffTheNextTime)
{
    files::temp_dir config{"config"};
    ASSERT_EQ(mkdir((config / "quadfall").c_str(), 0755), 0);
    const std::string mine = "# my settings\n[keys]\nturn_clockwise = j Up\n";
    config.write("quadfall/quadfall.cfg", mine);
    {
        /* This run needs no sound: it plays in silence, as on a machine
         * without a sound card. (Where the library's software MIDI player
         * has played, it leaves a file of its own open at EXIT, which the
         * leak checker of the sanitizer build reports.) */
        game::options o;
        o.env.push_back("XDG_CONFIG_HOME=" + config.path());
        game g(o);
        ASSERT_NO_FATAL_FAILURE(switch_music_off(g));
        ASSERT_TRUE(tap_until(XK_Escape, [] { return !options_shown(menu_box()); }));
        ASSERT_TRUE(choose_menu_entry(5)) << "EXIT could not be chosen";
        ASSERT_TRUE(g.wait_exit(20000)) << "EXIT did not end the game";
        EXPECT_EQ(g.stderr_text(), "");
    }
    std::ifstream in(config / "quadfall/quadfall.cfg", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, mine + "\n[options]\nnext_shape = on\nmusic = off\n");

    sound_capture capture;
    game::options o = capture.game_options();
    o.env.push_back("XDG_CONFIG_HOME=" + config.path());
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
    const long title_heard = capture.frames();
    EXPECT_EQ(first_sound(capture.read(0, title_heard)), -1)
        << "sound " << seconds(first_sound(capture.read(0, title_heard)))
        << " s into the title screen with MUSIC OFF remembered";

    ASSERT_TRUE(choose_menu_entry(1)) << "OPTIONS could not be chosen";
    EXPECT_TRUE(wait_until(music_shown_off, 10000)) << "MUSIC does not show OFF";
    save_screenshot("settings_music_remembered_off");
    ASSERT_TRUE(capture_grows(capture, capture_rate / 2)) << "the capture stopped growing";
    EXPECT_GE(first_sound(capture.read(title_heard, capture.frames())), 0)
        << "the confirm sound of OPTIONS was not heard: the capture hears nothing";
}

namespace
{

/* Whether a program started by this one may take real-time priority:
 * root, or a real-time limit that reaches the game's priority. */
bool real_time_allowed()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_RTPRIO, &limit) == 0 &&
                              limit.rlim_cur >= static_cast<rlim_t>(sound_thread_priority));
}

} // namespace

/* The library's background thread feeds the sound device; the game names
 * it and asks for real-time priority for it, so that other busy programs
 * do not keep it from the processor until the device runs dry. Where the
 * player may not have that priority, the thread keeps the ordinary one and
 * the music plays on all the same. */
TEST(Audio, TheSoundThreadRunsAtRealTimePriorityWhereAllowedAndTheMusicPlaysEitherWay)
{
    struct run_case {
        const char *what;
        bool allowed;
    };
    for (const run_case &c :
         {run_case{"with the right to real-time priority", true}, run_case{"without it", false}}) {
        SCOPED_TRACE(c.what);
        if (c.allowed && !real_time_allowed()) {
            std::printf("skipped %s: this user may not take real-time priority\n", c.what);
            continue;
        }
        sound_capture capture;
        game::options o = capture.game_options();
        if (!c.allowed) {
            /* No real-time limit, and for root no right to change
             * priorities either. */
            o.command_prefix = {"prlimit", "--rtprio=0"};
            if (geteuid() == 0)
                o.command_prefix.insert(o.command_prefix.end(),
                                        {"setpriv", "--bounding-set=-sys_nice", "--"});
        }
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();

        int sound_threads = 0;
        for (const thread_schedule &t : threads_of(g.pid())) {
            SCOPED_TRACE(t.name);
            if (t.name != sound_thread_name) {
                /* The game's other threads keep the ordinary priority. */
                EXPECT_EQ(t.policy, SCHED_OTHER);
                continue;
            }
            sound_threads++;
            if (c.allowed) {
                EXPECT_EQ(t.policy, SCHED_FIFO);
                EXPECT_EQ(t.priority, sound_thread_priority);
                EXPECT_TRUE(t.reset_on_fork) << "what the thread starts would inherit its priority";
            } else {
                EXPECT_EQ(t.policy, SCHED_OTHER);
                EXPECT_EQ(t.priority, 0);
            }
        }
        EXPECT_EQ(sound_threads, 1) << "threads named " << sound_thread_name;

        const long from = capture.frames();
        ASSERT_TRUE(capture_grows(capture, capture_rate)) << "the capture stopped growing";
        EXPECT_GE(sounding_share(capture.read(from, capture.frames())), 0.9);
        EXPECT_TRUE(g.running());
    }
}

/* Without a sound device the game plays in silence, and the background
 * thread has nothing to feed: it keeps the ordinary priority, as every
 * other thread does, even where real-time priority is allowed. */
TEST(Audio, WithoutASoundDeviceNoThreadTakesRealTimePriority)
{
    if (!real_time_allowed())
        std::printf("note: this user may not take real-time priority in any case\n");
    /* ALSA's default device a card the machine does not have. */
    files::temp_dir home("home");
    home.write(".asoundrc", "pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n");
    game::options o;
    o.env.push_back("HOME=" + home.path());
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    const std::vector<thread_schedule> threads = threads_of(g.pid());
    ASSERT_FALSE(threads.empty());
    for (const thread_schedule &t : threads) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.policy, SCHED_OTHER);
        EXPECT_EQ(t.priority, 0);
    }
    EXPECT_TRUE(g.running());
}

/* The thread that fills the sound buffer does not wait for the X server:
 * while the server stands still (stopped, as a busy one is kept off the
 * processor), the game's own thread waits for it at the retrace and the
 * sound goes on being written all the same. The capture's null device
 * takes what comes at once, so the capture grows as long as that thread
 * runs. */
TEST(Audio, TheSoundGoesOnWhileTheXServerStandsStill)
{
    x_server server(640, 480);
    server.make_current();
    sound_capture capture;
    game g(capture.game_options());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(capture_grows(capture, capture_rate / 2)) << "the capture stopped growing";

    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    sleep_ms(100);
    const long from = capture.frames();
    sleep_ms(500);
    const long written = capture.frames() - from;
    ASSERT_EQ(kill(server.pid(), SIGCONT), 0);

    EXPECT_GE(written, capture_rate / 4)
        << seconds(written) << " s of sound written in half a second with the X server stopped";
    EXPECT_TRUE(wait_for_title_menu()) << "the menu is gone after the X server went on";
    EXPECT_TRUE(g.running());
}
