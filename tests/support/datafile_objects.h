// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * datafile_objects.h: where an object's fields stand in the bytes of an
 * uncompressed gamedata.dat, for tests that change a few of them. Each
 * object is its properties (the NAME among them), then its kind, its two
 * sizes and its data, four bytes each but the data.
 */
#ifndef DATAFILE_OBJECTS_H_INCLUDED
#define DATAFILE_OBJECTS_H_INCLUDED

#include <algorithm>
#include <cstdlib>
#include <string>

#include "file_bytes.h"

namespace files
{

/* Where the kind of the object named `name` begins: just after its NAME
 * property. `b` is the whole file or the stream after its packing magic;
 * the place is counted in `b`. A name the file does not hold ends the
 * test program: the built file always holds the objects the tests name. */
inline size_t kind_at(const bytes &b, const std::string &name)
{
    const std::string tag =
        std::string("propNAME") + '\0' + '\0' + '\0' + static_cast<char>(name.size()) + name;
    auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
    if (at == b.end())
        std::abort();
    return static_cast<size_t>(at - b.begin()) + tag.size();
}

/* Where the data of the object named `name` begins: after its kind and
 * its two sizes. */
inline size_t data_at(const bytes &b, const std::string &name)
{
    return kind_at(b, name) + 12;
}

} // namespace files

#endif
