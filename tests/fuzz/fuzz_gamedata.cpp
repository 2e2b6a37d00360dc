// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Fuzz target: gamedata.dat as the game takes it, given any bytes.
 *
 * The bytes are written as gamedata.dat and checked as the game checks
 * the file before loading it. Whatever passes is loaded by the library's
 * own loader, which must succeed, and the loaded objects are checked and
 * released: the check must never pass a file that the loader fails on or
 * crashes in.
 */
#include <allegro.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "data/datacheck.h"
#include "scratch.h"

namespace
{

void fail(const char *what)
{
    std::fprintf(stderr, "gamedata fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enter_scratch_dir();
    /* The library without a display, pictures kept at 8 bits as the game
     * has them. */
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        fail("the library does not start");
    set_color_depth(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen("gamedata.dat", "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        fail("cannot write gamedata.dat");

    if (gamedata_file_problem("gamedata.dat"))
        return 0;
    DATAFILE *loaded = load_datafile("gamedata.dat");
    if (!loaded)
        fail("a file that passed the check did not load");
    gamedata_problem(loaded);
    unload_datafile(loaded);
    return 0;
}
