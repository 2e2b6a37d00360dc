// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * slow_save.cpp: the game with every save of the high-score table held
 * halfway through its write, for QUADFALL_SAVE_PAUSE_MS milliseconds (1000
 * when it is not set), so that a test can land a signal while the new
 * table is being written. Linked with the game's own main into
 * quadfall_slow_save, which only the tests build and run.
 */
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "highscore.h"

namespace
{

/* Sleeps the pause out, on through signals, as a slow disk would. */
void hold_save()
{
    const char *value = std::getenv("QUADFALL_SAVE_PAUSE_MS");
    long ms = value ? std::strtol(value, nullptr, 10) : 1000;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

struct hold_installed {
    hold_installed()
    {
        highscore_save_pause = hold_save;
    }
} installed;

} // namespace
