/*
 * game_display.cpp: starts the library and the game's display once for a
 * unit-test program.
 */
#include "game_display.h"

#include <allegro.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display.h"

namespace {

std::string work_dir;

bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

/* At the end of the test program: the directory and whatever the game
 * wrote into it go. */
void remove_work_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
}

} // namespace

const std::string &game_work_dir()
{
    return work_dir;
}

bool start_game_display()
{
    static int state = 0; /* 0 not tried, 1 up, -1 failed */
    if (state != 0)
        return state == 1;
    state = -1;

    char dir[] = "/tmp/quadfall-unit-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    work_dir = dir;
    std::atexit(remove_work_dir);
    if (!copy_file(QUADFALL_BUILD_DIR "/gamedata.dat", work_dir + "/gamedata.dat"))
        return false;
    if (chdir(work_dir.c_str()) != 0)
        return false;
    if (allegro_init() != 0)
        return false;
    install_keyboard();
    install_timer();
    display_init();
    state = 1;
    return true;
}
