// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The soak: one run of the real game through many whole game cycles, as a
 * restless player would: START, a few seconds of random keys, then the
 * quit prompt's Y, or Down held until the game is over (with a name typed
 * when the score enters the table), and back to the title menu; at the end
 * EXIT. After every cycle the game is still running and highscore.dat,
 * once it exists, is exactly 100 bytes of five records whose names end
 * within their fields; at the end the game exits with status 0.
 *
 * Set by the environment (tests/soak/soak sets them from its options):
 *   QUADFALL_SOAK_CYCLES   cycles to run (20)
 *   QUADFALL_SOAK_SEED     seed of the random keys (from the clock)
 *   QUADFALL_SOAK_REPORT   file to write one line per cycle to: the cycle,
 *                          how it ended, its seconds, the game's resident
 *                          memory in KiB at the title menu after it
 *   QUADFALL_SOAK_WRAPPER  a command that runs the game (valgrind ...),
 *                          split at spaces
 *   QUADFALL_SOAK_PATIENCE how many times longer to wait for the game (1)
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../support/highscore_file.h"
#include "cycle.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

long env_number(const char *name, long fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::vector<std::string> env_words(const char *name)
{
    std::vector<std::string> words;
    const char *v = std::getenv(name);
    std::istringstream in(v ? v : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

int patience = 1;

int ms(int base)
{
    return base * patience;
}

using files::bytes;

/* highscore.dat as the game left it: missing, or 100 bytes of five
 * records whose names end within their fields. */
::testing::AssertionResult table_sound(const game &g, bool must_exist)
{
    bytes table = g.read_file("highscore.dat");
    if (table.empty() && !must_exist)
        return ::testing::AssertionSuccess();
    if (table.size() != files::table_bytes)
        return ::testing::AssertionFailure() << "highscore.dat is " << table.size() << " bytes";
    for (int n = 0; n < 5; n++)
        if (!files::name_ends_in_field(table, n))
            return ::testing::AssertionFailure() << "the name of record " << n << " does not end";
    return ::testing::AssertionSuccess();
}

enum class ending { quit, game_over, name_entry };

const char *ending_name(ending e)
{
    switch (e) {
    case ending::quit:
        return "quit";
    case ending::game_over:
        return "game-over";
    case ending::name_entry:
        return "name-entry";
    }
    return "?";
}

/* A few seconds of the keys of play, pressed at random. */
void play_at_random(std::mt19937 &random, int millis)
{
    const unsigned long keys[] = {XK_Left, XK_Right, XK_Down, XK_j, XK_k};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end) {
        unsigned long k = keys[random() % 5];
        tap(k, 20 + static_cast<int>(random() % 200));
        sleep_ms(static_cast<int>(random() % 150));
    }
    release_all_keys();
}

/* Types a name of a few random letters, one key at a time with a pause
 * for the frame the entry draws after each, and finishes it with Enter.
 * On a busy machine a key may come while a frame is drawn and be dropped,
 * and Enter does nothing while the name is empty: then a few more letters
 * and Enter again. */
bool type_a_name(std::mt19937 &random)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        int letters = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < letters; i++) {
            tap(XK_a + random() % 26);
            sleep_ms(ms(150));
        }
        tap(XK_Return);
        if (wait_until([] { return !name_entry_up(grab_screen()); }, ms(3000)))
            return true;
    }
    return false;
}

} // namespace

TEST(Soak, GameCyclesOneAfterAnother)
{
    const long cycles = env_number("QUADFALL_SOAK_CYCLES", 20);
    const unsigned seed = static_cast<unsigned>(
        env_number("QUADFALL_SOAK_SEED", static_cast<long>(std::random_device{}() & 0x7fffffff)));
    patience = static_cast<int>(env_number("QUADFALL_SOAK_PATIENCE", 1));
    const char *report_path = std::getenv("QUADFALL_SOAK_REPORT");
    std::ofstream report;
    if (report_path && *report_path)
        report.open(report_path);
    std::printf("soak: %ld cycles, seed %u\n", cycles, seed);
    std::mt19937 random(seed);

    game::options o;
    o.command_prefix = env_words("QUADFALL_SOAK_WRAPPER");
    game g(o);
    ASSERT_TRUE(wait_for_title_menu(ms(30000))) << "no title menu; " << g.stderr_text();
    long first_rss = resident_kib(g.pid());

    for (long cycle = 1; cycle <= cycles; cycle++) {
        SCOPED_TRACE("cycle " + std::to_string(cycle) + " of seed " + std::to_string(seed));
        auto start = std::chrono::steady_clock::now();
        const ending how = cycle % 2        ? ending::quit
                           : cycle % 4 == 0 ? ending::name_entry
                                            : ending::game_over;

        ASSERT_TRUE(start_from_title()) << "no game after START";
        play_at_random(random, 1500 + static_cast<int>(random() % 1500));

        if (how == ending::quit) {
            ASSERT_TRUE(quit_with_y()) << "no title menu after Y";
        } else {
            /* The game reads the table when it ends: one it cannot enter
             * leads to the game-over wait, a beatable one to the name. */
            files::write_bytes(g.dir() + "/highscore.dat",
                               table_to_beat(how == ending::name_entry));
            ASSERT_TRUE(hold_down_until_over(ms(180000))) << "the game did not end";
            if (how == ending::name_entry) {
                ASSERT_TRUE(type_a_name(random)) << "the name entry did not close";
            } else {
                ASSERT_TRUE(tap_until(XK_Escape, [] { return !is_game_over_frame(grab_screen()); }))
                    << "the game-over frame stays";
            }
            ASSERT_TRUE(wait_for_title_menu(ms(15000))) << "no title menu after the game";
        }

        ASSERT_TRUE(g.running()) << "the game ended; " << g.stderr_text();
        ASSERT_TRUE(table_sound(g, how == ending::name_entry));
        if (how == ending::name_entry) {
            bytes table = g.read_file("highscore.dat");
            EXPECT_FALSE(files::name_in(table, 0).empty()) << "no name at the top";
            EXPECT_GE(files::score_in(table, 0), 0);
            EXPECT_EQ(files::name_in(table, 1), "LOW0") << "the old best did not move down";
        }

        long rss = resident_kib(g.pid());
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (report.is_open())
            report << cycle << ' ' << ending_name(how) << ' ' << seconds << ' ' << rss << std::endl;
        if (cycle == cycles)
            std::printf("soak: resident memory %ld KiB at the start, %ld KiB after %ld cycles\n",
                        first_rss, rss, cycles);
    }

    ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
    ASSERT_TRUE(g.wait_exit(ms(20000))) << "the game did not end after EXIT";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "the game crashed, status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
    EXPECT_EQ(g.stdout_text(), "");
}
