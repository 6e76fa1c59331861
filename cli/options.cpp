// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2014-2026 Halcyra ground software contributors

#include "options.h"

#include "archive.h"
#include "receivetime.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>

namespace halcyra {

namespace {

constexpr const char *kDescription = R"(usage: halcyra-decode [options] [LOG ...]
  or:  halcyra-decode --archive[=FILE] [--station NAME] [--date DATE] [options] [LOG ...]
  or:  halcyra-decode --from-archive[=FILE] [--since TIME] [--until TIME] [options]
  or:  halcyra-decode --follow LOG [--archive[=FILE]] [--station NAME] [--date DATE]
  or:  halcyra-decode --follow kiss://HOST[:PORT] [--source CALL] [--log FILE] [...]
  or:  halcyra-decode --config FILE
  or:  halcyra-decode --check-limits[=FILE] [LOG ... | --from-archive[=FILE]]

Decodes the T1 and T2 frames of Halcyra packet logs into CSV files, with the
window's rules and number texts and without its limit of 1000 frames. The
logs are read in the order given as one continuous text: the frame time and
a line end split between two files carry over. With no LOG, or for "-",
standard input is read.

--archive adds the frames of the logs to the archive, FILE or by default
$XDG_DATA_HOME/halcyra/archive.sqlite; --from-archive writes the archived
records as CSV, by receive time. FILE goes after "=": a name after a blank
is a log. FILE may also be a PostgreSQL URI,
postgresql://user[:password]@host[:port]/dbname, for an archive on a server;
the password is hidden from the process list and from messages.

--follow runs unattended: it archives every frame of LOG, those already in it
first, then each one as the receiving software writes it, until it is ended
(SIGTERM, SIGINT, SIGHUP). It waits for a log that does not exist yet, and
goes on through rotation and truncation; when the archive cannot be written
it tries again and keeps the frames meanwhile. --config reads LOG, ARCHIVE,
STATION, LIMITS, ON_ALARM, SOURCE and TNC_LOG from a station configuration
file (KEY = VALUE lines, "#" comments); options on the command line take
precedence.

In place of LOG, --follow takes a TNC that serves KISS: kiss://HOST[:PORT]
over TCP (port 8001 unless given), or kiss:DEVICE@BAUD for a serial line,
e.g. kiss:/dev/ttyUSB0@9600. Each frame's receive time is then the
station's clock when it arrived; the telemetry frames of the satellite's
callsign (QZ7ZQ, any SSID; --source changes it) are archived, with the whole
AX.25 frame. A TNC that goes away is tried again until it is back.

--check-limits follows every field with limits through the frames and writes
one line per change of state to standard output:
received_utc;frame_time;field;value;state;bound;limit.
The limits come from FILE, or else from ~/.config/halcyra/limits.toml
($XDG_CONFIG_HOME) or /etc/halcyra/limits.toml; the station checks them
too, tells each change to the journal and with --on-alarm runs CMD.)";

constexpr const char *kFooter = R"(Output files are replaced only once every output has been written in full;
a failed or interrupted run leaves the previous files as they were. An
output may not be one of the logs.

Exit status: 0 success (for --follow: ended by a signal); 1 a log could not
be read or held a line longer than 1 MiB (the others are still read), an
output or the summary could not be written, or the archive could not be
opened, read or written; 2 a usage error, or a station configuration in
error; 3 (--check-limits) a field reached yellow, 4 a field reached red.)";

bool isFlag(const CLI::Option &option)
{
    return option.get_items_expected_max() == 0;
}

// "--archive" or "--archive=FILE": a flag that takes a value only after "=",
// so that the log after it is never read as its value.
bool takesValueAfterEquals(const CLI::Option &option)
{
    return isFlag(option) && !option.get_type_name().empty();
}

// "--t1 FILE": the long names, and what a value stands for.
std::string helpName(const CLI::Option &option)
{
    std::string name;
    for (const std::string &lname : option.get_lnames())
        name += (name.empty() ? "--" : ", --") + lname;
    if (takesValueAfterEquals(option))
        name += "[=" + option.get_type_name() + "]";
    else if (!isFlag(option))
        name += " " + option.get_type_name();
    return name;
}

// The text --help shows: the usage line and what the program does, one line
// per option with its description in a column, then the notes.
class HelpFormatter : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App *app, std::string, CLI::AppFormatMode) const override
    {
        const auto options = app->get_options([](const CLI::Option *o) { return o->nonpositional(); });
        std::size_t width = 0;
        for (const CLI::Option *option : options)
            width = std::max(width, helpName(*option).size());
        const std::string indent(2 + width + 3, ' ');
        std::string text = app->get_description() + "\n\n";
        for (const CLI::Option *option : options) {
            const std::string name = helpName(*option);
            text += "  " + name + std::string(width + 3 - name.size(), ' ');
            for (const char c : option->get_description()) {
                text += c;
                if (c == '\n')
                    text += indent;
            }
            text += '\n';
        }
        return text + "\n" + app->get_footer() + "\n";
    }
};

const CLI::Option *longOption(const CLI::App &app, std::string_view name)
{
    for (const CLI::Option *option : app.get_options()) {
        const auto &names = option->get_lnames();
        if (std::find(names.begin(), names.end(), name) != names.end())
            return option;
    }
    return nullptr;
}

std::string valueMissing(const CLI::Option &option)
{
    return "option --" + option.get_lnames().front() +
           (option.get_type_name() == "FILE" ? " needs a file name" : " needs a value");
}

// The option a message of CLI11 names at its start ("--t1: ...", "time was
// ..."), if any.
const CLI::Option *optionNamedIn(const CLI::App &app, std::string_view message)
{
    for (const CLI::Option *option : app.get_options()) {
        for (const std::string &lname : option->get_lnames()) {
            if (message.starts_with("--" + lname + ":") || message.starts_with(lname + " "))
                return option;
        }
    }
    return nullptr;
}

// CLI11's errors in the words the program has always used, where they can be
// told apart; CLI11's own text otherwise.
std::string usageMessage(const CLI::App &app, const CLI::Error &error)
{
    if (dynamic_cast<const CLI::ExtrasError *>(&error) && !app.remaining().empty())
        return "unknown option " + app.remaining().front();
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error)) {
        if (const CLI::Option *option = optionNamedIn(app, error.what())) {
            if (isFlag(*option))
                return "option --" + option->get_lnames().front() + " takes no value";
            return valueMissing(*option);
        }
    }
    return error.what();
}

// Options with a value take one; a second one is an error, not a choice.
void refuseRepeatedValues(const CLI::App &app)
{
    for (const CLI::Option *option : app.get_options()) {
        if (option->nonpositional() && (!isFlag(*option) || takesValueAfterEquals(*option)) && option->count() > 1)
            throw CLI::ValidationError("option --" + option->get_lnames().front() + " given twice");
    }
}

CLI::Option *addValue(CLI::App &app, const std::string &name, std::string &value, const std::string &type,
                      const std::string &description)
{
    // Counting happens in refuseRepeatedValues(), which names the fault.
    return app.add_option(name, value, description)
        ->type_name(type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option *addValueAfterEquals(CLI::App &app, const std::string &name, DecodeOptions::ArchiveChoice &choice,
                                 const std::string &description)
{
    // "{}": given alone, the flag's value is empty, the default archive.
    return app.add_flag(name + "{}", choice.location, description)->type_name("FILE");
}

// The first of `others` that is given is a usage error beside `option`.
void refuseAnyOf(const char *option, std::span<const std::pair<const char *, bool>> others)
{
    for (const auto &[name, given] : others) {
        if (given)
            throw CLI::ValidationError(std::string("option ") + option + " does not go with " + name);
    }
}

// The station archives; it writes no CSV and reads no other log.
void checkFollowOptions(const DecodeOptions &o)
{
    if (o.follow.empty() && o.config.empty()) {
        for (const auto &[name, value] : {std::pair{"--source", &o.source}, std::pair{"--log", &o.packetLog}}) {
            if (!value->empty())
                throw CLI::ValidationError(std::string("option ") + name + " needs --follow or --config");
        }
        return;
    }
    const char *const option = o.follow.empty() ? "--config" : "--follow";
    if (!o.logs.empty())
        throw CLI::ValidationError(std::string("option ") + option + " reads no other log: " + o.logs.front());
    const std::pair<const char *, bool> others[] = {{"--t1", !o.t1Path.empty()},
                                                    {"--t2", !o.t2Path.empty()},
                                                    {"--time", o.withTime},
                                                    {"--locale", o.useLocale},
                                                    {"--summary", o.summary},
                                                    {"--partial", o.partial},
                                                    {"--from-archive", o.fromArchive.given},
                                                    {"--since", !o.since.empty()},
                                                    {"--until", !o.until.empty()}};
    refuseAnyOf(option, others);
}

// --check-limits writes changes of state, not records; --on-alarm belongs to
// the station.
void checkLimitOptions(const DecodeOptions &o)
{
    const bool station = !o.follow.empty() || !o.config.empty();
    if (!o.onAlarm.empty() && !station)
        throw CLI::ValidationError("option --on-alarm needs --follow or --config");
    if (!o.checkLimits.given)
        return;
    const std::pair<const char *, bool> others[] = {
        {"--t1", !o.t1Path.empty()},    {"--t2", !o.t2Path.empty()},     {"--time", o.withTime},
        {"--locale", o.useLocale},      {"--summary", o.summary},        {"--partial", o.partial},
        {"--archive", o.archive.given}, {"--follow", !o.follow.empty()}, {"--config", !o.config.empty()}};
    refuseAnyOf("--check-limits", others);
}

// Combinations that would do nothing the user might expect, and times that
// do not read as such: usage errors, before anything is opened.
void checkArchiveOptions(const DecodeOptions &o)
{
    const auto refuse = [](const std::string &message) { throw CLI::ValidationError(message); };
    if (!o.archive.given && o.follow.empty() && o.config.empty()) {
        if (!o.station.empty())
            refuse("option --station needs --archive");
        if (!o.date.empty() && !o.checkLimits.given)
            refuse("option --date needs --archive or --check-limits");
    }
    if (!o.fromArchive.given) {
        for (const auto &[name, value] : {std::pair{"--since", &o.since}, std::pair{"--until", &o.until}}) {
            if (!value->empty())
                refuse(std::string("option ") + name + " needs --from-archive");
        }
    } else {
        if (!o.logs.empty())
            refuse("option --from-archive reads no log: " + o.logs.front());
        for (const auto &[name, given] : {std::pair{"--archive", o.archive.given}, std::pair{"--summary", o.summary},
                                          std::pair{"--partial", o.partial}})
            if (given)
                refuse(std::string("option --from-archive does not go with ") + name);
    }
    if (const std::string error = archive::stationName(o.station).error; !error.empty())
        refuse("option --station: " + error);
    if (!o.date.empty() && !parseDate(o.date))
        refuse("option --date takes a date YYYY-MM-DD, not \"" + o.date + "\"");
    archive::TimeRange range;
    for (const auto &[name, value, bound] :
         {std::tuple{"--since", &o.since, &range.since}, std::tuple{"--until", &o.until, &range.until}}) {
        if (value->empty())
            continue;
        if (!(*bound = parseUtcTime(*value)))
            refuse(std::string("option ") + name +
                   " takes a UTC date YYYY-MM-DD or date and time YYYY-MM-DDTHH:MM[:SS], not \"" + *value + "\"");
    }
    if (const std::string error = archive::reversedRangeError(range); !error.empty())
        refuse(error);
}

} // namespace

void describeOptions(CLI::App &app, DecodeOptions &o)
{
    app.name(kDecodeProgram);
    app.description(kDescription);
    app.footer(kFooter);
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag(); // --help is an option like the others, printed by the caller
    app.failure_message(
        [](const CLI::App *app, const CLI::Error &error) { return usageText(usageMessage(*app, error)); });

    addValue(app, "--t1", o.t1Path, "FILE", "write the T1 records to FILE");
    addValue(app, "--t2", o.t2Path, "FILE",
             "write the T2 records to FILE\n"
             "(\"-\" is standard output; with neither option the T1\n"
             "records go to standard output)");
    app.add_flag("--time", o.withTime, "add a first column \"Frame time\" with each frame's time text");
    app.add_flag("--locale", o.useLocale, "use the decimal separator of the user's locale, not \".\"");
    app.add_flag("--summary", o.summary,
                 "print the counts of T1 and T2 frames and of lines with a\n"
                 "frame tag but the wrong length to standard error");
    app.add_flag("--partial", o.partial,
                 "replace the output files even when a log could not be read\n"
                 "or held a line that is too long (the exit status stays 1)");
    CLI::Option *archive = addValueAfterEquals(app, "--archive", o.archive,
                                               "add the frames of the logs to the archive FILE (with\n"
                                               "none, the default one) and count them on standard error");
    addValue(app, "--station", o.station, "NAME", "the receiving station, kept with the archived frames");
    addValue(app, "--date", o.date, "DATE",
             "the UTC date YYYY-MM-DD of clock-only time stamps before\n"
             "the logs' first UTC line, for the archive's receive times");
    CLI::Option *fromArchive = addValueAfterEquals(app, "--from-archive", o.fromArchive,
                                                   "write the records of the archive FILE (with none, the\n"
                                                   "default one) instead of decoding logs, by receive time");
    addValue(app, "--since", o.since, "TIME",
             "only records received at TIME or later (UTC: YYYY-MM-DD,\n"
             "or YYYY-MM-DDTHH:MM:SS)");
    addValue(app, "--until", o.until, "TIME", "only records received before TIME");
    addValue(app, "--follow", o.follow, "LOG",
             "run unattended: archive every frame of LOG, then each new\n"
             "one as it is written, until ended by a signal");
    addValue(app, "--source", o.source, "CALL",
             "with a TNC: the callsign whose telemetry frames are\n"
             "archived (any SSID; QZ7ZQ unless given)");
    addValue(app, "--log", o.packetLog, "FILE",
             "with a TNC: append every frame received to the packet\n"
             "log FILE, which the window and this program read");
    addValue(app, "--config", o.config, "FILE",
             "take LOG, ARCHIVE and STATION from the station configuration\n"
             "FILE and follow LOG");
    CLI::Option *checkLimits = addValueAfterEquals(app, "--check-limits", o.checkLimits,
                                                   "write each change of state of the fields with limits\n"
                                                   "(limits from FILE, or the user's or system's limits file)");
    addValue(app, "--on-alarm", o.onAlarm, "CMD",
             "with --follow: run CMD at each change of state, the state in\n"
             "HALCYRA_* variables (split at blanks, never run by a shell)");
    app.add_flag("--help,-h", o.help, "show this text");
    app.add_flag("--version", o.version, "show the version");
    app.add_option("LOG", o.logs, "a log to decode; \"-\" is standard input");

    // "--time=yes" is refused rather than read as a setting.
    for (CLI::Option *option : app.get_options()) {
        if (isFlag(*option) && !takesValueAfterEquals(*option))
            option->disable_flag_override();
    }
    app.final_callback([&app, &o, archive, fromArchive, checkLimits] {
        refuseRepeatedValues(app);
        o.archive.given = archive->count() > 0;
        o.fromArchive.given = fromArchive->count() > 0;
        o.checkLimits.given = checkLimits->count() > 0;
        checkLimitOptions(o);
        checkFollowOptions(o);
        checkArchiveOptions(o);
    });
}

void parseCommandLine(CLI::App &app, int argc, char **argv)
{
    // CLI11 reads "--t1=" as "--t1" and takes the next argument as its value:
    // "--t1= x.log" would turn the log into the output. An empty value is
    // refused before.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (!arg.starts_with("--"))
            continue;
        const std::size_t equals = arg.find('=');
        const CLI::Option *option = longOption(app, arg.substr(2, equals == arg.npos ? arg.npos : equals - 2));
        if (!option || (isFlag(*option) && !takesValueAfterEquals(*option)))
            continue;
        if (equals == arg.npos) {
            if (!isFlag(*option))
                ++i; // the value follows, whatever it looks like
        } else if (equals + 1 == arg.size())
            throw CLI::ValidationError(valueMissing(*option));
    }
    app.parse(argc, argv);
}

std::string usageText(const std::string &message)
{
    return std::string(kDecodeProgram) + ": " + archive::concealPasswords(message) + "\nTry '" + kDecodeProgram +
           " --help' for more information.\n";
}

} // namespace halcyra
