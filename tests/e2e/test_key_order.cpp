// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A key takes effect in the first frame after it: sent just after a frame
 * has been shown, it shows in the next one, during play and in the title
 * menu. Frames are told by the frame gate (tests/support/frame_gate.c,
 * preloaded into the game), which holds the game where a frame begins: the
 * test holds it, sends the key and waits until the X server has it, then
 * lets the game run exactly to the start of the frame after and reads the
 * screen. Nothing is timed; the game may take as long as it needs.
 *
 * The same gate counts the frames over which the game's thread is seen to
 * sleep through its waits for the retrace, rather than look at the retrace
 * count every millisecond.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "../support/frame_gate.h"
#include "../support/shared_file.h"
#include "../support/temp_dir.h"
#include "../support/x_server.h"
#include "cycle.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* The test's side of the frame gate. */
class frame_gate_view
{
  public:
    explicit frame_gate_view(const std::string &path) : path_(path) {}
    ~frame_gate_view()
    {
        if (gate_) {
            release();
            munmap(gate_, sizeof *gate_);
        }
    }
    frame_gate_view(const frame_gate_view &) = delete;
    frame_gate_view &operator=(const frame_gate_view &) = delete;

    /* The game has opened the gate. */
    bool open()
    {
        if (gate_)
            return true;
        void *p = map_made_file(path_.c_str(), sizeof *gate_, 1);
        if (!p)
            return false;
        auto *g = static_cast<frame_gate *>(p);
        if (__atomic_load_n(&g->magic, __ATOMIC_ACQUIRE) != FRAME_GATE_MAGIC) {
            munmap(p, sizeof *g);
            return false;
        }
        gate_ = g;
        return true;
    }

    /* Holds the game at the next start of a frame; false if it does not
     * get there. */
    bool hold()
    {
        __atomic_store_n(&gate_->run_until, __atomic_load_n(&gate_->waits, __ATOMIC_ACQUIRE),
                         __ATOMIC_RELEASE);
        return held_beyond(0);
    }

    /* The waits for the retrace the game has begun. */
    int64_t waits() const
    {
        return __atomic_load_n(&gate_->waits, __ATOMIC_ACQUIRE);
    }

    /* From one start of a frame held to the next: the frame in between is
     * drawn and shown. */
    bool next_frame()
    {
        const int64_t at = __atomic_load_n(&gate_->held_at, __ATOMIC_ACQUIRE);
        if (at == 0)
            return false;
        __atomic_store_n(&gate_->run_until, at, __ATOMIC_RELEASE);
        return held_beyond(at);
    }

    /* Lets the game run freely, and waits until it has left the wait it
     * was held at. */
    bool release()
    {
        __atomic_store_n(&gate_->run_until, FRAME_GATE_FREE, __ATOMIC_RELEASE);
        return wait_until([&] { return __atomic_load_n(&gate_->held_at, __ATOMIC_ACQUIRE) == 0; },
                          20000);
    }

  private:
    bool held_beyond(int64_t wait)
    {
        return wait_until([&] { return __atomic_load_n(&gate_->held_at, __ATOMIC_ACQUIRE) > wait; },
                          20000);
    }

    std::string path_;
    frame_gate *gate_ = nullptr;
};

/* The key goes down, and the X server has taken it (its answer to a
 * request sent after the key has come back). */
void press(unsigned long keysym)
{
    key_down(keysym);
    XSync(x_connection(), False);
}

void lift(unsigned long keysym)
{
    key_up(keysym);
    XSync(x_connection(), False);
}

class KeyOrder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        game::options o;
        o.highscore = table_to_beat(false);
        o.has_highscore = true;
        o.env.push_back("LD_PRELOAD=" QUADFALL_FRAME_GATE);
        o.env.push_back("QUADFALL_FRAME_GATE=" + gate_path);
        /* A preloaded library comes before the sanitizer's run-time in the
         * sanitizer build: allowed here, the gate being no part of the game. */
        const char *asan = std::getenv("ASAN_OPTIONS");
        o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                        ":verify_asan_link_order=0");
        the_game = std::make_unique<game>(o);
        ASSERT_TRUE(wait_until([&] { return gate.open(); }, screen_timeout_ms))
            << "the frame gate did not open";
        ASSERT_TRUE(wait_for_title_menu()) << "no title menu";
    }
    void TearDown() override
    {
        release_all_keys();
        gate.release();
    }

    files::temp_dir gate_dir{"gate"};
    std::string gate_path = gate_dir / "frame_gate";
    frame_gate_view gate{gate_path};
    std::unique_ptr<game> the_game;
};

/* How often the game's own thread has gone to sleep (its voluntary context
 * switches); -1 if the game is not there. */
long sleeps_of_game_thread(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/status");
    std::string field;
    while (status >> field)
        if (field == "voluntary_ctxt_switches:") {
            long n = -1;
            status >> n;
            return n;
        }
    return -1;
}

/* `after` is `before` moved by `columns` sideways and by none or one row
 * down (the shape may fall in the same frame). */
bool moved_sideways(const cell_set &before, const cell_set &after, int columns)
{
    for (int rows = 0; rows <= 1; rows++)
        if (shifted(before, columns, rows) == after)
            return true;
    return false;
}

TEST_F(KeyOrder, AnArrowKeyMovesTheFallingShapeInTheNextFrame)
{
    ASSERT_TRUE(start_from_title()) << "no shape falling";
    struct step {
        unsigned long key;
        int columns;
    };
    for (const step &s : {step{XK_Left, -1}, step{XK_Right, 1}, step{XK_Right, 1}}) {
        SCOPED_TRACE(s.columns < 0 ? "Left" : "Right");
        ASSERT_TRUE(gate.hold()) << "the game was not held at a frame";
        const cell_set before = occupied_cells_now();
        ASSERT_EQ(before.size(), 4u) << "not one shape of four blocks";
        press(s.key);
        ASSERT_TRUE(gate.next_frame()) << "the game did not reach the next frame";
        EXPECT_TRUE(moved_sideways(before, occupied_cells_now(), s.columns))
            << "the frame after the key does not show the shape moved";
        /* Up again before the next frame, so that the next press is new. */
        lift(s.key);
        ASSERT_TRUE(gate.next_frame()) << "the game did not reach the next frame";
        ASSERT_TRUE(gate.release()) << "the game did not go on";
    }
}

TEST_F(KeyOrder, AnArrowKeyMovesTheMenuPointerInTheNextFrame)
{
    struct step {
        unsigned long key;
        int entry; /* where the pointer stands after it */
    };
    ASSERT_TRUE(main_menu_at(0)) << "the pointer is not at START";
    for (const step &s : {step{XK_Down, 1}, step{XK_Down, 2}, step{XK_Up, 1}, step{XK_Up, 0}}) {
        SCOPED_TRACE("to entry " + std::to_string(s.entry));
        ASSERT_TRUE(gate.hold()) << "the game was not held at a frame";
        press(s.key);
        ASSERT_TRUE(gate.next_frame()) << "the game did not reach the next frame";
        EXPECT_TRUE(main_menu_at(s.entry))
            << "the frame after the key does not show the pointer moved";
        lift(s.key);
        ASSERT_TRUE(gate.next_frame()) << "the game did not reach the next frame";
        ASSERT_TRUE(gate.release()) << "the game did not go on";
    }
}

/* At the title menu the game's thread goes to sleep a few times a frame
 * (the wait for the X server's answer, the wait for the retrace); were it
 * to look at the retrace count every millisecond, as the library's own wait
 * does, it would wake some fourteen times a frame at 70 frames a second. */
TEST_F(KeyOrder, TheGameSleepsThroughItsWaitForTheRetrace)
{
    const int pid = the_game->pid();
    const int64_t frames = 140;
    const int64_t first = gate.waits();
    const long slept_before = sleeps_of_game_thread(pid);
    ASSERT_GE(slept_before, 0) << "the game's thread is not to be found";
    ASSERT_TRUE(wait_until([&] { return gate.waits() >= first + frames; }, screen_timeout_ms))
        << "the title menu did not go on";
    const long slept = sleeps_of_game_thread(pid) - slept_before;
    const double per_frame = static_cast<double>(slept) / static_cast<double>(gate.waits() - first);
    EXPECT_LT(per_frame, 7.0) << slept << " sleeps over " << gate.waits() - first << " frames";
    EXPECT_GT(per_frame, 0.0) << "the game's thread never slept";
}

} // namespace
