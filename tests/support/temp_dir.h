// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * temp_dir.h: a fresh folder under /tmp for a test, a fuzz target or the
 * benchmark to lay files out in and run the game in, removed with
 * everything in it when it goes.
 */
#ifndef TEMP_DIR_H_INCLUDED
#define TEMP_DIR_H_INCLUDED

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace files
{

class temp_dir
{
  public:
    /* Makes /tmp/quadfall-<what>-XXXXXX. A machine that cannot make a
     * folder in /tmp cannot run any of the tests: that ends the program
     * with a message. */
    explicit temp_dir(const std::string &what)
    {
        std::string name = "/tmp/quadfall-" + what + "-XXXXXX";
        if (!mkdtemp(name.data())) {
            std::fprintf(stderr, "quadfall tests: cannot make a folder %s\n", name.c_str());
            std::abort();
        }
        path_ = name;
    }

    /* Removes the folder and all in it, unless it is kept. Folders a test
     * made read-only are made writable first, so that they go too. */
    ~temp_dir()
    {
        if (kept_)
            return;
        std::error_code ec;
        namespace fs = std::filesystem;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto &e : fs::recursive_directory_iterator(path_, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
        if (ec)
            std::fprintf(stderr, "quadfall tests: could not remove %s: %s\n", path_.c_str(),
                         ec.message().c_str());
    }

    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    const std::string &path() const
    {
        return path_;
    }

    /* The path of `name` in the folder. */
    std::string operator/(const std::string &name) const
    {
        return path_ + "/" + name;
    }

    /* Writes `text` as the whole file `name` of the folder. */
    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(*this / name, std::ios::binary | std::ios::trunc) << text;
    }

    /* Leaves the folder in place when the object goes, to be looked at. */
    void keep()
    {
        kept_ = true;
    }

  private:
    std::string path_;
    bool kept_ = false;
};

} // namespace files

#endif
