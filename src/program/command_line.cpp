// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * command_line.cpp: the game's options, read with getopt_long. Nothing here
 * prints or ends the program: main says what a refused line gets.
 */
#include "program/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "program/printable.h"

namespace
{

const char usage[] = "Usage: quadfall [OPTION]...\n"
                     "A falling-block puzzle game.\n"
                     "\n"
                     "  --fullscreen   fill the whole screen (the default)\n"
                     "  --window       play in a window\n"
                     "  --scaling HOW  how the picture is made the size of the screen: 'whole',\n"
                     "                 the largest whole scale that fits, black around; 'fill',\n"
                     "                 the largest 4:3 rectangle that fits, sharp; 'auto' (the\n"
                     "                 default), whole where it covers at least 85% of the\n"
                     "                 height (the width of a tall screen), else fill\n"
                     "  --scale N      draw each pixel of the 640 x 480 picture as N x N pixels,\n"
                     "                 a fixed whole scale\n"
                     "  --config FILE  read the settings from FILE (keys, key repeat, options)\n"
                     "                 instead of ~/.config/quadfall/quadfall.cfg\n"
                     "  --help         show this help and end\n"
                     "  --version      show the version and end\n"
                     "\n"
                     "F11 switches between full screen and the window at any time.\n";

// Every refusal is one line that names the program and points to the help, e.g. refusal("unknown
// option '--x'") gives "quadfall: unknown option '--x'; see 'quadfall --help'".
std::string refusal(const std::string &what)
{
    return "quadfall: " + what + "; see 'quadfall --help'";
}

/* The way of scaling named `text`; false where it names none. */
bool scaling_value(const char *text, scaling_mode &mode)
{
    static const struct {
        const char *name;
        scaling_mode mode;
    } names[] = {
        {"auto", scaling_mode::automatic},
        {"whole", scaling_mode::whole},
        {"fill", scaling_mode::fill},
    };
    for (const auto &n : names)
        if (std::strcmp(text, n.name) == 0) {
            // The mode is written only on a match, so a refused name leaves the caller's scaling
            // as it was. The comparison is exact, so "Auto" is refused.
            mode = n.mode;
            return true;
        }
    return false;
}

/* A whole number from 1 to max_scale, or 0. */
int scale_value(const char *text)
{
    // Testing the first character before strtol refuses what strtol would quietly accept, such as
    // leading blanks or a sign: " 3", "+3" and "-3" all give 0.
    if (*text < '0' || *text > '9')
        return 0;
    // Cleared first so that an ERANGE seen below comes from this strtol and was not left over from
    // earlier.
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    // The number must run to the end of the text, so "3x" and "3.5" give 0. With max_scale 64,
    // "65" gives 0, while "064" reads as 64 in base 10 and is kept.
    if (errno != 0 || *end != '\0' || n < 1 || n > max_scale)
        return 0;
    return static_cast<int>(n);
}

} // namespace

command_line parse_command_line(int argc, char **argv)
{
    // Each long option maps to a letter that the switch below tests. The all-null entry ends the
    // table.
    static const option options[] = {
        {"fullscreen", no_argument, nullptr, 'f'},
        {"window", no_argument, nullptr, 'w'},
        {"scale", required_argument, nullptr, 's'},
        {"scaling", required_argument, nullptr, 'S'}, /* auto, whole or fill */
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {"config", required_argument, nullptr, 'c'},
        {nullptr, 0, nullptr, 0},
    };
    command_line result;
    bool scaling_named = false;
    // With opterr 0 getopt_long prints nothing of its own, and every error comes back to the
    // switch as ':' or another character.
    opterr = 0;
    optind = 0; /* a fresh scan, whatever scanned before */
    for (;;) {
        // The leading "+" stops the scan at the first word that is not an option, so "quadfall
        // game --window" ends at "game" and is refused after the loop. The ":" makes a missing
        // value come back as ':' rather than '?'.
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
                // The first bad value ends the parse, and any options after it are never read.
                return result;
            }
            break;
        case 'S':
            if (!scaling_value(optarg, result.display.scaling)) {
                result.what = command_line::refuse;
                result.problem =
                    refusal("--scaling takes auto, whole or fill, not '" + escaped(optarg) + "'");
                return result;
            }
            scaling_named = true;
            break;
        case 'c':
            // An empty value, as in "--config=", is refused: stored, it would be the "" that means
            // the usual settings file.
            if (!*optarg) {
                result.what = command_line::refuse;
                result.problem = refusal("--config takes the name of a settings file");
                return result;
            }
            result.config_file = optarg;
            break;
        case 'h':
            // Whichever of --help and --version comes first wins: "--version --help" asks for the
            // version.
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
        // Anything else, such as an unknown option, refuses the line.
        default:
            result.what = command_line::refuse;
            result.problem = refusal("unknown option '" + escaped(argv[optind - 1]) + "'");
            return result;
        }
    }
    // Words left over after the options refuse the line.
    if (optind < argc) {
        result.what = command_line::refuse;
        result.problem = refusal("unexpected argument '" + escaped(argv[optind]) + "'");
        return result;
    }
    /* --scale N is a whole scale: it goes with --scaling whole, or alone. */
    if (result.display.scale && scaling_named && result.display.scaling != scaling_mode::whole) {
        // This is reached only when --scaling auto or --scaling fill was named: "--scale 3
        // --scaling fill" is refused, while "--scale 3" alone or with "--scaling whole" passes.
        result.what = command_line::refuse;
        result.problem = refusal(std::string("--scale is a whole scale; it does not go with "
                                             "--scaling ") +
                                 (result.display.scaling == scaling_mode::fill ? "fill" : "auto"));
        return result;
    }
    // A fixed scale sets the mode to whole even when --scaling was never named.
    if (result.display.scale)
        result.display.scaling = scaling_mode::whole;
    // This records whether the player chose anything at all, since scaling alone holds automatic
    // both by default and when asked for.
    result.display.scaling_given = scaling_named || result.display.scale;
    return result;
}

const char *usage_text()
{
    return usage;
}
