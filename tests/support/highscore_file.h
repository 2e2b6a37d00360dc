// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * highscore_file.h: highscore.dat laid out and read back byte by byte, for
 * tests and the benchmark that give the game a table or look at the one
 * it wrote. The file is five 20-byte records, the best first; a record is
 * the name zero-filled over 15 bytes, a pad byte, and the score as a
 * signed 32-bit number, least significant byte first. The layout is
 * written out here on its own, apart from the game's reader and writer,
 * so that tests hold the game to it.
 */
#ifndef HIGHSCORE_FILE_H_INCLUDED
#define HIGHSCORE_FILE_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace files
{

constexpr size_t table_records = 5;
constexpr size_t record_bytes = 20;
constexpr size_t table_bytes = table_records * record_bytes; /* 100 */
constexpr size_t name_bytes = 15;                            /* then the pad byte */
constexpr size_t score_offset = 16;                          /* 4 bytes */

/* One row of the table as a player reads it. */
struct score_entry {
    std::string name;
    int32_t score;
};

/* Lays record `n` (0..4) of `file`, which holds at least its 20 bytes:
 * `name` (at most its first 15 bytes) zero-filled, a zero pad byte, and
 * `score`. */
inline void put_record(bytes &file, int n, const std::string &name, int32_t score)
{
    unsigned char *r = file.data() + record_bytes * n;
    std::memset(r, 0, record_bytes);
    std::memcpy(r, name.data(), name.size() < name_bytes ? name.size() : name_bytes);
    const uint32_t s = static_cast<uint32_t>(score);
    for (int b = 0; b < 4; b++)
        r[score_offset + b] = static_cast<unsigned char>(s >> (8 * b));
}

/* A 100-byte file of the first five `entries`, the best first; records
 * past the rows given are all zero. */
inline bytes table_file(const std::vector<score_entry> &entries)
{
    bytes file(table_bytes, 0);
    for (size_t n = 0; n < entries.size() && n < table_records; n++)
        put_record(file, static_cast<int>(n), entries[n].name, entries[n].score);
    return file;
}

/* The score of record `n` of a 100-byte file. */
inline int32_t score_in(const bytes &file, int n)
{
    uint32_t s = 0;
    for (int b = 0; b < 4; b++)
        s |= static_cast<uint32_t>(file[record_bytes * n + score_offset + b]) << (8 * b);
    return static_cast<int32_t>(s);
}

/* The name of record `n`: its bytes up to the first zero, at most 15. */
inline std::string name_in(const bytes &file, int n)
{
    const unsigned char *r = file.data() + record_bytes * n;
    size_t len = 0;
    while (len < name_bytes && r[len])
        len++;
    return std::string(r, r + len);
}

/* The name of record `n` ends with a zero within its 15 bytes. */
inline bool name_ends_in_field(const bytes &file, int n)
{
    const unsigned char *r = file.data() + record_bytes * n;
    return std::memchr(r, 0, name_bytes) != nullptr;
}

} // namespace files

#endif
