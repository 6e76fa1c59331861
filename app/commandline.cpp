// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

#include "commandline.h"

#include "archive.h"
#include "config.h"
#include "historymodel.h"
#include "historyplot.h"
#include "limittext.h"
#include "mainwindow.h"
#include "userfolders.h"

#include <QAction>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

namespace halcyra {

namespace {

constexpr const char *kUsage = R"(Usage: halcyra [--follow] [LOG]
       halcyra --plot FIELD[,FIELD...] [--archive FILE] [--since TIME]
               [--until TIME] [--size WxH] --output FILE

Shows the telemetry of the Halcyra cubesat: paste the packet log of your
receiving software into the log box, or name its file. Each T1 frame (32
power-system values) and T2 frame (13 communication values) is decoded into
a grid of named fields, and any field can be plotted over all frames.

  LOG            open this packet log as File > Open Log does; a file that
                 is refused (not a regular file, unreadable, binary or
                 larger than 50 MB) is reported and the window opens empty
  --follow       follow LOG as it grows, as File > Follow Log does
  -h, --help     show this text
  -v, --version  show the version

With --plot no window opens: the archived values of the fields are drawn as
the History window draws them and written to a picture.

  --plot FIELD[,FIELD...]  the fields, by their column names in the archive;
                 fields of two units at most
  --archive FILE the archive to read (default: the program's archive,
                 ~/.local/share/halcyra/archive.sqlite); FILE may be a
                 PostgreSQL URI, postgresql://user[:password]@host/dbname,
                 whose password the process list and messages do not show
  --since TIME   only frames received at or after TIME (UTC), written
                 YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]
  --until TIME   only frames received before TIME (UTC)
  --size WxH     the picture's size in pixels (default 1000x500)
  --output FILE  the picture: FILE.png, FILE.pdf or FILE.svg; it is replaced
                 whole or not at all

The fields:
)";

constexpr const char *kUsageEnd = R"(
Qt's own options, such as -platform or -style, are taken as well.

Exit status: 0 when the window was closed or the picture written; 1 when the
picture could not be made (no archive, no records in the range, a file that
cannot be written); 2 on a usage error.
)";

bool usageError(CommandLine &line, const QString &error)
{
    line.action = CommandLine::Action::UsageError;
    line.error = error;
    return false;
}

// Reads the options of --plot into line.plot.
bool parsePlot(CommandLine &line, const QCommandLineParser &parser, const QCommandLineOption &plot,
               const QCommandLineOption &archive, const QCommandLineOption &since, const QCommandLineOption &until,
               const QCommandLineOption &size, const QCommandLineOption &output)
{
    history::PlotRequest &request = line.plot;
    for (const QString &name : parser.value(plot).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const history::FieldLookup found = history::lookUpField(name.trimmed().toStdString());
        if (found.field < 0)
            return usageError(line, QString::fromStdString(found.error));
        if (std::find(request.fields.begin(), request.fields.end(), found.field) == request.fields.end())
            request.fields.push_back(found.field);
    }
    if (request.fields.empty())
        return usageError(line, QStringLiteral("--plot needs at least one FIELD"));
    const std::vector<int> axes = history::assignAxes(request.fields);
    for (std::size_t i = 0; i < axes.size(); ++i) {
        if (axes[i] < 0)
            return usageError(line, QStringLiteral("%1 would need a third value axis: a plot has two, one unit each")
                                        .arg(history::fieldLabel(request.fields[i])));
    }

    request.archive =
        parser.isSet(archive) ? parser.value(archive) : QString::fromStdString(archive::defaultArchiveLocation());
    for (const auto &[option, bound] : {std::pair{&since, &request.since}, std::pair{&until, &request.until}}) {
        if (!parser.isSet(*option))
            continue;
        *bound = parseUtcTime(parser.value(*option).toStdString());
        if (!*bound)
            return usageError(line, QStringLiteral("--%1 %2: not a time, write YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS")
                                        .arg(option->names().front(), parser.value(*option)));
    }
    if (const std::string error = archive::reversedRangeError({request.since, request.until}); !error.empty())
        return usageError(line, QString::fromStdString(error));

    if (parser.isSet(size)) {
        static const QRegularExpression shape(QStringLiteral("^([0-9]{1,6})[xX]([0-9]{1,6})$"));
        const QRegularExpressionMatch m = shape.match(parser.value(size));
        request.size = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        if (request.size.width() < 100 || request.size.height() < 100 ||
            request.size.width() > history::kLargestPicture || request.size.height() > history::kLargestPicture)
            return usageError(line, QStringLiteral("--size %1: write WIDTHxHEIGHT, each 100 to %2 pixels")
                                        .arg(parser.value(size))
                                        .arg(history::kLargestPicture));
    }

    if (!parser.isSet(output))
        return usageError(line, QStringLiteral("--plot needs --output FILE"));
    request.output = parser.value(output);
    if (!history::isPlotFileName(request.output))
        return usageError(line,
                          QStringLiteral("--output %1: the name must end in .png, .pdf or .svg").arg(request.output));
    line.action = CommandLine::Action::Plot;
    return true;
}

} // namespace

const char *commandLineUsage()
{
    static const std::string usage = kUsage + history::fieldNameList() + kUsageEnd;
    return usage.c_str();
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption follow(QStringLiteral("follow"));
    const QCommandLineOption plot(QStringLiteral("plot"), QString(), QStringLiteral("FIELD"));
    const QCommandLineOption archive(QStringLiteral("archive"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption since(QStringLiteral("since"), QString(), QStringLiteral("TIME"));
    const QCommandLineOption until(QStringLiteral("until"), QString(), QStringLiteral("TIME"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    parser.addOptions({help, version, follow, plot, archive, since, until, size, output});
    parser.addPositionalArgument(QStringLiteral("LOG"), QString(), QStringLiteral("[LOG]"));

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::UsageError;
        line.error = parser.errorText();
        line.unknownOption = !parser.unknownOptionNames().isEmpty();
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    const QStringList logs = parser.positionalArguments();
    if (parser.isSet(plot)) {
        if (parser.isSet(follow) || !logs.isEmpty())
            usageError(line, QStringLiteral("--plot draws from the archive: it takes no LOG and no --follow"));
        else
            parsePlot(line, parser, plot, archive, since, until, size, output);
        return line;
    }
    for (const QCommandLineOption *option : {&archive, &since, &until, &size, &output}) {
        if (parser.isSet(*option)) {
            usageError(line, QStringLiteral("--%1 goes with --plot").arg(option->names().front()));
            return line;
        }
    }
    if (logs.size() > 1) {
        line.action = CommandLine::Action::UsageError;
        line.error = QStringLiteral("one LOG at most, not %1").arg(logs.size());
        return line;
    }
    line.follow = parser.isSet(follow);
    if (logs.isEmpty()) {
        if (line.follow) {
            line.action = CommandLine::Action::UsageError;
            line.error = QStringLiteral("--follow needs a LOG to follow");
        }
        return line;
    }
    line.log = QFileInfo(logs.front()).absoluteFilePath();
    return line;
}

int plotFromCommandLine(const CommandLine &line)
{
    history::PlotRequest request = line.plot;
    // The limits decorate the plot: a file that is refused is said, and the
    // plot is drawn without its bands rather than not at all.
    try {
        const QString conf = configFilePath(QCoreApplication::applicationDirPath());
        const StartupConfig config = readConfigFile(QFile::encodeName(conf).toStdString());
        request.limits = loadLimits(config.limits, QFile::encodeName(QFileInfo(conf).path()).toStdString()).limits;
    } catch (const LimitsError &error) {
        std::fprintf(stderr, "halcyra: %s; the plot has no limit bands\n", error.what());
    }
    const history::PlotOutcome outcome = history::renderPlot(request);
    if (outcome.status != 0)
        std::fprintf(stderr, "halcyra: %s\n",
                     archive::concealPasswords(outcome.message.toLocal8Bit().toStdString()).c_str());
    return outcome.status;
}

void openFromCommandLine(Form1 &window, const CommandLine &line)
{
    if (line.log.isEmpty())
        return;
    QTimer::singleShot(0, &window, [&window, line] {
        if (window.Open_Log(line.log) && line.follow)
            window.Follow_Log();
    });
}

} // namespace halcyra
