// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * data_paths.cpp: the data folder the build gives the game, if any.
 */
#include "data/data_paths.h"

namespace
{

/* The folder the installed game reads its data from (an absolute path the
 * build gives), or "" where the build gives none. */
const char data_dir[] = QUADFALL_DATA_DIR;

} // namespace

bool data_in_own_folder()
{
    return data_dir[0] != '\0';
}

std::string data_path(const char *name)
{
    if (!data_in_own_folder())
        return name;
    return std::string(data_dir) + "/" + name;
}
