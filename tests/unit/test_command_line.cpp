// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The command line: what each line asks for, and the one line that refuses
 * a bad one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/command_line.h"

namespace
{

// Takes `args` by value so that each string's data() yields the writable char pointers an argv
// holds, without touching the caller's vector; the copy outlives the call to parse_command_line.
command_line parse(std::vector<std::string> args)
{
    // The program's name goes first, as main receives it, so {"--scale", "2"} becomes a count of
    // 3.
    args.insert(args.begin(), "quadfall");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The null pointer after the last argument matches argv[argc] as main gets it.
    argv.push_back(nullptr);
    // The count is taken after the insert, so it is argv.size() - 1, leaving the null out.
    return parse_command_line(static_cast<int>(args.size()), argv.data());
}

// One accepted line and what the parse must give for it; a scale of 0 is what a line without
// --scale gives.
struct good_line {
    std::vector<std::string> args;
    command_line::action what;
    bool fullscreen;
    int scale;
};

TEST(CommandLine, GoodLinesSayWhatToDo)
{
    // The rows pin down the order rules: fullscreen is the default, the later of --window and
    // --fullscreen wins, a repeated --scale keeps the last value, and of --help and --version the
    // first one given decides. Options before --help still take effect ("--window --help" gives
    // fullscreen false). "--" alone is accepted, and --config takes the next word as its value.
    const good_line lines[] = {
        {{}, command_line::play, true, 0},
        {{"--fullscreen"}, command_line::play, true, 0},
        {{"--window"}, command_line::play, false, 0},
        {{"--window", "--fullscreen"}, command_line::play, true, 0},
        {{"--fullscreen", "--window"}, command_line::play, false, 0},
        {{"--scale", "2"}, command_line::play, true, 2},
        {{"--scale=3"}, command_line::play, true, 3},
        {{"--window", "--scale", "1"}, command_line::play, false, 1},
        {{"--scale", "64"}, command_line::play, true, 64},
        {{"--win"}, command_line::play, false, 0}, /* an unambiguous abbreviation */
        {{"--scale", "2", "--scale", "4"}, command_line::play, true, 4},
        {{"--help"}, command_line::help, true, 0},
        {{"--window", "--help"}, command_line::help, false, 0},
        {{"--version"}, command_line::version, true, 0},
        {{"--help", "--version"}, command_line::help, true, 0},
        {{"--version", "--help"}, command_line::version, true, 0},
        {{"--"}, command_line::play, true, 0},
        {{"--config", "my.cfg", "--window"}, command_line::play, false, 0},
    };
    // Each row is traced as typed, with a trailing space after each word, so a failing check names
    // the line that broke.
    for (const good_line &l : lines) {
        std::string line;
        for (const std::string &a : l.args)
            line += a + " ";
        SCOPED_TRACE("quadfall " + line);
        const command_line c = parse(l.args);
        // Printing c.problem on failure shows why a line meant to be good was refused.
        EXPECT_EQ(c.what, l.what) << c.problem;
        EXPECT_EQ(c.display.fullscreen, l.fullscreen);
        EXPECT_EQ(c.display.scale, l.scale);
        // A good line must leave no problem text; the refusal tests rely on that text being set
        // only on refusal.
        EXPECT_EQ(c.problem, "");
    }
}

/* --scaling names the way; --scale N is a whole scale, whatever the way
 * would be; either on the line outweighs the settings file. */
TEST(CommandLine, ScalingNamesTheWayOfScaling)
{
    // given is true only when --scaling or --scale appears; --window alone leaves it false. A
    // --scale N gives whole before or after --scaling whole, and with no --scaling at all.
    const struct {
        std::vector<std::string> args;
        scaling_mode scaling;
        int scale;
        bool given;
    } lines[] = {
        {{}, scaling_mode::automatic, 0, false},
        {{"--scaling", "auto"}, scaling_mode::automatic, 0, true},
        {{"--scaling", "whole"}, scaling_mode::whole, 0, true},
        {{"--scaling=fill"}, scaling_mode::fill, 0, true},
        {{"--scaling", "fill", "--scaling", "whole"}, scaling_mode::whole, 0, true},
        {{"--window", "--scaling", "fill"}, scaling_mode::fill, 0, true},
        {{"--scale", "2"}, scaling_mode::whole, 2, true},
        {{"--scaling", "whole", "--scale", "3"}, scaling_mode::whole, 3, true},
        {{"--scale", "3", "--scaling", "whole"}, scaling_mode::whole, 3, true},
        {{"--window"}, scaling_mode::automatic, 0, false},
    };
    for (const auto &l : lines) {
        std::string line;
        for (const std::string &a : l.args)
            line += a + " ";
        SCOPED_TRACE("quadfall " + line);
        const command_line c = parse(l.args);
        // Each row must parse as play; the pairings that refuse, --scale with fill or auto, are in
        // the bad-line table.
        EXPECT_EQ(c.what, command_line::play) << c.problem;
        EXPECT_EQ(c.display.scaling, l.scaling);
        EXPECT_EQ(c.display.scale, l.scale);
        EXPECT_EQ(c.display.scaling_given, l.given);
    }
}

// A refused line and the exact one-line message it must produce.
struct bad_line {
    std::vector<std::string> args;
    const char *problem;
};

TEST(CommandLine, ConfigNamesTheSettingsFile)
{
    // No --config leaves the name empty; among repeats the last wins, whether it is given with =
    // or as the next word.
    EXPECT_EQ(parse({}).config_file, "");
    EXPECT_EQ(parse({"--config", "/tmp/a.cfg"}).config_file, "/tmp/a.cfg");
    EXPECT_EQ(parse({"--config=b.cfg", "--config", "c.cfg"}).config_file, "c.cfg");
}

TEST(CommandLine, BadLinesAreRefusedWithOneLineThatPointsToHelp)
{
    // The rows cover both ends of 1..64, a value too large for any integer, a leading space, an
    // empty value after =, and an abbreviation that is refused ("--sca") where the accepted one
    // ("--win") is not. After "--" every word is an argument, even --help. An empty --config= gets
    // its own message, while an empty --scale= is quoted as ''.
    const bad_line lines[] = {
        {{"--frobnicate"}, "quadfall: unknown option '--frobnicate'; see 'quadfall --help'"},
        {{"-w"}, "quadfall: unknown option '-w'; see 'quadfall --help'"},
        {{"--window=2"}, "quadfall: unknown option '--window=2'; see 'quadfall --help'"},
        {{"--scale"}, "quadfall: option '--scale' needs a value; see 'quadfall --help'"},
        {{"--scale", "0"},
         "quadfall: --scale takes a whole number from 1 to 64, not '0'; see 'quadfall --help'"},
        {{"--scale", "-2"},
         "quadfall: --scale takes a whole number from 1 to 64, not '-2'; see 'quadfall --help'"},
        {{"--scale", "2.5"},
         "quadfall: --scale takes a whole number from 1 to 64, not '2.5'; see 'quadfall --help'"},
        {{"--scale", "two"},
         "quadfall: --scale takes a whole number from 1 to 64, not 'two'; see 'quadfall --help'"},
        {{"--scale", "65"},
         "quadfall: --scale takes a whole number from 1 to 64, not '65'; see 'quadfall --help'"},
        {{"--scale", "99999999999999999999"},
         "quadfall: --scale takes a whole number from 1 to 64, not '99999999999999999999'; see "
         "'quadfall --help'"},
        {{"--scale="},
         "quadfall: --scale takes a whole number from 1 to 64, not ''; see 'quadfall --help'"},
        {{"--scale", " 2"},
         "quadfall: --scale takes a whole number from 1 to 64, not ' 2'; see 'quadfall --help'"},
        {{"window"}, "quadfall: unexpected argument 'window'; see 'quadfall --help'"},
        {{"--window", "--", "--help"},
         "quadfall: unexpected argument '--help'; see 'quadfall --help'"},
        {{"--help", "extra"}, "quadfall: unexpected argument 'extra'; see 'quadfall --help'"},
        {{"--config"}, "quadfall: option '--config' needs a value; see 'quadfall --help'"},
        {{"--scaling"}, "quadfall: option '--scaling' needs a value; see 'quadfall --help'"},
        {{"--scaling", "stretch"},
         "quadfall: --scaling takes auto, whole or fill, not 'stretch'; see 'quadfall --help'"},
        {{"--scaling", "Fill"},
         "quadfall: --scaling takes auto, whole or fill, not 'Fill'; see 'quadfall --help'"},
        {{"--scaling="},
         "quadfall: --scaling takes auto, whole or fill, not ''; see 'quadfall --help'"},
        {{"--scale", "2", "--scaling", "fill"},
         "quadfall: --scale is a whole scale; it does not go with --scaling fill; see 'quadfall "
         "--help'"},
        {{"--scaling", "auto", "--scale", "3"},
         "quadfall: --scale is a whole scale; it does not go with --scaling auto; see 'quadfall "
         "--help'"},
        {{"--sca", "2"}, "quadfall: unknown option '--sca'; see 'quadfall --help'"},
        {{"--config="},
         "quadfall: --config takes the name of a settings file; see 'quadfall --help'"},
    };
    // Each row starts from a fresh parse; the action must be refuse and the message must match the
    // row character for character.
    for (const bad_line &l : lines) {
        std::string line;
        for (const std::string &a : l.args)
            line += a + " ";
        SCOPED_TRACE("quadfall " + line);
        const command_line c = parse(l.args);
        EXPECT_EQ(c.what, command_line::refuse);
        EXPECT_EQ(c.problem, l.problem);
    }
}

/* What the player typed is repeated with its control bytes, stray bytes
 * and backslashes escaped, so that the refusal stays one line that shows
 * what was there; printable characters, UTF-8 ones too, stay as typed. */
TEST(CommandLine, RefusalsShowWhatWasTypedOnOneLineWithNonPrintableBytesEscaped)
{
    // Control bytes are shown as \n, \t, \r or \xNN, a backslash doubles, and valid multibyte
    // UTF-8 passes through unchanged. The byte sequences that are not valid characters are escaped
    // byte by byte.
    const bad_line lines[] = {
        {{"a\nb"}, "quadfall: unexpected argument 'a\\nb'; see 'quadfall --help'"},
        {{"--scale", "2\n"},
         "quadfall: --scale takes a whole number from 1 to 64, not '2\\n'; see 'quadfall --help'"},
        {{"--x\ty\r"}, "quadfall: unknown option '--x\\ty\\r'; see 'quadfall --help'"},
        {{"\x1b[2J\x07\x7f"},
         "quadfall: unexpected argument '\\x1b[2J\\x07\\x7f'; see 'quadfall --help'"},
        {{"back\\slash"}, "quadfall: unexpected argument 'back\\\\slash'; see 'quadfall --help'"},
        {{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
         "quadfall: unexpected argument 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae'; see "
         "'quadfall --help'"},
        /* A C1 control, a lone continuation byte, a cut character, an
         * overlong form and a surrogate are not characters to show. */
        {{"\xc2\x9b|\x80|\xe2\x82|\xc0\xaf|\xed\xa0\x80"},
         "quadfall: unexpected argument '\\xc2\\x9b|\\x80|\\xe2\\x82|\\xc0\\xaf|\\xed\\xa0\\x80'; "
         "see 'quadfall --help'"},
        {{"--scale", "\xff"},
         "quadfall: --scale takes a whole number from 1 to 64, not '\\xff'; see 'quadfall --help'"},
        {{"--scale"}, "quadfall: option '--scale' needs a value; see 'quadfall --help'"},
    };
    for (const bad_line &l : lines) {
        // The expected message is traced rather than the arguments, since the arguments hold the
        // very bytes that would garble the trace.
        SCOPED_TRACE(l.problem);
        const command_line c = parse(l.args);
        EXPECT_EQ(c.what, command_line::refuse);
        EXPECT_EQ(c.problem, l.problem);
        // Checked apart from the exact match, so a row whose expected text is wrong still fails if
        // a raw newline gets through.
        EXPECT_EQ(c.problem.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, UsageNamesEveryOptionAndF11)
{
    // Only substring presence is checked, so the order and wording around each option may change
    // freely.
    const std::string usage = usage_text();
    for (const char *o : {"--fullscreen", "--window", "--scaling HOW", "auto", "whole", "fill",
                          "--scale N", "--config FILE", "--help", "--version", "F11"})
        EXPECT_NE(usage.find(o), std::string::npos) << o;
}

} // namespace
