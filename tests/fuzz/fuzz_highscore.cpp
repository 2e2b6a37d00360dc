// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Fuzz target: the high-score file reader, given any bytes of any length,
 * both as a byte image and as highscore.dat on disk.
 *
 * For every input: each name ends within its 15-byte field; the table's
 * 100-byte image holds the input's bytes where the input has them (a
 * name's last byte forced to its terminator) and the table's old bytes
 * beyond; reading the image back gives the same image; and a table read
 * from the file, written again and read again, is the same table in a
 * file of exactly 100 bytes.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "highscore.h"
#include "scratch.h"

namespace
{

constexpr size_t name_field = sizeof highlist[0].high_name;

void fail(const char *what)
{
    std::fprintf(stderr, "highscore fuzz: %s\n", what);
    std::abort();
}

/* The table as the game has it at start: every byte zero. */
void empty_table()
{
    std::memset(highlist, 0, sizeof highlist);
}

/* The image that reading `data` over an empty table must give. */
void expected_image(const uint8_t *data, size_t size, unsigned char image[highscore_file_size])
{
    std::memset(image, 0, highscore_file_size);
    std::memcpy(image, data, size < highscore_file_size ? size : highscore_file_size);
    for (int n = 0; n < highscore_entries; n++)
        image[n * highscore_record_size + name_field - 1] = 0;
}

void check_table(const unsigned char expected[highscore_file_size], const char *where)
{
    for (int n = 0; n < highscore_entries; n++)
        if (!std::memchr(highlist[n].high_name, 0, name_field))
            fail(where);
    unsigned char image[highscore_file_size];
    highscore_table_to_bytes(image);
    if (std::memcmp(image, expected, highscore_file_size) != 0)
        fail(where);
    highscore_table_from_bytes(image, sizeof image);
    unsigned char again[highscore_file_size];
    highscore_table_to_bytes(again);
    if (std::memcmp(image, again, highscore_file_size) != 0)
        fail(where);
}

void write_file(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen("highscore.dat", "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        fail("cannot write highscore.dat");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enter_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned char expected[highscore_file_size];
    expected_image(data, size, expected);

    empty_table();
    highscore_table_from_bytes(data, size);
    check_table(expected, "the byte image");

    empty_table();
    write_file(data, size);
    read_highscore_table();
    check_table(expected, "the file as read");

    if (write_highscore_table() != 0)
        fail("the table could not be written");
    struct stat st;
    if (stat("highscore.dat", &st) != 0 || st.st_size != static_cast<off_t>(highscore_file_size))
        fail("the written file is not 100 bytes");
    empty_table();
    read_highscore_table();
    check_table(expected, "the file as written and read again");
    return 0;
}
