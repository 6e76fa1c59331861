// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

// Runs the real halcyra-decode with --archive and --from-archive.

#include "archive.h"
#include "loggen.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace halcyra::test;

namespace {

std::string shellWord(const std::string &text)
{
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int status = -1;
    std::string out, err;
};

// Frames, a few before any time stamp, then each after a UTC line one second
// later than the last: receive order is log order, and the frame time text of
// a record sorts as its receive time.
std::string stampedLog(int t1, int t2)
{
    // noise off: a frame on every line
    std::istringstream in(
        halcyra::loggen::generateLog({.t1Frames = t1, .t2Frames = t2, .timeStamps = false, .noise = false}));
    std::string log;
    int frames = 0;
    for (std::string line; std::getline(in, line);) {
        if (const int s = 10 * 3600 + ++frames; frames > 3) {
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "2014-07-22 %02d:%02d:%02d.000 UTC\r\n", s / 3600, s / 60 % 60, s % 60);
            log += stamp;
        }
        log += line + "\n";
    }
    return log;
}

class ArchiveRun : public halcyra::test::FolderTest {
protected:
    // In the test's folder, with the default archive in it; `shell` runs
    // first, in the program's shell; as `user` when one is named (root only).
    Result run(const std::vector<std::string> &args, const std::string &shell = "true", const std::string &user = "")
    {
        std::string program = shellWord(HALCYRA_DECODE);
        if (!user.empty()) {
            // A copy that every user reaches: the build tree may be in root's home.
            if (!fs::exists(at("bin/halcyra-decode"))) {
                fs::create_directories(at("bin"));
                fs::copy_file(HALCYRA_DECODE, at("bin/halcyra-decode"));
                fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
                fs::permissions(at("bin"), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            }
            program = "runuser -u " + user + " -- " + shellWord(at("bin/halcyra-decode"));
        }
        std::string command =
            "cd " + shellWord(dir) + " && " + shell + " && XDG_DATA_HOME=" + shellWord(at("data")) + " exec " + program;
        for (const std::string &arg : args)
            command += " " + shellWord(arg);
        const int status = std::system((command + " </dev/null >stdout 2>stderr").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(at("stdout")), readFile(at("stderr"))};
    }
};

// The lines of a CSV text whose first column (the frame time) is in [from, to).
std::string recordsBetween(const std::string &csv, const std::string &from, const std::string &to)
{
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    std::string out = line + "\n"; // the header
    while (std::getline(in, line)) {
        const std::string time = line.substr(0, line.find(';'));
        if (time >= from && time < to)
            out += line + "\n";
    }
    return out;
}

TEST_F(ArchiveRun, WritesBackWhatDecodingWrites)
{
    writeFile(at("pass.log"), stampedLog(1200, 300));
    const std::string archive = "--archive=" + at("a.sqlite");
    // Filled in the same run as the CSV files are written.
    Result r = run({archive, "--station", "Ground 1", "--time", "--t1", "t1.csv", "--t2", "t2.csv", "pass.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "1200 new T1 frames, 0 already archived; 300 new T2 frames, 0 already archived\n");
    halcyra::archive::openArchive(at("a.sqlite"))
        ->forEachRecord(halcyra::FrameKind::T2, {}, [&](const halcyra::archive::StoredRecord &stored) {
            EXPECT_EQ(stored.source, fs::canonical(at("pass.log")).string()); // absolute, though named relative
            EXPECT_EQ(stored.station, "Ground 1");
            return false;
        });
    r = run({archive, "pass.log"});
    EXPECT_EQ(r.err, "0 new T1 frames, 1200 already archived; 0 new T2 frames, 300 already archived\n");
    EXPECT_EQ(r.out, "");

    r = run({"--from-archive=a.sqlite", "--time", "--t1", "f1.csv", "--t2", "f2.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(at("f1.csv")), readFile(at("t1.csv")));
    EXPECT_EQ(readFile(at("f2.csv")), readFile(at("t2.csv")));

    // Bounds in both forms; frames without a receive time are left out.
    r = run({"--from-archive=a.sqlite", "--time", "--since", "2014-07-22T10:05", "--until", "2014-07-22 10:10:30Z"});
    EXPECT_EQ(r.out,
              recordsBetween(readFile(at("t1.csv")), "2014-07-22 10:05:00.000 UTC", "2014-07-22 10:10:30.000 UTC"));

    // "--archive" alone is the default archive, and the name after it a log.
    r = run({"--archive", "pass.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(at("data/halcyra/archive.sqlite")));
}

TEST_F(ArchiveRun, UsageErrorsTouchNothing)
{
    writeFile(at("pass.log"), stampedLog(5, 5));
    const std::vector<std::vector<std::string>> cases = {
        {"--archive=", "pass.log"},
        {"--archive=a.sqlite", "--archive=b.sqlite", "pass.log"},
        {"--station", "Ground 1", "pass.log"},
        {"--archive=a.sqlite", "--date", "2014-02-30", "pass.log"},
        {"--since", "2014-07-22"},
        {"--from-archive=a.sqlite", "--until", "10:00"},
        {"--from-archive=a.sqlite", "pass.log"},
        {"--from-archive=a.sqlite", "--archive=a.sqlite"},
        {"--archive=a.sqlite", "--t1", "./a.sqlite", "pass.log"}, // the CSV file would replace the archive
        // A range that holds nothing by its bounds, as `halcyra --plot` refuses it.
        {"--from-archive=a.sqlite", "--since", "2014-07-23", "--until", "2014-07-22"},
        {"--from-archive=a.sqlite", "--since", "2014-07-22T10:00", "--until", "2014-07-22 10:00:00Z"},
    };
    for (const auto &args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("Try 'halcyra-decode --help'"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(at("a.sqlite")) || fs::exists(at("b.sqlite"))) << testing::PrintToString(args);
    }
}

TEST_F(ArchiveRun, AnArchiveNamedAsALogIsAUsageError)
{
    // "--archive my.sqlite" takes no value after a blank: the archive would
    // be read as a log and pass.log go into the default archive.
    writeFile(at("pass.log"), stampedLog(5, 5));
    halcyra::archive::openArchive(at("my.sqlite"));
    const std::string before = readFile(at("my.sqlite"));
    const struct {
        std::vector<std::string> args;
        std::string named; // in the message
    } cases[] = {
        {{"--archive", "my.sqlite", "pass.log"}, "--archive=my.sqlite"},
        {{"--t1", "out.csv", "pass.log", "my.sqlite"}, "--from-archive=my.sqlite"},
        {{"--archive", "postgresql://ham:Sesame@db.example.org/t", "pass.log"},
         "--archive=postgresql://ham@db.example.org/t"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Sesame"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(at("data")));
    EXPECT_FALSE(fs::exists(at("out.csv")));
    EXPECT_EQ(readFile(at("my.sqlite")), before);
}

// A reader that stops early (`| head`) must not cost the archive the frames
// still to come; the program says that the output failed.
TEST_F(ArchiveRun, AClosedOutputCostsTheArchiveNothing)
{
    writeFile(at("pass.log"), stampedLog(3000, 10)); // far more CSV text than a pipe holds
    const std::string command = "cd " + shellWord(dir) + " && (XDG_DATA_HOME=data " + shellWord(HALCYRA_DECODE) +
                                " --archive=x.sqlite --t1 - pass.log 2>stderr; echo $? >status) | true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(at("status")), "1\n");
    EXPECT_EQ(readFile(at("stderr")), "3000 new T1 frames, 0 already archived; 10 new T2 frames, 0 already archived\n"
                                      "halcyra-decode: standard output: Broken pipe\n");
    EXPECT_EQ(halcyra::archive::openArchive(at("x.sqlite"))->recordCount(halcyra::FrameKind::T1), 3000u);
}

// Addresses with passwords that should have been %-encoded, on a port where
// nobody listens: the server's parser quotes pieces of them.
TEST_F(ArchiveRun, ServerPasswordsStayOutOfMessages)
{
    writeFile(at("pass.log"), stampedLog(5, 5));
    for (const std::string password : {"Sesame/Topaz", "Sesame@Topaz", "Sesame?Topaz", "Sesame%ZZTopaz", "Sesame"}) {
        const std::string uri = "postgresql://ham:" + password + "@127.0.0.1:1/t";
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"--archive=" + uri, "pass.log"}, {"--from-archive=" + uri}}) {
            const Result r = run(args);
            EXPECT_EQ(r.status, 1) << uri << r.err;
            EXPECT_TRUE(r.err.starts_with("halcyra-decode: postgresql://ham@")) << r.err;
            EXPECT_EQ(r.err.find("Sesame"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Topaz"), std::string::npos) << r.err;
        }
    }
}

TEST_F(ArchiveRun, FailuresLeaveFilesAsTheyWere)
{
    writeFile(at("pass.log"), stampedLog(3000, 20));
    writeFile(at("notes.txt"), "not an archive\n");
    writeFile(at("t2.csv"), "old");
    const struct {
        std::vector<std::string> args;
        std::string shell, message;
    } cases[] = {
        {{"--archive=notes.txt", "--t2", "t2.csv", "pass.log"}, "true", "notes.txt is not a Halcyra archive"},
        {{"--from-archive=notes.txt", "--t2", "t2.csv"}, "true", "notes.txt is not a Halcyra archive"},
        // The archive's batch does not fit (files of at most 200 KB), the CSV file would.
        {{"--archive=full.sqlite", "--t2", "t2.csv", "pass.log"},
         "trap '' XFSZ; ulimit -f 400",
         "full.sqlite: the disk"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args, c.shell);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_TRUE(r.err.starts_with("halcyra-decode: " + c.message)) << r.err;
        EXPECT_EQ(readFile(at("notes.txt")), "not an archive\n");
        EXPECT_EQ(readFile(at("t2.csv")), "old");
    }
}

TEST_F(ArchiveRun, OtherUsersReadAnArchiveAndNeverStopItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as other users";
    writeFile(at("p1.log"), stampedLog(300, 200));
    writeFile(at("p2.log"), stampedLog(200, 300));
    // The folder is the owner's: the readers may not write it, and in the
    // shared one (as /tmp) they may. An archive at rest may have its -wal and
    // -shm files (left by the program) or not (removed by hand, or closed by
    // another program last).
    const struct {
        std::string folder, mode, owner;
        bool removed; // the -wal and -shm files
    } cases[] = {
        {"own", "755", "root", false},
        {"own-bare", "755", "root", true},
        {"shared", "1777", "daemon", false},
        {"shared-bare", "1777", "daemon", true},
    };
    for (const auto &c : cases) {
        const std::string archive = "--archive=" + c.folder + "/a.sqlite";
        const std::string setUp =
            "mkdir " + c.folder + " && chmod " + c.mode + " " + c.folder + " && chmod 644 p1.log p2.log";
        Result r = run({archive, "p1.log"}, setUp, c.owner);
        ASSERT_EQ(r.status, 0) << c.folder << ": " << r.err;
        if (c.removed)
            fs::remove(at(c.folder + "/a.sqlite-wal")), fs::remove(at(c.folder + "/a.sqlite-shm"));
        const Result expected = run({"--from-archive=" + c.folder + "/a.sqlite", "--t1", "-"}, "true", c.owner);
        if (c.removed)
            fs::remove(at(c.folder + "/a.sqlite-wal")), fs::remove(at(c.folder + "/a.sqlite-shm"));
        r = run({"--from-archive=" + c.folder + "/a.sqlite", "--t1", "-"}, "true", "nobody");
        EXPECT_EQ(r.status, 0) << c.folder << ": " << r.err;
        EXPECT_EQ(r.out, expected.out) << c.folder;
        for (const auto &entry : fs::directory_iterator(at(c.folder))) {
            struct stat st {};
            ::stat(entry.path().c_str(), &st);
            EXPECT_NE(st.st_uid, 65534u) << entry.path() << " was created by a reader";
        }
        r = run({archive, "p2.log"}, "true", c.owner);
        EXPECT_EQ(r.status, 0) << c.folder << ": " << r.err;
        EXPECT_NE(r.err.find("100 new T2 frames"), std::string::npos) << c.folder << ": " << r.err;
    }
}

} // namespace
