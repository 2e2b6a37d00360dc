// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The private X servers the tests run on: a second server beside the test
 * program's own, the connection that follows the current one, and the
 * error when there is no Xvfb to start.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "x_server.h"

namespace
{

struct screen_size {
    int width, height;
};

// Reads the pixel size of the connection's default screen, so each check compares both dimensions
// of the server it is connected to.
screen_size size_of(Display *d)
{
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

std::string display_now()
{
    const char *d = std::getenv("DISPLAY");
    // An unset DISPLAY comes back as an empty string, so the assertion below stops the test when
    // no server is current.
    return d ? d : "";
}

} // namespace

TEST(XServer, AServerOfItsOwnBecomesCurrentAndTheConnectionFollowsItThereAndBack)
{
    const std::string own = display_now();
    ASSERT_FALSE(own.empty()) << "the test program started no server";
    // The test program's own server is expected to be 640 by 480.
    EXPECT_EQ(size_of(e2e::x_connection()).width, 640);
    EXPECT_EQ(size_of(e2e::x_connection()).height, 480);
    {
        e2e::x_server other(800, 600);
        // rfind with position 0 checks that the display name begins with a colon.
        ASSERT_EQ(other.display().rfind(":", 0), 0u) << other.display();
        EXPECT_NE(other.display(), own);
        // Constructing the server leaves DISPLAY alone; only make_current changes it.
        EXPECT_EQ(display_now(), own) << "started is not yet current";

        other.make_current();
        EXPECT_EQ(display_now(), other.display());
        Display *d = e2e::x_connection();
        EXPECT_EQ(std::string(DisplayString(d)), other.display());
        EXPECT_EQ(size_of(d).width, 800);
        EXPECT_EQ(size_of(d).height, 600);
    }
    // Leaving the block destroys the second server, which must put DISPLAY back to the original
    // name.
    EXPECT_EQ(display_now(), own) << "DISPLAY is not back";
    Display *d = e2e::x_connection();
    EXPECT_EQ(std::string(DisplayString(d)), own);
    EXPECT_EQ(size_of(d).width, 640);
}

TEST(XServer, WithoutXvfbTheErrorNamesIt)
{
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A PATH holding only a missing directory leaves no Xvfb to find.
    setenv("PATH", "/nonexistent", 1);
    std::string message;
    try {
        e2e::x_server server(640, 480);
        ADD_FAILURE() << "a server started on " << server.display();
    } catch (const std::runtime_error &e) {
        message = e.what();
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(message.find("Xvfb"), std::string::npos) << message;
    EXPECT_NE(message.find("PATH"), std::string::npos) << message;
}
