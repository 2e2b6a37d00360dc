// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The game started by an ordinary user, as on a stock desktop: no
 * real-time limit of its own, so the thread that feeds the sound device
 * gets real-time priority only from RTKit, the desktop's service for it.
 * RTKit here is Debian's rtkit-daemon with polkitd, on a system bus of the
 * test's own (realtime_kit_service.h); the game plays into the capture of
 * sound_capture.h, as the sound tests' games do.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "../../src/devices/sound_thread.h"
#include "harness.h"
#include "realtime_kit_service.h"
#include "screen_checks.h"
#include "sound_capture.h"

using namespace e2e;

/* With RTKit running, the sound thread is made real-time (SCHED_RR from
 * RTKit, at the game's priority, reset on fork) and no other thread is;
 * without it, the game starts and plays all the same and says nothing. */
TEST(RealtimeKit, AnOrdinaryUsersSoundThreadIsRealTimeThroughRtkitAndTheGamePlaysWithoutIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "rtkit-daemon and polkitd need root to start";
    const ordinary_user user = the_ordinary_user();
    for (const bool with_kit : {true, false}) {
        SCOPED_TRACE(with_kit ? "RTKit on the system bus" : "no system bus, no RTKit");
        std::unique_ptr<realtime_kit_service> kit;
        if (with_kit) {
            kit = std::make_unique<realtime_kit_service>(user.name);
            ASSERT_EQ(kit->problem(), "");
        }
        sound_capture capture;
        capture.hand_over(user.uid, user.gid);
        game::options o = capture.game_options();
        o.command_prefix = run_as(user);
        o.env.push_back(with_kit ? kit->bus_setting() : no_system_bus_setting());
        o.prepare = [&](const std::string &dir) {
            ASSERT_EQ(chown(dir.c_str(), user.uid, user.gid), 0) << dir;
        };
        game g(o);
        ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();

        int sound_threads = 0;
        for (const thread_schedule &t : threads_of(g.pid())) {
            SCOPED_TRACE(t.name);
            if (t.name != sound_thread_name) {
                EXPECT_EQ(t.policy, SCHED_OTHER);
                continue;
            }
            sound_threads++;
            if (with_kit) {
                EXPECT_EQ(t.policy, SCHED_RR);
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
        EXPECT_EQ(g.stderr_text(), "");
    }
}
