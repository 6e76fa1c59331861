// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halcyra::archive {

// Where an archive is: a file path for the embedded store, or a PostgreSQL
// connection URI (postgresql://user[:password]@host[:port]/dbname[?...]) for
// a server. Every part of the programs that tells the two apart, shows an
// address or hides a password asks here.

enum class Backend {
    File,        // a path
    Server,      // postgresql:// or postgres://
    Unsupported, // an address of some other scheme: no store of ours
};

Backend backendOf(std::string_view location);

// Whether `location` names a database server rather than a file: leave it as
// it is (no folders, no absolute paths).
inline bool isServerLocation(std::string_view location)
{
    return backendOf(location) == Backend::Server;
}

// `location` as messages may show it: a server's URI without its password and
// parameters; a path as it is.
std::string displayLocation(std::string_view location);

// `text` with the password of every server URI in it replaced by '*', one for
// each character, and password=... parameters likewise: the one rule for
// messages and argument lists. A password that holds characters it should
// have %-encoded ('/', '@', '?') is hidden all the same: everything between
// the user's ':' and the address's last '@' counts as password.
std::string concealPasswords(std::string_view text);

// What no message about `location` may show: its password as typed, and the
// pieces of it that a server's own parser quotes when the password holds a
// character it takes as a separator. Empty for a file.
std::vector<std::string> passwordTexts(std::string_view location);

// Overwrites, in place, the passwords in every argument of a program with
// '*', so that the process list does not show them. Take copies first.
void concealPasswords(int argc, char **argv);

// A program's arguments copied for it to read, with the server passwords of
// the originals, which the process list shows, hidden.
class ConcealedArguments {
public:
    ConcealedArguments(int argc, char **argv);
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> copies_;
    std::vector<char *> pointers_;
};

// Whether `path` names an archive where a log is expected: a server URI, or
// a file that starts as an SQLite archive of this program does.
bool namesArchive(const std::string &path);

} // namespace halcyra::archive
