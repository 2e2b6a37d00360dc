/*
 * command_line.cpp: the game's options, read with getopt_long. Nothing here
 * prints or ends the program: main says what a refused line gets.
 */
#include "program/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace
{

const char usage[] = "Usage: quadfall [OPTION]...\n"
                     "A falling-block puzzle game.\n"
                     "\n"
                     "  --fullscreen   fill the whole screen (the default)\n"
                     "  --window       play in a window\n"
                     "  --scale N      draw each pixel of the 640 x 480 picture as N x N pixels;\n"
                     "                 the default is the largest whole number that fits\n"
                     "  --config FILE  read the settings from FILE (keys, key repeat, options)\n"
                     "                 instead of ~/.config/quadfall/quadfall.cfg\n"
                     "  --help         show this help and end\n"
                     "  --version      show the version and end\n"
                     "\n"
                     "F11 switches between full screen and the window at any time.\n";

/* What the player typed, fit for one line of a message: control bytes,
 * bytes that are not UTF-8 and the backslash are written as escapes (\n,
 * \t, \r, \\, \xNN); printable UTF-8 characters stay as they are. */
std::string escaped(const char *typed)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(typed);
    while (*p) {
        const unsigned char c = *p;
        if (c == '\\') {
            out += "\\\\";
            p++;
            continue;
        }
        if (c == '\n' || c == '\t' || c == '\r') {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            p++;
            continue;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            p++;
            continue;
        }
        /* A whole UTF-8 character of two to four bytes, shortest form, no
         * surrogate, above the C1 controls: kept. */
        int length = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
        uint32_t code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
        for (int i = 1; i < length; i++) {
            if ((p[i] & 0xc0) != 0x80) {
                length = 0;
                break;
            }
            code = code << 6 | (p[i] & 0x3fu);
        }
        const uint32_t least[] = {0, 0, 0xa0, 0x800, 0x10000};
        if (length > 0 && code >= least[length] && code <= 0x10ffff &&
            !(code >= 0xd800 && code <= 0xdfff)) {
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
            p += length;
            continue;
        }
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
        p++;
    }
    return out;
}

std::string refusal(const std::string &what)
{
    return "quadfall: " + what + "; see 'quadfall --help'";
}

/* A whole number from 1 to max_scale, or 0. */
int scale_value(const char *text)
{
    if (*text < '0' || *text > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > max_scale)
        return 0;
    return static_cast<int>(n);
}

} // namespace

command_line parse_command_line(int argc, char **argv)
{
    static const option options[] = {
        {"fullscreen", no_argument, nullptr, 'f'},
        {"window", no_argument, nullptr, 'w'},
        {"scale", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {"config", required_argument, nullptr, 'c'},
        {nullptr, 0, nullptr, 0},
    };
    command_line result;
    opterr = 0;
    optind = 0; /* a fresh scan, whatever scanned before */
    for (;;) {
        int c = getopt_long(argc, argv, "+:", options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'f':
            result.display.fullscreen = true;
            break;
        case 'w':
            result.display.fullscreen = false;
            break;
        case 's':
            result.display.scale = scale_value(optarg);
            if (!result.display.scale) {
                result.what = command_line::refuse;
                result.problem =
                    refusal("--scale takes a whole number from 1 to " + std::to_string(max_scale) +
                            ", not '" + escaped(optarg) + "'");
                return result;
            }
            break;
        case 'c':
            if (!*optarg) {
                result.what = command_line::refuse;
                result.problem = refusal("--config takes the name of a settings file");
                return result;
            }
            result.config_file = optarg;
            break;
        case 'h':
            if (result.what != command_line::version)
                result.what = command_line::help;
            break;
        case 'v':
            if (result.what != command_line::help)
                result.what = command_line::version;
            break;
        case ':':
            result.what = command_line::refuse;
            result.problem = refusal("option '" + escaped(argv[optind - 1]) + "' needs a value");
            return result;
        default:
            result.what = command_line::refuse;
            result.problem = refusal("unknown option '" + escaped(argv[optind - 1]) + "'");
            return result;
        }
    }
    if (optind < argc) {
        result.what = command_line::refuse;
        result.problem = refusal("unexpected argument '" + escaped(argv[optind]) + "'");
    }
    return result;
}

const char *usage_text()
{
    return usage;
}
