// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settle.cpp: quadfall_datasettle makes a data file that Allegro's `dat` or
 * `pat2dat` wrote the same from one build to the next, so that two builds
 * of the same sources give byte-identical files. The tools leave two things
 * that change from run to run:
 *
 *   - the fourth byte of each palette entry, which the game never reads,
 *     holds whatever was in the tool's memory: it becomes 0;
 *   - `pat2dat` dates the patch set's configuration text ("# Date: " and
 *     the time of the run): the date becomes SOURCE_DATE_EPOCH, the time
 *     the sources were last changed as reproducible builds define it, or
 *     the start of 1970 where that is not set.
 *
 * The file is rewritten in place; its size and everything else stay as
 * they are. Only uncompressed data files (written with -n0 or by pat2dat)
 * are taken.
 *
 * Usage: quadfall_datasettle FILE.dat
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using bytes = std::vector<unsigned char>;

uint32_t tag(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

/* Big-endian 32-bit word at `at`, which must lie inside the file. */
uint32_t word(const bytes &file, size_t at)
{
    if (at > file.size() || file.size() - at < 4)
        throw std::runtime_error("the file ends inside an object");
    return (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) |
           (uint32_t(file[at + 2]) << 8) | uint32_t(file[at + 3]);
}

/* ctime's 24 characters for the build's date. */
std::string build_date()
{
    long long seconds = 0;
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char *end = nullptr;
        errno = 0;
        seconds = std::strtoll(epoch, &end, 10);
        if (errno != 0 || end == epoch || *end != '\0' || seconds < 0)
            throw std::runtime_error("SOURCE_DATE_EPOCH is not a number of seconds");
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm when{};
    if (!gmtime_r(&t, &when))
        throw std::runtime_error("SOURCE_DATE_EPOCH is out of range");
    char text[32];
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &when) != 24)
        throw std::runtime_error("SOURCE_DATE_EPOCH gives a date of unusual length");
    return text;
}

/* Sets the date in every "# Date: " line of [begin, end) that holds one of
 * the same length. */
void settle_dates(bytes &file, size_t begin, size_t end, const std::string &date)
{
    static const char mark[] = "# Date: ";
    const size_t mark_len = sizeof mark - 1;
    for (size_t at = begin; at + mark_len + date.size() < end; ++at) {
        if (std::memcmp(&file[at], mark, mark_len) != 0)
            continue;
        const size_t text = at + mark_len;
        if (file[text + date.size()] != '\n')
            continue;
        std::memcpy(&file[text], date.data(), date.size());
        at = text + date.size();
    }
}

/* Walks the objects of the data file whose object count is at `at`, nested
 * data files included, settling palettes and dates. Returns the offset past
 * its last object. */
size_t settle_objects(bytes &file, size_t at, const std::string &date)
{
    const uint32_t count = word(file, at);
    at += 4;
    for (uint32_t i = 0; i < count; ++i) {
        while (word(file, at) == tag("prop")) {
            const uint32_t size = word(file, at + 8);
            at += 12;
            if (size > file.size() - at)
                throw std::runtime_error("a property runs past the end of the file");
            at += size;
        }
        const uint32_t type = word(file, at);
        const uint32_t stored = word(file, at + 4);
        const uint32_t size = word(file, at + 8);
        at += 12;
        if (stored != size)
            throw std::runtime_error("an object is compressed; settle files written with -n0");
        if (size > file.size() - at)
            throw std::runtime_error("an object runs past the end of the file");
        if (type == tag("FILE")) {
            if (settle_objects(file, at, date) != at + size)
                throw std::runtime_error("a nested data file disagrees with its size");
        } else if (type == tag("PAL ")) {
            for (size_t entry = 3; entry < size; entry += 4)
                file[at + entry] = 0;
        } else {
            settle_dates(file, at, at + size, date);
        }
        at += size;
    }
    return at;
}

void settle(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read it");
    bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    if (word(file, 0) != tag("slh.") || word(file, 4) != tag("ALL."))
        throw std::runtime_error("not an uncompressed data file");
    if (settle_objects(file, 8, build_date()) != file.size())
        throw std::runtime_error("data after the last object");

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write it");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quadfall_datasettle FILE.dat\n");
        return 2;
    }
    try {
        settle(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quadfall_datasettle: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
