// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * printable.cpp: bytes made fit for a message line, one character at a
 * time, so that a cut never falls inside an escape or a UTF-8 character.
 */
#include "program/printable.h"

#include <cstdint>

namespace
{

/* The length of the whole UTF-8 character of two to four bytes at `p`
 * (shortest form, no surrogate, above the C1 controls), or 0. */
int utf8_length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int length = c >= 0xc2 && c <= 0xdf   ? 2
                 : c >= 0xe0 && c <= 0xef ? 3
                 : c >= 0xf0 && c <= 0xf4 ? 4
                                          : 0;
    if (length > end - p)
        return 0;
    uint32_t code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
    for (int i = 1; i < length; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3fu);
    }
    const uint32_t least[] = {0, 0, 0xa0, 0x800, 0x10000};
    if (length == 0 || code < least[length] || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

/* `text` escaped into `out`, up to `most` bytes; true where all of it
 * fitted. */
bool escape_into(const std::string &text, std::string &out, size_t most)
{
    static const char hex[] = "0123456789abcdef";
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        std::string piece;
        int taken = 1;
        if (c == '\\') {
            piece = "\\\\";
        } else if (c == '\n' || c == '\t' || c == '\r') {
            piece = c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
        } else if (c >= 0x20 && c < 0x7f) {
            piece = std::string(1, static_cast<char>(c));
        } else if ((taken = utf8_length(p, end)) > 0) {
            piece.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(taken));
        } else {
            taken = 1;
            piece = std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
        if (out.size() + piece.size() > most)
            return false;
        out += piece;
        p += taken;
    }
    return true;
}

} // namespace

std::string escaped(const std::string &text)
{
    std::string out;
    escape_into(text, out, std::string::npos);
    return out;
}

std::string escaped_cut(const std::string &text, size_t most)
{
    std::string out;
    if (!escape_into(text, out, most))
        out += "...";
    return out;
}
