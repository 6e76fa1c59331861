// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

// The History window and `halcyra --plot` on small archives built here: the
// ranges of the presets, the breaks between passes, the figures of the
// records on show, the read-out, the CSV export, frames arriving while the
// window is open, and the program drawing pictures without a window.

#include "archive.h"
#include "historyfeed.h"
#include "historymodel.h"
#include "historyplot.h"
#include "historywindow.h"
#include "importer.h"
#include "loggen.h"
#include "plotcommand.h"
#include "settings.h"
#include "silentserver.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cmath>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace halcyra;
using namespace halcyra::history;

namespace {

constexpr UtcMillis kMinute = 60'000;
constexpr int kBatt1 = 17;
constexpr int kTimestamp = 32;

const UtcMillis kDay = *parseUtcTime("2014-07-22");

std::string utcLine(UtcMillis t)
{
    const std::string text(formatUtc(t)->data(), kUtcTextLength - 1); // without its 'Z'
    return text.substr(0, 10) + ' ' + text.substr(11) + " UTC\n";
}

// A T1 frame whose Batt1 Volt reads `raw` counts, told apart by `serial`.
std::string t1(int serial, int raw)
{
    std::array<std::uint16_t, 32> words{};
    words[0] = static_cast<std::uint16_t>(serial);
    words[kBatt1] = static_cast<std::uint16_t>(raw);
    return loggen::makeT1Frame(words) + "\n";
}

UtcMillis at(int minutes)
{
    return kDay + minutes * kMinute;
}

double batt(int raw)
{
    return FieldCatalogue[kBatt1].formula.apply(raw);
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::string archivePath;
    std::unique_ptr<Settings> settings;

    static std::unique_ptr<archive::Archive> open(const std::string &path, bool readOnly = true)
    {
        return archive::openArchive(path, {.create = true, .readOnly = readOnly});
    }

    static void import(archive::Archive &store, const std::string &log, const std::string &station = {})
    {
        archive::importText(store, log, {.origin = {"test.log", station}});
    }

    Track track(int field) const { return loadTrack(*open(archivePath), field); }

private slots:
    // An old pass three days back; pass A 10:00-10:04; pass B from 10:40,
    // 36 minutes after A, and its frames 10:42 and 11:12, exactly 30 minutes
    // apart, still one pass; a T2 frame at 10:20 that bridges A and B for
    // whoever looks at T2 as well. Two T1 frames without a receive time were
    // archived first.
    void initTestCase()
    {
        archivePath = dir.filePath("archive.sqlite").toStdString();
        settings = std::make_unique<Settings>(dir.filePath("halcyra.conf"));
        auto store = open(archivePath, false);
        import(*store, t1(1, 900) + t1(2, 901));
        std::string log;
        int serial = 10;
        for (const auto &[minute, raw] : std::vector<std::pair<int, int>>{
                 {-3 * 1440 + 600, 990}, {600, 1000}, {602, 1001}, {604, 1002}, {640, 1010}, {642, 1011}, {672, 1012}})
            log += utcLine(at(minute)) + t1(serial++, raw);
        const std::array<std::uint8_t, 48> stamp{0x80, 0xdb, 0xcd, 0x53}; // 1406000000, least significant first
        log += utcLine(at(620)) + loggen::makeT2Frame(stamp) + "\n";
        import(*store, log, "QZ7ZQ, \"home\"");
    }

    void presetsShowTheirRecords()
    {
        const Track batt = track(kBatt1), stamp = track(kTimestamp);
        const QList<int> all{990, 1000, 1001, 1002, 1010, 1011, 1012}, passB{1010, 1011, 1012};
        // The raw Batt1 readings on show.
        for (const auto &[preset, axis, withT2, shown] : std::vector<std::tuple<Preset, XAxis, bool, QList<int>>>{
                 {Preset::LastPass, XAxis::ReceiveTime, false, passB},
                 {Preset::LastPass, XAxis::ReceiveTime, true, all.mid(1)}, // the T2 frame bridges the gap
                 {Preset::Last24Hours, XAxis::ReceiveTime, false, all.mid(1)},
                 {Preset::Last7Days, XAxis::ReceiveTime, false, all},
                 {Preset::All, XAxis::ReceiveTime, false, all}, // only records with a receive time
                 {Preset::Custom, XAxis::ReceiveTime, false, {1001, 1002}},
                 {Preset::All, XAxis::ArchiveOrder, false, QList<int>{900, 901} + all},
                 {Preset::LastPass, XAxis::ArchiveOrder, false, passB},
             }) {
            std::vector<const Track *> tracks{&batt, &stamp};
            tracks.resize(withT2 ? 2 : 1);
            const auto span = presetSpan(preset, tracks, axis, {at(602), at(604)});
            QVERIFY(span);
            QList<int> inSpan;
            for (const QCPGraphData &p : lineOf(batt, axis).points)
                if (!std::isnan(p.value) && span->contains(p.key))
                    inSpan << static_cast<int>(std::lround(FieldCatalogue[kBatt1].formula.rawFor(p.value)));
            std::sort(inSpan.begin(), inSpan.end());
            QCOMPARE(inSpan, shown);
        }
    }

    void gapsBreakTheLineAndFiguresSkipThem()
    {
        const Line line = lineOf(track(kBatt1), XAxis::ReceiveTime);
        QList<double> breaks;
        for (const QCPGraphData &p : line.points)
            if (std::isnan(p.value))
                breaks << p.key;
        // After the old pass and after pass A; not between 10:42 and 11:12.
        QCOMPARE(breaks.size(), 2);
        QVERIFY(breaks[1] > timeKey(at(604)) && breaks[1] < timeKey(at(640)));
        // By archive order the records without a receive time join the line.
        QCOMPARE(lineOf(track(kBatt1), XAxis::ArchiveOrder).points.size(), 9 + 2);

        // From the middle of pass A to the end: a break inside is no record.
        const Stats s = statsOf(line, {timeKey(at(602)), timeKey(at(672))});
        QCOMPARE(s.count, std::size_t{5});
        QCOMPARE(s.min, batt(1001));
        QCOMPARE(s.max, batt(1012));
        QCOMPARE(s.mean, (batt(1001) + batt(1002) + batt(1010) + batt(1011) + batt(1012)) / 5);
        QCOMPARE(statsOf(line, {0, 1}).count, std::size_t{0});

        // Over many points the figures come from blocks of them: any range
        // gives what the points themselves give.
        Track many;
        for (int i = 0; i < 2000; ++i)
            many.samples.push_back({kDay + i * kMinute + (i / 300) * 40 * kMinute, std::sin(i * 0.37) * i, i + 1});
        const Line long_ = lineOf(many, XAxis::ReceiveTime);
        for (int k = 0; k < 200; ++k) {
            const qsizetype from = (k * 37) % 1900;
            const Span span{long_.points[from].key,
                            long_.points[std::min<qsizetype>(from + (k * 13) % 700, long_.points.size() - 1)].key};
            Stats naive{0, 1e300, -1e300, 0};
            for (const QCPGraphData &p : long_.points)
                if (span.contains(p.key) && !std::isnan(p.value))
                    naive = {naive.count + 1, std::min(naive.min, p.value), std::max(naive.max, p.value),
                             naive.mean + p.value};
            const Stats fast = statsOf(long_, span);
            QCOMPARE(fast.count, naive.count);
            QVERIFY(!naive.count || (fast.min == naive.min && fast.max == naive.max &&
                                     std::fabs(fast.mean - naive.mean / double(naive.count)) < 1e-9));
        }
    }

    void readOutAndLookUps()
    {
        // A decimal comma; the decimals of a Batt1 count of 1.221 mV.
        QCOMPARE(readOutText({kBatt1, batt(6480), at(600) + 5500, "10:00", "QZ7ZQ"}, QLocale("de_DE")),
                 "Batt1 Volt: 7,912 V\nreceived 2014-07-22 10:00:05.500 UTC\nframe time 10:00\nstation QZ7ZQ");
        // A time field shows as its date, with nothing known of the reception.
        QCOMPARE(readOutText({kTimestamp, 1406023200, std::nullopt, "", ""}, QLocale("en_US")),
                 "Timestamp: 2014-07-22 10:00:00.000 UTC\nno receive time\nno frame time\nstation not given");

        QCOMPARE(lookUpField("t2.uptime").field, 35);
        // Batt1 and Ant deploy share volts; a third unit gets no axis.
        QCOMPARE(assignAxes({kBatt1, 1 /* XCells curr */, 31, 27 /* EMS temp */}), (std::vector<int>{0, 1, 0, -1}));
    }

    void exportsTheRecordsOnShowAsCsv()
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly) && writeCsv(*open(archivePath), {kBatt1, kTimestamp}, XAxis::ReceiveTime,
                                                           {timeKey(at(604)), timeKey(at(640))}, out));
        QLocale::setDefault(QLocale::c());
        const QByteArray station = ",\"QZ7ZQ, \"\"home\"\"\",";
        QCOMPARE(out.data(),
                 "received_utc,kind,frame_time,station,Batt1 Volt [V],Timestamp [UTC]\r\n"
                 "2014-07-22T10:04:00.000Z,T1,2014-07-22 10:04:00.000 UTC" +
                     station + QByteArray::number(batt(1002), 'g', 15) +
                     ",\r\n2014-07-22T10:20:00.000Z,T2,2014-07-22 10:20:00.000 UTC" + station +
                     ",2014-07-22T03:33:20.000Z\r\n2014-07-22T10:40:00.000Z,T1,2014-07-22 10:40:00.000 UTC" + station +
                     QByteArray::number(batt(1010), 'g', 15) + ",\r\n");

        // Any station on a shared server chooses its name, and a log line its
        // frame time: neither reaches a spreadsheet as a formula.
        const std::string path = dir.filePath("formula.sqlite").toStdString();
        import(*open(path, false), "=1:23 " + t1(1, 1000), "=HYPERLINK(\"http://evil.example/x\",\"Open\")");
        QBuffer formula;
        QVERIFY(formula.open(QIODevice::WriteOnly) &&
                writeCsv(*open(path), {kBatt1}, XAxis::ArchiveOrder, {0, 10}, formula));
        QCOMPARE(formula.data().split('\n').value(1),
                 ",T1,\"'=1:23\",\"'=HYPERLINK(\"\"http://evil.example/x\"\",\"\"Open\"\")\"," +
                     QByteArray::number(batt(1000), 'g', 15) + "\r");
    }

    // Frames archived while the window is open join the track where their
    // receive times put them: the track is then what a fresh load gives.
    void liveFramesMergeAsAFreshLoad()
    {
        constexpr int kUntimed = INT_MIN;
        const auto log = [](const std::vector<int> &minutes, int serial) {
            std::string text;
            for (const int m : minutes) // untimed frames first: a time line would reach them
                if (m == kUntimed)
                    text += t1(serial++, 500);
            for (const int m : minutes)
                if (m != kUntimed)
                    text += utcLine(at(m)) + t1(serial++, 600 + m);
            return text;
        };
        const auto range = [](int from, int count, int step = 1) {
            std::vector<int> minutes;
            for (int i = 0; i < count; ++i)
                minutes.push_back(from + i * step);
            return minutes;
        };
        const std::vector<std::tuple<const char *, std::vector<int>, std::vector<int>>> cases{
            {"newer, more", range(0, 3), range(100, 40)},
            {"newer, fewer", range(0, 40), range(100, 3)},
            {"older, more", range(100, 3), range(0, 40)},
            {"older, fewer", range(100, 40), range(0, 3)},
            {"interleaved, more", range(0, 5, 10), range(1, 45)},
            {"interleaved, fewer", range(0, 45), range(5, 4, 10)},
            {"same times", range(0, 5), range(0, 5)},
            {"untimed and all sides", {kUntimed, 10, 20}, {kUntimed, 5, 15, 25, kUntimed}},
        };
        int caseNo = 0;
        for (const auto &[name, shown, added] : cases) {
            const std::string path = dir.filePath(QStringLiteral("merge%1.sqlite").arg(caseNo++)).toStdString();
            auto store = open(path, false);
            import(*store, log(shown, 1));
            Track track = loadTrack(*store, kBatt1);
            import(*store, log(added, 1000));
            std::vector<archive::FieldSample> newer;
            store->forEachRecordById(FrameKind::T1, track.lastId + 1, INT64_MAX, [&](const archive::StoredRecord &r) {
                newer.push_back({r.received, r.record.Values[kBatt1], r.id});
                return true;
            });
            addSamples(track, newer);
            addSamples(track, newer); // frames seen twice are taken once
            const Track fresh = loadTrack(*store, kBatt1);
            QCOMPARE(track.lastId, fresh.lastId);
            const auto key = [](const Track &t) {
                QList<std::tuple<qint64, double, qint64>> k;
                for (const archive::FieldSample &s : t.samples)
                    k.append({s.received.value_or(-1), s.value, s.id});
                return k;
            };
            QVERIFY2(key(track) == key(fresh), name);
            QCOMPARE(lineOf(track, XAxis::ReceiveTime).points.size(), lineOf(fresh, XAxis::ReceiveTime).points.size());
        }
    }

    // The window waits for an archive that does not exist yet, figures follow
    // the zoom, frames of another writer are followed, its fields remembered.
    void theWindowFollowsTheArchive()
    {
        const std::string path = dir.filePath("live.sqlite").toStdString();
        auto *window = new HistoryWindow(path, *settings);
        window->show();
        window->setFieldShown(kBatt1, true);
        QTRY_VERIFY(window->note().contains("No archive yet"));
        auto writer = open(path, false);
        import(*writer, utcLine(kDay) + t1(1, 1000) + utcLine(kDay + kMinute) + t1(2, 1001));
        window->pollArchive();
        QTRY_VERIFY(!window->askingArchive());
        QVERIFY(window->note().isEmpty());
        const auto oneRecord = [](int raw) {
            return "Batt1 Volt [V]|1|" + QStringList(3, valueText(kBatt1, batt(raw), QLocale())).join('|') + "|";
        };
        auto *plot = window->plot();
        plot->xAxis->setRange(timeKey(kDay) - 1, timeKey(kDay) + 1);
        QCOMPARE(window->statsRows().front(), oneRecord(1000));

        // Hovering over the second point tells its record.
        window->choosePreset(Preset::LastPass);
        plot->replot();
        QCPGraph *graph = plot->graphOf(0);
        const QPoint second(qRound(graph->keyAxis()->coordToPixel(timeKey(kDay + kMinute))),
                            qRound(graph->valueAxis()->coordToPixel(batt(1001))) + 3);
        QVERIFY(window->readOutAt(second).startsWith("Batt1 Volt: " + valueText(kBatt1, batt(1001), QLocale()) +
                                                     "\nreceived 2014-07-22 00:01:00.000 UTC"));

        // The wheel zooms time around the pointer, with Ctrl the values; a
        // double click shows the range again.
        const QCPRange keys = plot->xAxis->range(), values = plot->yAxis->range();
        const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
            const QPointF at = plot->axisRect()->center();
            QWheelEvent event(at, plot->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(plot, &event);
        };
        // A notch zooms a fifth: a pass is a few notches away, not forty.
        wheel(Qt::NoModifier);
        QCOMPARE(plot->xAxis->range().size(), keys.size() * 0.8);
        QCOMPARE(plot->yAxis->range(), values); // the same data on show
        wheel(Qt::ControlModifier);
        QCOMPARE(plot->yAxis->range().size(), values.size() * 0.8);
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->axisRect()->center());
        QCOMPARE(plot->xAxis->range(), keys);
        QCOMPARE(plot->yAxis->range(), values);

        // Shift and a drag zoom into the box drawn; a drag alone moves.
        const QRect axes = plot->axisRect()->rect();
        const QPoint corner = axes.topLeft() + QPoint(axes.width() / 4, axes.height() / 4);
        const QPoint opposite = axes.topLeft() + QPoint(axes.width() / 2, axes.height() / 2);
        const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, plot->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ShiftModifier);
            QCoreApplication::sendEvent(plot, &event);
        };
        const double boxBottom = plot->yAxis->pixelToCoord(opposite.y());
        mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton);
        mouse(QEvent::MouseMove, opposite, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, opposite, Qt::NoButton);
        QVERIFY(std::fabs(plot->xAxis->range().size() - keys.size() / 4) < keys.size() * 0.01);
        QVERIFY(std::fabs(plot->yAxis->range().lower - boxBottom) < values.size() * 0.01);
        QCOMPARE(plot->selectionRectMode(), QCP::srmCustom);
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->axisRect()->center());
        QTest::mousePress(plot, Qt::LeftButton, {}, corner);
        QCOMPARE(plot->selectionRectMode(), QCP::srmNone);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, corner);
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->axisRect()->center());

        // The legend covers no point: it stands outside the axes.
        QVERIFY(plot->legend->visible());
        QVERIFY(!plot->legend->outerRect().intersects(plot->axisRect()->outerRect()));

        // Another program adds a frame an hour later: the last pass moves to it.
        import(*writer, utcLine(kDay + 60 * kMinute) + t1(3, 1002));
        window->pollArchive();
        QTRY_COMPARE(window->statsRows().front(), oneRecord(1002));

        window->close(); // deletes it, and keeps its fields and range
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HistoryWindow again(path, *settings);
        QCOMPARE(again.shownFields(), std::vector<int>{kBatt1});
    }

    // Limits in History: a band per state beyond green, each point beyond a
    // bound marked by its own value, and the figures count them in the range
    // on show; without limits, none of it.
    void limitsShowAsBandsMarksAndCounts()
    {
        const std::string path = dir.filePath("limits.sqlite").toStdString();
        import(*open(path, false), utcLine(kDay) + t1(1, 1000) + utcLine(kDay + kMinute) + t1(2, 1001) +
                                       utcLine(kDay + 2 * kMinute) + t1(3, 1002));
        HistoryWindow window(path, *settings);
        window.setFieldShown(kBatt1, true);
        QTRY_VERIFY(!window.askingArchive());
        window.choosePreset(Preset::All);
        // Halfway between two readings.
        const auto bound = [](int raw) {
            return QString::number((batt(raw) + batt(raw + 1)) / 2, 'g', 17).toStdString();
        };
        window.setLimits(Limits::fromText(
            "[batt1_volt]\nred_low = " + bound(1000) + "\nyellow_low = " + bound(1001) + "\n", "test"));
        QVERIFY2(window.statsRows().front().endsWith("|1 red, 1 yellow"), qPrintable(window.statsRows().join(";")));
        QCOMPARE(window.plot()->limitMarkCount(), 2);
        const auto bands = [&] {
            int count = 0;
            for (int i = 0; i < window.plot()->itemCount(); ++i)
                count += qobject_cast<QCPItemRect *>(window.plot()->item(i)) != nullptr;
            return count;
        };
        QCOMPARE(bands(), 2); // red below red_low, yellow up to yellow_low

        window.plot()->xAxis->setRange(timeKey(kDay + 2 * kMinute) - 1, timeKey(kDay + 2 * kMinute) + 1);
        QVERIFY(window.statsRows().front().endsWith("|none"));

        window.setLimits(Limits{});
        QVERIFY(window.statsRows().front().endsWith("|"));
        QCOMPARE(window.plot()->limitMarkCount(), 0);
        QCOMPARE(bands(), 0);
    }

    // The window's reading without a widget: a field loads whole, then each
    // poll brings only what was archived since, of the fields watched.
    void theFeedReadsWhatIsNew()
    {
        const std::string path = dir.filePath("feed.sqlite").toStdString();
        HistoryFeed feed(path);
        const auto idsOf = [](const std::vector<archive::FieldSample> &samples) {
            QList<std::int64_t> ids;
            for (const archive::FieldSample &s : samples)
                ids << s.id;
            return ids;
        };
        FeedUpdate u = feed.watch(kBatt1);
        QVERIFY(u.note && u.note->startsWith("No archive yet at " + QString::fromStdString(path)));
        QCOMPARE(u.loaded.size(), std::size_t{1});

        auto writer = open(path, false);
        import(*writer, t1(1, 1000) + t1(2, 1001));
        u = feed.poll(); // the archive has appeared: the fields come whole
        QVERIFY(u.note && u.note->isEmpty());
        QVERIFY(u.loaded.size() == 1 && u.loaded[0].field == kBatt1 && u.added.empty());
        QCOMPARE(idsOf(u.loaded[0].samples), (QList<std::int64_t>{1, 2}));
        u = feed.poll(); // nothing new
        QVERIFY(!u.note && u.loaded.empty() && u.added.empty());

        import(*writer, t1(3, 1002));
        u = feed.watch(kTimestamp); // a T2 field, of which there is no record
        QVERIFY(u.loaded.size() == 1 && u.loaded[0].samples.empty());
        u = feed.poll();
        QVERIFY(u.loaded.empty() && u.added.size() == 1 && u.added[0].first == kBatt1);
        QCOMPARE(idsOf(u.added[0].second), QList<std::int64_t>{3});

        feed.unwatch(kBatt1);
        import(*writer, t1(4, 1003));
        QVERIFY(feed.poll().added.empty());
    }

    // A server that accepts and never answers: the window goes on, says so,
    // and closes at once.
    void aServerThatDoesNotAnswerFreezesNothing()
    {
        test::SilentServer server;
        QElapsedTimer time;
        time.start();
        auto window = std::make_unique<HistoryWindow>(server.uri(), *settings);
        window->show();
        window->setFieldShown(kBatt1, true);
        QTRY_VERIFY(server.waiting() > 0);
        const qint64 longest = test::longestEventDelay(1500);
        qInfo("While the server does not answer the window answered within %lld ms", longest);
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        QTRY_VERIFY(window->note().startsWith("Waiting for the archive at postgresql://ham@127.0.0.1:"));
        QVERIFY(window->askingArchive() && server.waiting() > 0); // all that time in the connect
        time.restart();
        window.reset();
        QVERIFY2(time.elapsed() < 1000, qPrintable(QString::number(time.elapsed())));
        server.hangUp(); // the reader's thread ends
        QTest::qWait(100);
    }

    // The note on a third unit holds while it is true; Save Plot and Export
    // Data start in Pictures and Documents, then where the user last chose.
    void notesAndFileDialogs()
    {
        HistoryWindow window(archivePath, *settings);
        window.show();
        for (const int field : {kBatt1, 18 /* Batt2 Volt */, 1 /* X Cells Curr */})
            window.setFieldShown(field, true);
        window.setFieldShown(27, true); // EMS Temp, in a third unit
        QVERIFY(window.note().contains("third value axis"));
        window.setFieldShown(kBatt1, false); // Batt2 still has volts on show
        QVERIFY(window.note().contains("third value axis"));
        window.setFieldShown(18, false);
        QCOMPARE(window.note(), QString());
        window.setFieldShown(27, true);
        QCOMPARE(window.shownFields(), (std::vector<int>{1, 27}));

        QTemporaryDir home;
        const QDir folders(home.path());
        for (const char *name : {"config", "Pictures", "Documents", "elsewhere"})
            QVERIFY(folders.mkpath(name));
        QFile dirs(folders.filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_PICTURES_DIR=\"" + folders.filePath("Pictures") + "\"\nXDG_DOCUMENTS_DIR=\"" +
                    folders.filePath("Documents") + "\"\n")
                       .toUtf8());
        dirs.close();
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folders.filePath("config").toUtf8());
        // Answers each dialog: the file dialog with `name` (noting where it
        // started), the picture size with OK.
        const auto click = [&](const char *button, const QString &name) {
            QString started;
            QTimer answer;
            connect(&answer, &QTimer::timeout, [&] {
                if (auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    // As a user would: go to the folder, type the name, accept.
                    started = files->directory().absolutePath();
                    files->setDirectory(QFileInfo(name).absolutePath());
                    files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(name).fileName());
                    QMetaObject::invokeMethod(files, &QDialog::accept);
                } else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    dialog->accept();
                }
            });
            answer.start(20);
            window.findChild<QPushButton *>(button)->click();
            return started;
        };
        const QString elsewhere = folders.filePath("elsewhere");
        QCOMPARE(click("saveButton", elsewhere + "/a.png"), folders.filePath("Pictures"));
        QCOMPARE(click("exportButton", elsewhere + "/a.csv"), folders.filePath("Documents"));
        QVERIFY(QFileInfo(elsewhere + "/a.png").size() > 0 && QFileInfo(elsewhere + "/a.csv").size() > 0);
        QCOMPARE(click("saveButton", elsewhere + "/b.png"), elsewhere);
        QCOMPARE(click("exportButton", elsewhere + "/b.csv"), elsewhere);
        qputenv("XDG_CONFIG_HOME", configHome);
    }

    // Qt's SVG writer drops the clipping that keeps a zoomed line inside the axes.
    void anSvgKeepsTheLinesInsideTheAxes()
    {
        Track zigzag;
        for (int i = 0; i < 20; ++i)
            zigzag.samples.push_back({kDay + i * kMinute, i % 2 ? 10.0 : 0.0, i + 1});
        const Line line = lineOf(zigzag, XAxis::ReceiveTime);
        HistoryPlot plot;
        plot.setViewport(QRect(0, 0, 400, 300));
        plot.setLines({{kBatt1, 0, QColor(Qt::red), &line}});
        plot.setSpan({timeKey(kDay + 5 * kMinute + 20'000), timeKey(kDay + 12 * kMinute)});
        plot.yAxis->setRange(2, 8);
        plot.replot();
        const QString path = dir.filePath("zoomed.svg");
        QCOMPARE(savePlot(plot, path, QSize(400, 300)), QString());
        QImage picture(400, 300, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QSvgRenderer(path).render(std::make_unique<QPainter>(&picture).get());
        const QRect axes = plot.axisRect()->rect().adjusted(-2, -2, 2, 2);
        int redInside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (const QRgb c = picture.pixel(x, y); qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100) {
                    QVERIFY2(axes.contains(x, y) || plot.legend->outerRect().contains(x, y),
                             qPrintable(QStringLiteral("red at %1, %2").arg(x).arg(y)));
                    ++redInside;
                }
        QVERIFY(redInside > 100);
    }

    void plotsWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // a part of the message
        const QStringList plot{"--plot", "batt1_volt,comm1_rssi", "--archive", dir.filePath("archive.sqlite")};
        const QStringList png{"--output", "p.png"};
        QTest::newRow("PNG") << plot + QStringList{"--size", "640x360"} + png << 0 << QString();
        QTest::newRow("PDF") << plot + QStringList{"--since", "2014-07-22", "--output", "p.pdf"} << 0 << QString();
        QTest::newRow("unknown field") << QStringList{"--plot", "batt1_volts"} + png << 2 << "no field 'batt1_volts'";
        QTest::newRow("ambiguous") << QStringList{"--plot", "uptime"} + png << 2 << "t1.uptime or t2.uptime";
        QTest::newRow("third unit") << QStringList{"--plot", "batt1_volt,ems_curr,ems_temp"} + png << 2
                                    << "third value axis";
        QTest::newRow("empty range") << plot + QStringList{"--until", "2014-01-01"} + png << 1
                                     << "no records of Batt1 Volt, COMM1 RSSI received before 2014-01-01";
        QTest::newRow("missing archive") << QStringList{"--plot", "batt1_volt", "--archive",
                                                        dir.filePath("none.sqlite")} +
                                                png
                                         << 1 << "there is no archive there";
        QTest::newRow("not a picture") << plot + QStringList{"--output", "p.txt"} << 2 << ".png, .pdf or .svg";
    }
    void plotsWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryDir out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(out.path());
        program.start(QStringLiteral(HALCYRA_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitCode(), status);
        QVERIFY2(status ? err.contains(error) : err.isEmpty(), qPrintable(err));
        QFile output(out.filePath(arguments.last()));
        if (status != 0)
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        else if (output.fileName().endsWith(".png"))
            QCOMPARE(QImage(output.fileName()).size(), QSize(640, 360));
        else
            QVERIFY(output.open(QIODevice::ReadOnly) && output.readAll().startsWith("%PDF-"));
    }

    // Written by the rules of every output: a device is written in place,
    // a replaced file keeps its owner, group and mode. Needs root for both.
    void aPlotKeepsWhatItReplaces()
    {
        if (::geteuid() != 0)
            QSKIP("making a device node and a file of another user needs root");
        QTemporaryDir out;
        const QByteArray device = QFile::encodeName(out.filePath("null"));
        QVERIFY(::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QVERIFY(QFile::link(out.filePath("null"), out.filePath("link.png")));
        const QByteArray other = QFile::encodeName(out.filePath("other.png"));
        QVERIFY(QFile(out.filePath("other.png")).open(QIODevice::WriteOnly));
        QVERIFY(::chown(other.constData(), 65534, 65534) == 0 && ::chmod(other.constData(), 0640) == 0);
        for (const char *name : {"link.png", "other.png"}) {
            PlotRequest request;
            request.fields = {kBatt1};
            request.archive = QString::fromStdString(archivePath);
            request.output = out.filePath(name);
            QCOMPARE(renderPlot(request).message, QString());
        }
        struct stat st {};
        QVERIFY(::stat(device.constData(), &st) == 0 && S_ISCHR(st.st_mode));
        QVERIFY(::stat(other.constData(), &st) == 0);
        QCOMPARE(st.st_uid, 65534u);
        QCOMPARE(st.st_gid, 65534u);
        QCOMPARE(st.st_mode & 07777, 0640u);
        QCOMPARE(QImage(out.filePath("other.png")).size(), QSize(1000, 500));
    }

    // The process list while the plot waits for a server that never answers,
    // the message of a plot with no records, the note of a window on a
    // database without an archive.
    void serverPasswordsStayHidden()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0 && ::listen(listener, 4) == 0);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        QProcess program;
        program.start(QStringLiteral(HALCYRA_PROGRAM),
                      {"--plot", "batt1_volt", "--output", dir.filePath("never.png"), "--archive",
                       QStringLiteral("postgresql://ham:TopSecret99@127.0.0.1:%1/t").arg(ntohs(address.sin_port))});
        QVERIFY(program.waitForStarted());
        const auto cmdline = [&program] {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(cmdline().contains("postgresql://ham:***"));
        QVERIFY(!cmdline().contains("TopSecret99"));
        program.kill();
        program.waitForFinished();
        ::close(listener);

        const char *server = std::getenv("HALCYRA_TEST_SERVER");
        if (!server)
            QSKIP("no test server: ctest starts one (tools/pgtest.sh)");
        QFile uriFile(QString::fromLocal8Bit(server) + QStringLiteral("/uri"));
        QVERIFY(uriFile.open(QIODevice::ReadOnly));
        const std::string uri = uriFile.readAll().trimmed().replace("halcyra@", "halcyra:Right%23Pass1@").toStdString();
        HistoryWindow window(uri, *settings);
        QTRY_VERIFY2(window.note().startsWith(QStringLiteral("No archive yet at postgresql://halcyra@")),
                     qPrintable(window.note()));
        QVERIFY(!window.note().contains(QStringLiteral("Pass1")));
    }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
