// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_server_main.cpp: the main of the test programs (unit, end-to-end, soak).
 * Before the first test runs it starts a private 640 x 480 X server and
 * makes it current, so that each test program, run by ctest side by side
 * with others, draws, reads the screen and sends keys on a display of its
 * own. Without Xvfb every test fails, with a line that says so; none is
 * skipped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "x_server.h"

namespace
{

/* Stopped after the library's own exit handler, which closes the display
 * it may have opened on it: the library installs that handler later. */
std::unique_ptr<e2e::x_server> server;

class default_x_server : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        try {
            /* Left running to the end of the program, after the tests. */
            server = std::make_unique<e2e::x_server>(640, 480);
            server->make_current();
        } catch (const std::runtime_error &e) {
            /* A failure here would let gtest report every test as
             * skipped, and ctest count it so: the program fails instead. */
            std::fprintf(stderr, "%s\n", e.what());
            std::fflush(nullptr);
            std::exit(1);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new default_x_server);
    return RUN_ALL_TESTS();
}
