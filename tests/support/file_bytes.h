// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * file_bytes.h: whole files as bytes, for tests that lay out or read back
 * the game's files (highscore.dat, gamedata.dat) byte for byte.
 */
#ifndef FILE_BYTES_H_INCLUDED
#define FILE_BYTES_H_INCLUDED

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace files
{

using bytes = std::vector<unsigned char>;

/* The whole file, or nothing if it cannot be read. */
inline bytes read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* Writes `b` as the whole file, replacing what it held. */
inline void write_bytes(const std::string &path, const bytes &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

/* Copies the file `from` to `to`, replacing what `to` held; false if either
 * fails. */
inline bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return out.good();
}

} // namespace files

#endif
