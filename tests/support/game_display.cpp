// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game_display.cpp: starts the library and the game's display once for a
 * unit-test program.
 */
#include "game_display.h"

#include <allegro.h>
#include <optional>
#include <unistd.h>

#include "display.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace
{

/* Made on the first start; at the end of the test program it goes, with
 * whatever the game wrote into it. */
std::optional<files::temp_dir> work_dir;

} // namespace

const std::string &game_work_dir()
{
    static const std::string none;
    return work_dir ? work_dir->path() : none;
}

bool start_game_display()
{
    static int state = 0; /* 0 not tried, 1 up, -1 failed */
    if (state != 0)
        return state == 1;
    state = -1;

    work_dir.emplace("unit");
    if (!files::copy_file(QUADFALL_BUILD_DIR "/gamedata.dat", *work_dir / "gamedata.dat"))
        return false;
    if (chdir(work_dir->path().c_str()) != 0)
        return false;
    if (allegro_init() != 0)
        return false;
    install_keyboard();
    install_timer();
    display_init();
    state = 1;
    return true;
}
