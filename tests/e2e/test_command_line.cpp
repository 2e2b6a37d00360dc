// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The real binary's command line: --help and --version answer and end, a
 * bad line is refused before anything starts, a scale the screen cannot
 * hold is refused once the screen is known.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace
{

struct line_case {
    std::vector<std::string> args;
    int status;
    const char *stdout_start; /* nullptr: nothing on standard output */
    const char *stderr_line;  /* nullptr: nothing on standard error */
};

} // namespace

/* Without a display: a line that started the game would end in the
 * library's error instead. */
TEST(Options, AnswersOrRefusesBeforeAnythingStarts)
{
    const line_case cases[] = {
        {{"--help"}, 0, "Usage: quadfall [OPTION]...\n", nullptr},
        {{"--version"}, 0, "quadfall " QUADFALL_VERSION "\n", nullptr},
        {{"--window", "--help"}, 0, "Usage: quadfall [OPTION]...\n", nullptr},
        {{"--fullscreeen"},
         2,
         nullptr,
         "quadfall: unknown option '--fullscreeen'; see 'quadfall --help'\n"},
        {{"--scale", "x"},
         2,
         nullptr,
         "quadfall: --scale takes a whole number from 1 to 64, not 'x'; see 'quadfall --help'\n"},
        {{"--scale"},
         2,
         nullptr,
         "quadfall: option '--scale' needs a value; see 'quadfall --help'\n"},
        {{"play"}, 2, nullptr, "quadfall: unexpected argument 'play'; see 'quadfall --help'\n"},
    };
    for (const line_case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += " " + a;
        SCOPED_TRACE("quadfall" + line);
        game::options o;
        o.args = c.args;
        o.unset_display = true;
        game g(o);
        ASSERT_TRUE(g.wait_exit(10000)) << "the game did not end";
        ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), c.status);
        const std::string out = g.stdout_text(), err = g.stderr_text();
        if (c.stdout_start)
            EXPECT_EQ(out.rfind(c.stdout_start, 0), 0u) << out;
        else
            EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.stderr_line ? c.stderr_line : "");
    }
}

/* This screen is 640 x 480: scale 2 does not fit, and the game says so
 * and ends with nothing shown; scale 1 plays. */
TEST(Options, AScaleThatDoesNotFitTheScreenIsRefused)
{
    game::options o;
    o.args = {"--scale", "2"};
    game g(o);
    ASSERT_TRUE(g.wait_exit(10000)) << "the game did not end";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 2);
    EXPECT_EQ(g.stdout_text(), "");
    EXPECT_EQ(
        g.stderr_text(),
        "quadfall: --scale 2 does not fit this 640 x 480 screen; the largest that does is 1\n");

    o.args = {"--window", "--scale", "1"};
    game fits(o);
    EXPECT_TRUE(wait_for_title_menu()) << fits.stderr_text();
    EXPECT_TRUE(fits.running());
}
