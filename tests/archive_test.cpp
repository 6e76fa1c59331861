// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

#include "archive.h"
#include "csv.h"
#include "frame.h"
#include "importer.h"
#include "loggen.h"
#include "parser.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace halcyra;
using archive::ArchiveError;

namespace {

const std::vector<std::string> kT1Columns = {
    "uptime",       "x_cells_curr", "y_cells_curr", "z_cells_curr", "ems_curr",    "cw_bcn_curr", "i2c_bus_curr",
    "mcs_curr",     "comm1_curr",   "comm2_curr",   "adcs_curr",    "payloadcurr", "txs1_curr",   "txs2_curr",
    "x_cells_volt", "y_cells_volt", "z_cells_volt", "batt1_volt",   "batt2_volt",  "ems_volt",    "mcs_volt",
    "comm1_volt",   "comm2_volt",   "adcs_volt",    "payload_volt", "txs1_volt",   "txs2_volt",   "ems_temp",
    "mppt_x_volt",  "mppt_y_volt",  "mppt_z_volt",  "ant_deploy"};
const std::vector<std::string> kT2Columns = {"timestamp",   "last_utc",     "clock_drift",  "uptime",     "comm1_rssi",
                                             "comm1_temp1", "comm1_temp2",  "comm1_rx_cnt", "comm2_rssi", "comm2_temp1",
                                             "comm2_temp2", "comm2_rx_cnt", "comm2_tx_cnt"};

using test::readFile;
using test::writeFile;

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    forEachLine(text, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

std::string joinLines(const std::vector<std::string> &all, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += all[i] + "\n";
    return text;
}

FrameCounts countFrames(std::string_view text)
{
    LogScanner scanner;
    forEachLine(text, [&](std::string_view line) { scanner.scan(line, [](auto &&...) {}); });
    return scanner.counts();
}

void importLog(const std::string &location, std::string_view log)
{
    archive::importText(*archive::openArchive(location), log, {.origin = {.source = "gen.log"}});
}

constexpr const char *kTotal = "SELECT (SELECT count(*) FROM t1_records) + (SELECT count(*) FROM t2_records)";

enum class Backend : std::uint8_t { File, Server };

// The archive as a user's own tool reads it: every value as text (a double
// as the shortest text that reads back as itself), and each column's type.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::string> types;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

class Sql {
public:
    virtual ~Sql() = default;
    virtual Table query(const std::string &sql) = 0;

    std::string text(const std::string &sql)
    {
        const Table t = query(sql);
        return t.rows.empty() ? "(no row)" : t.rows[0][0].value_or("NULL");
    }
    long long number(const std::string &sql) { return std::stoll(text(sql)); }
};

class FileSql final : public Sql {
public:
    explicit FileSql(const std::string &path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~FileSql() override { sqlite3_close(db_); }

    Table query(const std::string &sql) override
    {
        Table t;
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            t.columns.emplace_back(sqlite3_column_name(s, i));
            const char *type = sqlite3_column_decltype(s, i);
            t.types.emplace_back(type ? type : "");
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto &row = t.rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (sqlite3_column_type(s, i) == SQLITE_NULL) {
                    row.emplace_back();
                } else if (sqlite3_column_type(s, i) == SQLITE_FLOAT) {
                    std::array<char, 32> text{};
                    const auto end = std::to_chars(text.begin(), text.end(), sqlite3_column_double(s, i)).ptr;
                    row.emplace_back(std::string(text.data(), end));
                } else {
                    row.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, i)));
                }
            }
        }
        sqlite3_finalize(s);
        return t;
    }

private:
    sqlite3 *db_ = nullptr;
};

// With the server's settings as a dashboard finds them: PostgreSQL 15
// writes a double as its shortest exact text by default.
class ServerSql final : public Sql {
public:
    explicit ServerSql(const std::string &uri) : connection_(uri) {}

    Table query(const std::string &sql) override
    {
        pqxx::nontransaction t(connection_);
        const pqxx::result r = t.exec(sql);
        Table table;
        for (pqxx::row::size_type i = 0; i < r.columns(); ++i) {
            table.columns.emplace_back(r.column_name(i));
            table.types.push_back(
                t.exec1("SELECT format_type(" + std::to_string(r.column_type(i)) + ", NULL)")[0].c_str());
        }
        for (const pqxx::row &row : r) {
            auto &out = table.rows.emplace_back();
            for (const pqxx::field &field : row) {
                if (field.is_null())
                    out.emplace_back();
                else
                    out.emplace_back(field.c_str());
            }
        }
        return table;
    }

private:
    pqxx::connection connection_;
};

std::unique_ptr<Sql> openSql(Backend backend, const std::string &location)
{
    if (backend == Backend::File)
        return std::make_unique<FileSql>(location);
    return std::make_unique<ServerSql>(location);
}

double parseDouble(const std::string &text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The throw-away server that ctest starts around these tests (tools/pgtest.sh).
std::optional<std::string> testServer()
{
    const char *dir = std::getenv("HALCYRA_TEST_SERVER");
    if (!dir)
        return std::nullopt;
    std::ifstream in(std::string(dir) + "/uri");
    std::string uri;
    std::getline(in, uri);
    return uri.empty() ? std::nullopt : std::optional(uri);
}

struct Child {
    pid_t pid = -1;
    int out = -1; // its standard output
    int in = -1;  // its standard input (--wait)

    // The next line it writes, without the line end; empty at the end.
    std::string readLine() const
    {
        std::string line;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
};

struct Finished {
    int status = 0;
    std::array<unsigned long long, 4> n{}; // its closing line: T1 added and present, T2 added and present
};

// Lets a writer that waits (--wait) go on for good, and waits for its end.
Finished finish(const Child &child)
{
    ::close(child.in);
    Finished run;
    std::string last;
    for (std::string line = child.readLine(); !line.empty(); line = child.readLine())
        last = line;
    ::waitpid(child.pid, &run.status, 0);
    ::close(child.out);
    if (run.status == 0) {
        EXPECT_EQ(std::sscanf(last.c_str(), "t1 %llu %llu t2 %llu %llu", &run.n[0], &run.n[1], &run.n[2], &run.n[3]), 4)
            << last;
    }
    return run;
}

Child startWriter(const std::vector<std::string> &args, const std::string &errorFile = "/dev/null")
{
    std::vector<std::string> all = {ARCHIVE_WRITER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2], input[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ::close(input[0]);
    child.out = fds[0];
    child.in = input[1];
    return child;
}

// An archive of schema version 1 with its frames, as that version's program
// left it (tests/archive_v1), put into an empty file or database.
void loadVersion1(Backend backend, const std::string &location)
{
    const bool file = backend == Backend::File;
    const std::string sql =
        readFile(std::string(HALCYRA_TESTS_DIR) + "/archive_v1/" + (file ? "sqlite.sql" : "postgresql.sql"));
    if (file) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(location.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    } else {
        pqxx::connection connection(location);
        pqxx::nontransaction(connection).exec(sql);
    }
}

long long schemaVersion(Sql &db, Backend backend)
{
    return db.number(backend == Backend::File ? "PRAGMA user_version" : "SELECT version FROM halcyra_archive");
}

// Every row of the archive's tables and views as version 1 has them: the
// columns version 2 added are left out.
std::vector<Table> version1Rows(Sql &db, Backend backend)
{
    std::vector<std::string> queries = {"SELECT * FROM sources ORDER BY id", "SELECT * FROM t1_frames ORDER BY id",
                                        "SELECT * FROM t2_frames ORDER BY id",
                                        "SELECT * FROM t1_records ORDER BY frame_hex",
                                        "SELECT * FROM t2_records ORDER BY frame_hex"};
    if (backend == Backend::Server) {
        queries.emplace_back("SELECT * FROM t1_receptions ORDER BY frame_hex");
        queries.emplace_back("SELECT * FROM t2_receptions ORDER BY frame_hex");
    }
    std::vector<Table> tables;
    for (const std::string &query : queries) {
        Table t = db.query(query);
        for (std::size_t i = t.columns.size(); i-- > 0;) {
            if (t.columns[i] != "ax25" && t.columns[i] != "ax25_hex")
                continue;
            t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(i));
            t.types.erase(t.types.begin() + static_cast<std::ptrdiff_t>(i));
            for (auto &row : t.rows)
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

bool operator==(const Table &a, const Table &b)
{
    return a.columns == b.columns && a.types == b.types && a.rows == b.rows;
}

// A frame as a TNC hands it over: its payload, and the whole AX.25 frame.
archive::ArchiveFrame fromTnc(std::string_view frameText, std::vector<std::uint8_t> ax25)
{
    archive::LoggedFrame logged;
    logged.kind = frameText.starts_with("T1") ? FrameKind::T1 : FrameKind::T2;
    logged.length = static_cast<std::uint8_t>(frameText.size());
    std::copy(frameText.begin(), frameText.end(), logged.text.begin());
    logged.frameTime.assign("2026-12-07 12:00:00.125 UTC");
    logged.received = 1'796'644'800'125;
    logged.ax25 = std::make_shared<const std::vector<std::uint8_t>>(std::move(ax25));
    return archive::decodeFrame(logged);
}

// A folder of its own for each test and, on the test server, databases of
// its own that it drops at the end.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/halcyra-archive-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        if (admin_) {
            pqxx::nontransaction t(*admin_);
            for (const std::string &database : databases_)
                t.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
            for (const std::string &role : roles_)
                t.exec("DROP ROLE IF EXISTS " + role);
        }
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // A new, empty database on the test server.
    std::string newDatabase()
    {
        static int counter = 0;
        const std::string name = "halcyra_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin().exec0("CREATE DATABASE " + name);
        databases_.push_back(name);
        return testServer()->substr(0, testServer()->rfind('/') + 1) + name;
    }

    pqxx::nontransaction admin()
    {
        if (!admin_)
            admin_ = std::make_unique<pqxx::connection>(*testServer());
        return pqxx::nontransaction(*admin_);
    }

    static std::string generated(int t1, int t2, std::uint32_t seed)
    {
        return loggen::generateLog({.t1Frames = t1, .t2Frames = t2, .seed = seed});
    }

    std::string dir_;
    std::unique_ptr<pqxx::connection> admin_;
    std::vector<std::string> databases_;
    std::vector<std::string> roles_;
};

constexpr const char *kNoServer = "no test server: ctest starts one (tools/pgtest.sh), or set HALCYRA_TEST_SERVER";

// What every kind of archive does alike.
class ArchiveTest : public Scratch, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        if (GetParam() == Backend::Server && !testServer())
            GTEST_SKIP() << kNoServer;
        location_ = fresh();
    }

    bool file() const { return GetParam() == Backend::File; }
    // An empty place for another archive.
    std::string fresh()
    {
        static int n = 0;
        return file() ? path(std::to_string(++n) + ".sqlite") : newDatabase();
    }
    const std::string &location() const { return location_; }
    std::unique_ptr<Sql> sql() const { return openSql(GetParam(), location_); }

    std::string location_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest, ::testing::Values(Backend::File, Backend::Server),
                         [](const auto &info) { return info.param == Backend::File ? "File" : "Server"; });

TEST_P(ArchiveTest, ViewsHoldTheDocumentedColumnsAndTheWindowsRecords)
{
    const std::string log = generated(900, 700, 4);
    importLog(location(), log);
    const auto t1Window = std::make_unique<RecordStore>(), t2Window = std::make_unique<RecordStore>();
    FrameTimeText time;
    RunParseCycle(log, time, *t1Window, *t2Window);
    auto store = archive::openArchive(location(), {.create = false, .readOnly = true});
    for (const FrameKind kind : {FrameKind::T1, FrameKind::T2}) {
        // The archive orders by receive time, the log by arrival: compare the lines as sets.
        const RecordStore &window = kind == FrameKind::T1 ? *t1Window : *t2Window;
        std::vector<std::string> expected, archived;
        for (int k = 1; k <= window.count; ++k)
            appendCsvRecord(expected.emplace_back(), *window.at(k), '.', true);
        store->forEachRecord(kind, {}, [&](const archive::StoredRecord &r) {
            appendCsvRecord(archived.emplace_back(), r.record, '.', true);
            return true;
        });
        std::sort(expected.begin(), expected.end());
        std::sort(archived.begin(), archived.end());
        EXPECT_EQ(archived, expected);
    }

    // A damaged frame is kept with its text: the window shows its values too.
    const std::string damaged = "T1" + std::string(124, '0') + "g0?0"; // archived upper case
    const std::string damagedHex = std::string(124, '0') + "G0?0";
    importLog(location(), damaged + "\n");
    const auto db = sql();
    for (const FrameKind kind : {FrameKind::T1, FrameKind::T2}) {
        const bool t1 = kind == FrameKind::T1;
        std::vector<std::string> expected = {"received_utc", "frame_time", "frame_hex", "source", "station"};
        const std::vector<std::string> &fields = t1 ? kT1Columns : kT2Columns;
        expected.insert(expected.end(), fields.begin(), fields.end());
        expected.emplace_back("ax25_hex"); // version 2: after every column of version 1
        const int first = t1 ? 0 : kFirstT2Field;
        const Table table = db->query(std::string("SELECT * FROM ") + (t1 ? "t1_records" : "t2_records"));
        ASSERT_EQ(table.columns, expected);
        EXPECT_EQ(table.types[0], file() ? "TEXT" : "timestamp with time zone");
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(table.types[5 + i], file() ? "REAL" : "double precision") << fields[i];
        EXPECT_EQ(table.rows.size(), t1 ? 901u : 700u);
        for (const auto &row : table.rows) {
            const std::string hex = row[2].value();
            // A frame before the log's first UTC line has no receive time.
            if (file() && row[0]) {
                EXPECT_TRUE(parseUtcText(*row[0]));
            }
            EXPECT_FALSE(row[4]);
            EXPECT_FALSE(row.back()); // a frame from a log has no AX.25 frame
            if (hex != damagedHex) {
                EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
            }
            TelemetryRecord record;
            if (t1)
                DecodeT1Frame("T1" + hex, record);
            else
                DecodeT2Frame("T2" + hex, record);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const double stored = parseDouble(row[5 + i].value());
                EXPECT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(record.Values[first + i]))
                    << fields[i] << " of " << hex;
            }
        }
    }
    EXPECT_EQ(db->text("SELECT frame_hex FROM t1_records WHERE frame_hex LIKE '%G0?0'"), damagedHex);
}

TEST_P(ArchiveTest, ValuesKeepEveryBitOfTheirDoubles)
{
    // Not -0.0: the decoder adds an offset to every value, which makes it
    // +0.0, and SQLite keeps an integral REAL as an integer.
    using L = std::numeric_limits<double>;
    const double values[] = {
        0.1,      1.0 / 3, 0.30000000000000004, 3.3056769999999998, 123456789.12345678, L::denorm_min(), L::min(),
        L::max(), -1e-300, L::infinity(),       -L::infinity()};
    archive::ArchiveFrame frame;
    const std::string payload(128, 'A');
    frame.payloadLength = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.payload.begin());
    for (std::size_t i = 0; i < kFirstT2Field; ++i)
        frame.record.Values[i] = values[i % std::size(values)];
    frame.received = parseUtcTime("2014-07-22T10:15:30.125");
    auto store = archive::openArchive(location());
    store->add({&frame, 1}, {"edges", ""});

    const Table viewed = sql()->query("SELECT * FROM t1_records");
    ASSERT_EQ(viewed.rows.size(), 1u);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    store->forEachRecord(FrameKind::T1, {}, [&](const archive::StoredRecord &r) {
        EXPECT_EQ(r.received, frame.received);
        for (std::size_t i = 0; i < kFirstT2Field; ++i) {
            const auto expected = bits(frame.record.Values[i]);
            EXPECT_EQ(bits(r.record.Values[i]), expected) << i;
            EXPECT_EQ(bits(store->fieldSeries(static_cast<int>(i), {}).at(0).value), expected) << i;
            EXPECT_EQ(bits(parseDouble(viewed.rows[0][5 + i].value())), expected)
                << i << ": " << *viewed.rows[0][5 + i];
        }
        return true;
    });
}

TEST_P(ArchiveTest, TextColumnsHoldUtf8AndFrameTimesComeBackAsTheLogsBytes)
{
    using namespace std::string_literals;
    const struct {
        std::string frameTime, source, station;              // as they come in
        std::string storedTime, storedSource, storedStation; // as both stores hold them
    } cases[] = {
        // A log's bytes are Latin-1, as the window shows them, even those that would read as UTF-8.
        {"10:15 \xE9\xFF", "/logs/pass.log", "", "10:15 \xC3\xA9\xC3\xBF", "/logs/pass.log", ""},
        {"\xC3\xA9t\xC3\xA9", "a.log", "", "\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9", "a.log", ""},
        // A name in UTF-8 stays; one that is not is read as Latin-1 as a whole.
        {"10:16", "/logs/z\xC3\xBCrich.log", "G\xC3\xA9n\xC3\xA8ve", "10:16", "/logs/z\xC3\xBCrich.log",
         "G\xC3\xA9n\xC3\xA8ve"},
        {"10:17", "/logs/h\xE9l\xC3\xBC.log", "Z\xFCrich", "10:17", "/logs/h\xC3\xA9l\xC3\x83\xC2\xBC.log",
         "Z\xC3\xBCrich"},
        {"1\0"s, "b\0.log"s, "s\0"s, "1?", "b?.log", "s?"},
    };
    auto store = archive::openArchive(location());
    std::map<std::string, std::string> frameTimes; // by payload
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        archive::ArchiveFrame frame;
        const std::string payload = std::string(127, 'A') + static_cast<char>('0' + i);
        frame.payloadLength = static_cast<std::uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), frame.payload.begin());
        frame.record.FrameTime.assign(cases[i].frameTime);
        store->add({&frame, 1}, {cases[i].source, cases[i].station});
        std::string back = cases[i].frameTime; // all but NUL, which no text column holds
        std::replace(back.begin(), back.end(), '\0', '?');
        frameTimes[payload] = back;
    }
    const Table stored =
        sql()->query("SELECT frame_time, source, coalesce(station, '') FROM t1_records ORDER BY frame_hex");
    ASSERT_EQ(stored.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(stored.rows[i][0], cases[i].storedTime) << i;
        EXPECT_EQ(stored.rows[i][1], cases[i].storedSource) << i;
        EXPECT_EQ(stored.rows[i][2], cases[i].storedStation) << i;
    }
    std::size_t seen = 0;
    store->forEachRecord(FrameKind::T1, {}, [&](const archive::StoredRecord &r) {
        EXPECT_EQ(r.record.FrameTime.view(), frameTimes.at(std::string(r.frameHex))) << r.frameHex;
        ++seen;
        return true;
    });
    EXPECT_EQ(seen, std::size(cases));
}

TEST_P(ArchiveTest, EachFrameIsArchivedOnceAndTheFirstReceptionStays)
{
    const std::vector<std::string> all = lines(generated(600, 600, 5));
    const std::size_t third = all.size() / 3;
    // The second log overlaps the first by a third, and receives that third
    // again with other stamps; the first repeats its first frame written otherwise.
    std::string first = joinLines(all, 0, 2 * third);
    std::string firstFrame;
    LineParser parser;
    for (std::size_t i = 0; firstFrame.empty(); ++i) {
        if (const LineOutcome out = parser.parse(all[i]); out.frame == LineFrame::T1)
            firstFrame = out.frameText;
    }
    first += "[23:00:00R] " + firstFrame.substr(0, 60) + "  " + firstFrame.substr(60) + "\n";
    const std::string second = "2020-01-01 00:00:00.000 UTC\n" + joinLines(all, third, all.size());
    const FrameCounts inFirst = countFrames(joinLines(all, 0, 2 * third));
    const FrameCounts overlap = countFrames(joinLines(all, third, 2 * third));

    // As the batch tool reads two logs: one text, each file its own source.
    auto store = archive::openArchive(location());
    archive::LogImporter importer(*store, {.origin = {.source = "first.log"}});
    importer.feed(first);
    importer.setOrigin({"second.log", ""});
    const archive::AddCounts a = importer.counts();
    EXPECT_EQ(a.t1.added, inFirst.t1Frames);
    EXPECT_EQ(a.t1.present, 1u);
    EXPECT_EQ(a.t2.added, inFirst.t2Frames);
    importer.feed(second);
    importer.finish();
    const archive::AddCounts total = importer.counts();
    EXPECT_EQ(total.t1.present - a.t1.present, overlap.t1Frames);
    EXPECT_EQ(total.t2.present - a.t2.present, overlap.t2Frames);
    EXPECT_EQ(total.t1.added + total.t2.added, 1200u);

    const auto db = sql();
    EXPECT_EQ(db->number(kTotal), 1200);
    EXPECT_EQ(db->number("SELECT count(*) FROM t1_records WHERE source = 'first.log'"), inFirst.t1Frames);
    EXPECT_EQ(db->number("SELECT count(*) FROM t2_records WHERE source = 'first.log'"), inFirst.t2Frames);
    EXPECT_NE(db->text("SELECT frame_time FROM t1_records WHERE frame_hex = upper('" + firstFrame.substr(2) + "')"),
              "23:00");
}

TEST_P(ArchiveTest, QueriesByReceiveTimeThenArchiveOrder)
{
    const auto frame = [](std::uint32_t timestamp) {
        std::array<std::uint8_t, 48> payload{};
        for (int i = 0; i < 4; ++i)
            payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(timestamp >> (8 * i));
        return loggen::makeT2Frame(payload);
    };
    // Timestamps name the frames; 5 has the receive time of 2 and came later.
    const std::string log = frame(1) + "\n2014-07-22 10:00:00.000 UTC\n" + frame(2) + "\n[09:00:00R] " + frame(3) +
                            "\n2014-07-23 08:00:00.000 UTC\n" + frame(4) + "\n2014-07-22 10:00:00.000 UTC\n" +
                            frame(0) + "\n";
    importLog(location(), log);
    auto store = archive::openArchive(location());
    const auto at = [](const char *text) { return parseUtcTime(text); };
    const struct {
        archive::TimeRange range;
        std::vector<double> timestamps;
    } cases[] = {
        {{}, {1, 3, 2, 0, 4}},
        {{at("2014-07-22T09:30"), std::nullopt}, {2, 0, 4}},
        {{std::nullopt, at("2014-07-23")}, {3, 2, 0}},
        {{at("2014-07-22T09:00"), at("2014-07-22T10:00")}, {3}},
    };
    for (const auto &c : cases) {
        std::vector<double> viaRecords;
        std::vector<std::int64_t> recordIds;
        store->forEachRecord(FrameKind::T2, c.range, [&](const archive::StoredRecord &r) {
            viaRecords.push_back(r.record.Values[kFirstT2Field]);
            recordIds.push_back(r.id);
            return true;
        });
        std::vector<double> viaSeries;
        std::vector<std::int64_t> seriesIds;
        for (const archive::FieldSample &s : store->fieldSeries(kFirstT2Field, c.range)) {
            viaSeries.push_back(s.value);
            seriesIds.push_back(s.id);
        }
        EXPECT_EQ(viaRecords, c.timestamps);
        EXPECT_EQ(viaSeries, c.timestamps);
        EXPECT_EQ(seriesIds, recordIds);
    }
    // By id: the order of archiving, whatever the receive times.
    std::vector<double> byId;
    store->forEachRecordById(FrameKind::T2, 2, 4, [&](const archive::StoredRecord &r) {
        byId.push_back(r.record.Values[kFirstT2Field]);
        return true;
    });
    EXPECT_EQ(byId, (std::vector<double>{2, 3, 4}));
}

TEST_P(ArchiveTest, AFollowedLogArchivesTheFramesThatArriveDatedByTheClock)
{
    const std::string before = loggen::generateLog({.timeStamps = false});
    const std::string later = loggen::generateLog({.seed = 2, .timeStamps = false});
    auto store = archive::openArchive(location());
    archive::LogImporter importer(
        *store, {.origin = {.source = "followed.log"}, .now = [] { return *parseUtcTime("2014-07-23T00:00:30"); }});
    // The text the log held when archiving began, ending in a line still being written.
    importer.skip(before + "[23:59:00R] T1");
    importer.feed(loggen::makeT1Frame({}).substr(2) + "\n");
    importer.flush();
    EXPECT_EQ(store->recordCount(FrameKind::T1), 1u);
    // A reader of its own (the History window) sees the frames arrive.
    auto reader = archive::openArchive(location(), {.create = false, .readOnly = true});
    const std::uint64_t mark = reader->changeMark();
    importer.feed("[00:00:20R] " + later);
    importer.finish();
    EXPECT_NE(reader->changeMark(), mark);
    const FrameCounts arrived = countFrames(later);
    EXPECT_EQ(store->recordCount(FrameKind::T1), 1 + arrived.t1Frames);
    EXPECT_EQ(store->recordCount(FrameKind::T2), arrived.t2Frames);
    // The day before now's: 23:59 is two minutes before now, not a day later.
    std::vector<std::optional<UtcMillis>> received;
    store->forEachRecord(FrameKind::T1, {}, [&](const archive::StoredRecord &r) {
        received.push_back(r.received);
        return true;
    });
    EXPECT_EQ(received.front(), parseUtcTime("2014-07-22T23:59:00"));
    EXPECT_EQ(received.back(), parseUtcTime("2014-07-23T00:00:20"));
}

TEST_P(ArchiveTest, AnInterruptedImportLeavesWholeBatchesAndTheNextOneCompletesIt)
{
    writeFile(path("big.log"), generated(40'000, 40'000, 8));
    // Killed after its second batch; for a file also with a limit on the
    // size of the files it may write, so that its writes fail part way as on
    // a full disk (a lost server connection has a test of its own).
    for (const bool diskFull : {false, file()}) {
        const std::string archive = fresh();
        std::vector<std::string> args = {archive, path("big.log"), "--batch", "2000", "--wait"};
        if (diskFull)
            args = {archive, path("big.log"), "--batch", "2000", "--max-file-size", "4000000"};
        Child child = startWriter(args, path("stderr.txt"));
        if (!diskFull) {
            ASSERT_EQ(child.readLine(), "batch");
            EXPECT_EQ(::write(child.in, "g", 1), 1); // once
            ASSERT_EQ(child.readLine(), "batch");
            ::kill(child.pid, SIGKILL);
        }
        const Finished interrupted = finish(child);
        if (!diskFull) {
            ASSERT_TRUE(WIFSIGNALED(interrupted.status));
        } else {
            EXPECT_EQ(interrupted.status, 1 << 8);
            const std::string message = readFile(path("stderr.txt"));
            EXPECT_TRUE(message.starts_with(archive + ": ")) << message;
            EXPECT_NE(message.find("none of the last 2000 frames was added"), std::string::npos) << message;
        }
        const auto db = openSql(GetParam(), archive);
        EXPECT_EQ(db->text(file() ? "PRAGMA integrity_check" : "SELECT 'ok'"), "ok");
        const long long archived = db->number(kTotal);
        EXPECT_EQ(archived, diskFull ? archived / 2000 * 2000 : 4000);
        EXPECT_GT(archived, 0);
        const Finished again = finish(startWriter({archive, path("big.log")}));
        ASSERT_EQ(again.status, 0);
        const auto &n = again.n;
        EXPECT_EQ(n[0] + n[1], 40'000u);
        EXPECT_EQ(n[2] + n[3], 40'000u);
        EXPECT_EQ(static_cast<long long>(n[1] + n[3]), archived);
    }
}

TEST_P(ArchiveTest, StationsWriteOneArchiveAtOnce)
{
    // Three stations hear overlapping sixths of one pass: north 0-3, south
    // 1-4, east 2-5. All three create the archive, then take turns (a file)
    // or write side by side (a server).
    const std::vector<std::string> all = lines(generated(20'000, 20'000, 9));
    std::array<std::size_t, 7> cut{};
    for (std::size_t k = 0; k < cut.size(); ++k)
        cut[k] = all.size() * k / 6;
    const auto frames = [&](std::size_t from, std::size_t to) {
        const FrameCounts c = countFrames(joinLines(all, cut[from], cut[to]));
        return static_cast<long long>(c.t1Frames + c.t2Frames);
    };
    const struct {
        std::string station;
        std::size_t from, to;
    } logs[] = {{"north", 0, 4}, {"south", 1, 5}, {"east", 2, 6}};
    std::vector<Child> writers;
    for (const auto &log : logs) {
        writeFile(path(log.station + ".log"), joinLines(all, cut[log.from], cut[log.to]));
        writers.push_back(
            startWriter({location(), path(log.station + ".log"), "--batch", "1000", "--station", log.station}));
    }
    unsigned long long added = 0;
    long long seen = 0;
    for (const Child &writer : writers) {
        const Finished run = finish(writer);
        EXPECT_EQ(run.status, 0);
        added += run.n[0] + run.n[2];
        seen += static_cast<long long>(run.n[0] + run.n[1] + run.n[2] + run.n[3]);
    }
    EXPECT_EQ(added, 40'000u);
    EXPECT_EQ(seen, frames(0, 4) + frames(1, 5) + frames(2, 6));
    const auto db = sql();
    EXPECT_EQ(db->number(kTotal), 40'000);
    if (file())
        return;
    // The server also keeps who heard each frame.
    const std::map<std::string, long long> expected = {{"north", frames(0, 1)},
                                                       {"north,south", frames(1, 2)},
                                                       {"east,north,south", frames(2, 4)},
                                                       {"east,south", frames(4, 5)},
                                                       {"east", frames(5, 6)}};
    std::map<std::string, long long> heard;
    const Table table =
        db->query("SELECT (SELECT string_agg(x, ',' ORDER BY x) FROM unnest(stations) AS x), count(*) FROM "
                  "(SELECT * FROM t1_receptions UNION ALL SELECT * FROM t2_receptions) AS r "
                  "WHERE receptions = cardinality(stations) GROUP BY 1");
    for (const auto &row : table.rows)
        heard[row[0].value_or("")] = std::stoll(row[1].value());
    EXPECT_EQ(heard, expected);
}

TEST_P(ArchiveTest, AVersion1ArchiveIsUpgradedByItsFirstWriteAndKeepsEveryRow)
{
    loadVersion1(GetParam(), location());
    const auto db = sql();
    const std::vector<Table> before = version1Rows(*db, GetParam());
    ASSERT_EQ(before[3].rows.size(), 9u);
    ASSERT_EQ(before[4].rows.size(), 8u);

    // Reading it, or opening it to write, leaves it as it is.
    std::uint64_t read = 0;
    archive::openArchiveToRead(location())->forEachRecord(FrameKind::T2, {}, [&](const archive::StoredRecord &) {
        ++read;
        return true;
    });
    EXPECT_EQ(read, 8u);
    auto store = archive::openArchive(location());
    EXPECT_EQ(schemaVersion(*db, GetParam()), 1);

    // The first write, of a frame the archive holds, upgrades it and changes no row.
    const std::string held = "T1" + *before[3].rows[0][2];
    const archive::AddCounts again =
        store->add(std::vector{fromTnc(held, {1, 2, 3})}, {.source = before[0].rows[0][1].value()});
    EXPECT_EQ(again.t1.present, 1u);
    EXPECT_EQ(schemaVersion(*db, GetParam()), 2);
    EXPECT_TRUE(version1Rows(*db, GetParam()) == before);
    EXPECT_EQ(db->number("SELECT count(*) FROM t1_records WHERE ax25_hex IS NOT NULL"), 0);

    // New frames carry their AX.25 frame; frames from a log have none.
    const std::string fresh = "T2" + std::string(94, '3') + "99";
    EXPECT_EQ(
        store->add(std::vector{fromTnc(fresh, {0x00, 0xC0, 0xAB, 0xFF})}, {.source = "kiss://localhost"}).t2.added, 1u);
    archive::importText(*store, generated(3, 2, 11), {.origin = {.source = "new.log"}});
    EXPECT_EQ(db->text("SELECT ax25_hex FROM t2_records WHERE frame_hex = '" + fresh.substr(2) + "'"), "00C0ABFF");
    EXPECT_EQ(db->number("SELECT count(*) FROM t2_records WHERE ax25_hex IS NULL"), 8 + 2);
    EXPECT_EQ(db->number(kTotal), 17 + 1 + 5);
}

TEST_P(ArchiveTest, TwoWritersUpgradeAVersion1ArchiveOnce)
{
    // Both open it while it is of version 1; the second to write finds it upgraded.
    loadVersion1(GetParam(), location());
    auto first = archive::openArchive(location());
    auto second = archive::openArchive(location());
    EXPECT_EQ(first->add(std::vector{fromTnc("T2" + std::string(96, 'A'), {0xA1})}, {}).t2.added, 1u);
    EXPECT_EQ(second->add(std::vector{fromTnc("T2" + std::string(96, 'B'), {0xB2})}, {}).t2.added, 1u);
    const Table carried = sql()->query("SELECT ax25_hex FROM t2_records WHERE ax25_hex IS NOT NULL ORDER BY 1");
    EXPECT_EQ(carried.rows, (decltype(carried.rows){{"A1"}, {"B2"}}));

    // And side by side, as separate programs.
    location_ = fresh();
    loadVersion1(GetParam(), location());
    std::vector<Child> writers;
    for (const std::uint32_t seed : {21u, 22u}) {
        writeFile(path(std::to_string(seed) + ".log"), generated(300, 300, seed));
        writers.push_back(startWriter({location(), path(std::to_string(seed) + ".log"), "--batch", "50"}));
    }
    for (const Child &writer : writers)
        EXPECT_EQ(finish(writer).status, 0);
    const auto db = sql();
    EXPECT_EQ(schemaVersion(*db, GetParam()), 2);
    EXPECT_EQ(db->number(kTotal), 17 + 1200);
}

class FileArchiveTest : public Scratch {};

TEST_F(FileArchiveTest, AnythingButAnArchiveIsRefusedAndLeftAsItIs)
{
    importLog(path("archive.sqlite"), generated(200, 200, 7));
    const std::string archiveBytes = readFile(path("archive.sqlite"));
    ASSERT_GT(archiveBytes.size(), 16384u);
    std::string corrupted = archiveBytes;
    std::fill_n(corrupted.begin() + 100, 200, '\x55');
    // One bit of a frame's key or of its receive time, in each of the two
    // places that hold it (the table and an index): SQLite reads such a file
    // without complaint, and an import would add the frame a second time.
    const Table row =
        FileSql(path("archive.sqlite")).query("SELECT hex(frame), received_utc FROM t1_frames WHERE id = 150");
    std::string key;
    for (std::size_t i = 0; i + 1 < row.rows.at(0)[0]->size(); i += 2)
        key += static_cast<char>(std::stoi(row.rows[0][0]->substr(i, 2), nullptr, 16));
    const std::string received = row.rows[0][1].value();
    const auto flipped = [&](const std::string &text, bool last) {
        const std::size_t at = last ? archiveBytes.rfind(text) : archiveBytes.find(text);
        EXPECT_NE(at, std::string::npos);
        EXPECT_NE(archiveBytes.find(text, at + 1) == std::string::npos,
                  archiveBytes.rfind(text, at - 1) == std::string::npos);
        std::string bytes = archiveBytes;
        bytes[at + text.size() / 2] ^= 0x04;
        return bytes;
    };
    using R = ArchiveError::Reason;
    const struct {
        std::string name;
        std::function<void(const std::string &)> make;
        R reason;
    } cases[] = {
        {"log.txt", [](auto &p) { writeFile(p, "2014-07-22 10:15:30.000 UTC\n" + loggen::makeT1Frame({})); },
         R::NotAnArchive},
        {"notes.db", [](auto &p) { writeFile(p, ""), FileSql(p).query("CREATE TABLE notes (text TEXT)"); },
         R::NotAnArchive},
        {"truncated.sqlite", [&](auto &p) { writeFile(p, archiveBytes.substr(0, 3 * 16384)); }, R::Damaged},
        {"cut-in-last-page.sqlite", [&](auto &p) { writeFile(p, archiveBytes.substr(0, archiveBytes.size() - 100)); },
         R::Damaged},
        // Cut inside a free page, zeros only: SQLite would read it as whole.
        {"cut-in-free-page.sqlite",
         [&](auto &p) {
             writeFile(p, archiveBytes);
             {
                 FileSql sql(p);
                 for (const char *step : {"PRAGMA secure_delete = ON", "CREATE TABLE spare (b BLOB)",
                                          "INSERT INTO spare VALUES (zeroblob(200000))", "DROP TABLE spare"})
                     sql.query(step);
             }
             const std::string bytes = readFile(p);
             ASSERT_EQ(bytes.substr(bytes.size() - 100), std::string(100, '\0'));
             writeFile(p, bytes.substr(0, bytes.size() - 100));
         },
         R::Damaged},
        {"key-first.sqlite", [&](auto &p) { writeFile(p, flipped(key, false)); }, R::Damaged},
        {"key-last.sqlite", [&](auto &p) { writeFile(p, flipped(key, true)); }, R::Damaged},
        {"time-first.sqlite", [&](auto &p) { writeFile(p, flipped(received, false)); }, R::Damaged},
        {"time-last.sqlite", [&](auto &p) { writeFile(p, flipped(received, true)); }, R::Damaged},
        {"header.sqlite", [&](auto &p) { writeFile(p, archiveBytes.substr(0, 60)); }, R::Damaged},
        {"corrupted.sqlite", [&](auto &p) { writeFile(p, corrupted); }, R::Damaged},
        {"newer.sqlite", [&](auto &p) { writeFile(p, archiveBytes), FileSql(p).query("PRAGMA user_version = 3"); },
         R::NewerVersion},
        {"folder", [](auto &p) { std::filesystem::create_directory(p); }, R::NotAnArchive},
    };
    for (const auto &c : cases) {
        c.make(path(c.name));
        const std::string before = readFile(path(c.name));
        try {
            archive::openArchive(path(c.name));
            ADD_FAILURE() << c.name << " was opened";
        } catch (const ArchiveError &e) {
            EXPECT_EQ(e.reason(), c.reason) << e.what();
            EXPECT_NE(std::string(e.what()).find(path(c.name)), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(path(c.name)), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path(c.name) + "-journal")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path(c.name) + "-wal")) << c.name;
    }
}

TEST_F(FileArchiveTest, AnotherUsersReaderFollowsAWriterThatBeginsWhileItReads)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to read as another user";
    // An archive without its -wal and -shm files, which another user may not
    // create: it is read as one that nobody writes, until a writer begins.
    importLog(path("a.sqlite"), generated(100, 0, 3));
    std::filesystem::remove(path("a.sqlite-wal"));
    std::filesystem::remove(path("a.sqlite-shm"));
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    int toReader[2], toWriter[2];
    ASSERT_EQ(::pipe(toReader), 0);
    ASSERT_EQ(::pipe(toWriter), 0);
    const auto signal = [](int fd) { return ::write(fd, "g", 1) == 1; };
    const auto await = [](int fd) {
        char c;
        return ::read(fd, &c, 1) == 1;
    };
    const pid_t reader = ::fork();
    if (reader == 0) {
        // Exit status: the number of the first check that failed.
        ::close(toReader[1]);
        ::close(toWriter[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        std::unique_ptr<archive::Archive> store;
        std::uint64_t mark = 0;
        try {
            store = archive::openArchive(path("a.sqlite"), {.create = false, .readOnly = true});
            mark = store->changeMark();
        } catch (const ArchiveError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(6);
        }
        bool first = true;
        try {
            // The writer adds its frames while the reader is inside the query.
            store->forEachRecord(FrameKind::T1, {}, [&](const archive::StoredRecord &) {
                if (std::exchange(first, false) && !(signal(toWriter[1]) && await(toReader[0])))
                    ::_exit(2);
                return true;
            });
            ::_exit(3);
        } catch (const ArchiveError &e) {
            if (e.reason() != ArchiveError::Reason::Busy)
                ::_exit(4);
        }
        const bool follows = store->changeMark() != mark && store->recordCount(FrameKind::T1) == 101;
        ::_exit(follows ? 0 : 5);
    }
    ::close(toReader[0]);
    ::close(toWriter[1]);
    ASSERT_TRUE(await(toWriter[0]));
    auto writer = archive::openArchive(path("a.sqlite"));
    archive::ArchiveFrame frame;
    frame.payloadLength = 128;
    std::fill_n(frame.payload.begin(), 128, 'E');
    writer->add({&frame, 1}, {"later.log", ""});
    EXPECT_TRUE(signal(toReader[1]));
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(toReader[1]);
    ::close(toWriter[0]);
}

class ServerArchiveTest : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        if (!testServer())
            GTEST_SKIP() << kNoServer;
    }

    // The tables and views of a database, to see that a refusal left it alone.
    static std::string objects(const std::string &uri)
    {
        return openSql(Backend::Server, uri)
            ->text(
                "SELECT coalesce(string_agg(relname || ':' || relkind::text, ',' ORDER BY relname), '') FROM pg_class "
                "WHERE relnamespace = 'public'::regnamespace");
    }
};

TEST_F(ServerArchiveTest, ADatabaseThatHoldsNoArchiveOfOursIsRefusedAndLeftAsItIs)
{
    using R = ArchiveError::Reason;
    const struct {
        std::string name;
        bool archive;       // first an archive of ours,
        std::string change; // then this
        archive::OpenOptions options;
        R reason;
    } cases[] = {
        {"another program's tables", false, "CREATE TABLE t1_records (x integer)", {}, R::NotAnArchive},
        {"a newer version", true, "UPDATE halcyra_archive SET version = 3", {}, R::NewerVersion},
        {"a renamed column", true, "ALTER TABLE t2_frames RENAME comm1_rssi TO rssi", {}, R::Damaged},
        {"nothing, to read", false, "", {.create = true, .readOnly = true}, R::Missing},
        {"nothing, for a user who may not create tables", false, "", {}, R::Denied},
    };
    for (const auto &c : cases) {
        std::string uri = newDatabase();
        if (c.archive)
            importLog(uri, loggen::generateLog({}));
        if (!c.change.empty())
            openSql(Backend::Server, uri)->query(c.change);
        if (c.reason == R::Denied) {
            const std::string role = "visitor_" + std::to_string(::getpid());
            admin().exec0("CREATE ROLE " + role + " LOGIN");
            roles_.push_back(role);
            uri.replace(uri.find("://") + 3, uri.find('@') - uri.find("://") - 3, role);
        }
        const std::string before = objects(uri);
        try {
            archive::openArchive(uri, c.options);
            ADD_FAILURE() << c.name << " was opened";
        } catch (const ArchiveError &e) {
            EXPECT_EQ(e.reason(), c.reason) << c.name << ": " << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with(uri)) << e.what();
        }
        EXPECT_EQ(objects(uri), before) << c.name;
    }
}

TEST_F(ServerArchiveTest, AStationThatMayOnlyAddFramesWritesAVersion1ArchiveUntilItsOwnerUpgradesIt)
{
    const std::string owner = newDatabase();
    loadVersion1(Backend::Server, owner);
    const std::string role = "station_" + std::to_string(::getpid());
    admin().exec0("CREATE ROLE " + role + " LOGIN");
    roles_.push_back(role);
    const auto db = openSql(Backend::Server, owner);
    db->query("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + role +
              "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role);
    std::string station = owner;
    station.replace(station.find("://") + 3, station.find('@') - station.find("://") - 3, role);

    auto store = archive::openArchive(station);
    const std::string first = "T2" + std::string(96, '4');
    EXPECT_EQ(store->add(std::vector{fromTnc(first, {1, 2})}, {.source = "kiss"}).t2.added, 1u);
    EXPECT_EQ(store->add(std::vector{fromTnc("T2" + std::string(96, '5'), {3})}, {.source = "kiss"}).t2.added, 1u);
    EXPECT_EQ(schemaVersion(*db, Backend::Server), 1);

    archive::openArchive(owner)->add(std::vector{fromTnc("T2" + std::string(96, '6'), {4})}, {.source = "kiss"});
    EXPECT_EQ(schemaVersion(*db, Backend::Server), 2);
    EXPECT_EQ(store->add(std::vector{fromTnc("T2" + std::string(96, '7'), {5})}, {.source = "kiss"}).t2.added, 1u);
    EXPECT_EQ(db->text("SELECT string_agg(coalesce(ax25_hex, '-'), ',' ORDER BY frame_hex) FROM t2_records "
                       "WHERE source = 'kiss'"),
              "-,-,04,05");
}

TEST_F(ServerArchiveTest, AServerOutOfReachIsReportedInSecondsWithoutThePassword)
{
    // A port nobody listens on (1 needs root), and one whose listener never answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), size), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::listen(fd, 4);
    for (const std::string &port : {std::string("1"), std::to_string(ntohs(address.sin_port))}) {
        const std::string uri = "postgresql://halcyra:Sesame-4711@127.0.0.1:" + port + "/postgres";
        const auto start = std::chrono::steady_clock::now();
        try {
            archive::openArchive(uri);
            ADD_FAILURE() << "opened " << uri;
        } catch (const ArchiveError &e) {
            const std::string message = e.what();
            EXPECT_EQ(e.reason(), ArchiveError::Reason::Unreachable) << message;
            EXPECT_TRUE(message.starts_with("postgresql://halcyra@127.0.0.1:" + port + "/postgres: ")) << message;
            EXPECT_EQ(message.find("Sesame"), std::string::npos) << message;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << port;
    }
    ::close(fd);
}

TEST_F(ServerArchiveTest, AFailedBatchFailsOneCallAndTheNextAddsIt)
{
    // The window follows a log for hours: a server restarted meanwhile, or
    // another writer holding the archive too long, costs one batch, which the
    // importer keeps and adds with the next on the same archive object.
    using R = ArchiveError::Reason;
    const struct {
        std::string name;
        R reason;
        std::string message;
    } cases[] = {
        {"lost connection", R::Unreachable, "the connection to the server was lost"},
        {"busy archive", R::Busy, "other writers kept the archive busy for too long"},
    };
    for (const auto &c : cases) {
        const std::string uri = newDatabase();
        auto store = archive::openArchive(uri, {.busyTimeout = std::chrono::milliseconds(200)});
        archive::LogImporter importer(*store, {.origin = {.source = "followed.log"}});
        const std::vector<std::string> all = lines(generated(300, 300, 11));
        importer.feed(joinLines(all, 0, all.size() / 2));
        importer.flush();
        std::unique_ptr<Sql> holder = openSql(Backend::Server, uri);
        if (c.reason == R::Busy)
            holder->query("BEGIN; LOCK TABLE halcyra_archive IN EXCLUSIVE MODE");
        else
            holder->query("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        importer.feed(joinLines(all, all.size() / 2, all.size()));
        try {
            importer.flush();
            ADD_FAILURE() << c.name << " went unnoticed";
        } catch (const ArchiveError &e) {
            EXPECT_EQ(e.reason(), c.reason) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        holder.reset(); // the lock goes with its connection
        importer.finish();
        EXPECT_EQ(importer.counts().t1.added + importer.counts().t2.added, 600u) << c.name;
        EXPECT_EQ(store->recordCount(FrameKind::T1) + store->recordCount(FrameKind::T2), 600u) << c.name;
    }
}

TEST(ServerAddressTest, PasswordsStayOutOfMessagesAndTheProcessList)
{
    const struct {
        std::string option, location, shown, concealed;
    } cases[] = {
        {"", "postgresql://ham:Sesame@db.example.org:5433/telemetry?sslmode=require&password=x",
         "postgresql://ham@db.example.org:5433/telemetry",
         "postgresql://ham:******@db.example.org:5433/telemetry?sslmode=require&password=*"},
        {"--archive=", "postgres://ham@[::1]/t?password=Sesame", "postgres://ham@[::1]/t",
         "postgres://ham@[::1]/t?password=******"},
        {"", "/home/ham/archive.sqlite", "/home/ham/archive.sqlite", "/home/ham/archive.sqlite"},
        {"", "postgresql://ham:Right%23Pass1@db/t", "postgresql://ham@db/t", "postgresql://ham:*************@db/t"},
        // Characters that should have been %-encoded: the server's parser
        // takes them as separators, so without the rule a part would show.
        {"--archive=", "postgresql://ham:Sesame/Top@db/t", "postgresql://ham@db/t", "postgresql://ham:**********@db/t"},
        {"", "postgresql://ham:Sesame@Top@db/t?sslmode=require", "postgresql://ham@db/t",
         "postgresql://ham:**********@db/t?sslmode=require"},
        {"", "postgresql://ham:Sesame?Top@db/t", "postgresql://ham@db/t", "postgresql://ham:**********@db/t"},
        {"", "postgresql://ham:Sesame%ZZTop@db:5432/t", "postgresql://ham@db:5432/t",
         "postgresql://ham:************@db:5432/t"},
        {"", "postgresql://db/t?user=ham&sslpassword=Sesame&sslmode=verify-full", "postgresql://db/t",
         "postgresql://db/t?user=ham&sslpassword=******&sslmode=verify-full"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(archive::displayLocation(c.location), c.shown);
        std::string arg = c.option + c.location;
        char *argv[] = {arg.data()};
        archive::concealPasswords(1, argv);
        EXPECT_EQ(arg, c.option + c.concealed);
        // A message quoting the address, as the programs print them.
        EXPECT_EQ(archive::concealPasswords("halcyra: " + c.location + " holds no records\n"),
                  "halcyra: " + c.concealed + " holds no records\n");
        // What a server's own message may quote of a malformed password:
        // the piece before the separator, which the rule above cannot see.
        const std::vector<std::string> secrets = archive::passwordTexts(c.location);
        if (c.location.find(":Sesame") != std::string::npos) {
            EXPECT_EQ(std::count(secrets.begin(), secrets.end(), "Sesame"), 1) << c.location;
        }
    }
    EXPECT_EQ(archive::backendOf("postgres://db/t"), archive::Backend::Server);
    EXPECT_EQ(archive::backendOf("mysql://db/t"), archive::Backend::Unsupported);
    EXPECT_EQ(archive::backendOf("archive.sqlite"), archive::Backend::File);
}

} // namespace
