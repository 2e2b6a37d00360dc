/*
 * command_line.cpp: the game's options, read with getopt_long. Nothing here
 * prints or ends the program: main says what a refused line gets.
 */
#include "program/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "program/printable.h"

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
