#include "CommandLine.h"

#include <cstring>

namespace {

CommandLine usageError(const QString &message)
{
    CommandLine result;
    result.action = CommandLine::Action::UsageError;
    result.error = message;
    return result;
}

// A thread count of 1 to 64.
bool parseJobs(const QByteArray &text, unsigned &jobs)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value < 1 || value > 64)
        return false;
    jobs = value;
    return true;
}

} // namespace

CommandLine CommandLine::parse(int argc, const char *const *argv)
{
    CommandLine result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (optionsEnded || !arg.startsWith('-') || arg == "-") {
            result.folders.append(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            result.action = Action::Help;
        } else if (arg == "--version") {
            if (result.action != Action::Help)
                result.action = Action::Version;
        } else if (arg == "--names") {
            result.names = true;
        } else if (arg == "--json") {
            result.json = true;
        } else if (arg == "--null") {
            result.nullTerminated = true;
        } else if (arg == "--ignore-hidden-folders") {
            result.ignoreHiddenFolders = true;
        } else if (arg == "--jobs" || arg.startsWith("--jobs=")) {
            const QByteArray value = arg == "--jobs" ? (i + 1 < argc ? QByteArray(argv[++i]) : QByteArray())
                                                     : arg.mid(7);
            if (!parseJobs(value, result.jobs))
                return usageError(QStringLiteral("--jobs wants a number from 1 to 64"));
        } else if (arg.startsWith("--")) {
            return usageError(QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(arg)));
        } else {
            // Short options may be grouped: -0H.
            for (qsizetype k = 1; k < arg.size(); ++k) {
                switch (arg[k]) {
                case '0': result.nullTerminated = true; break;
                case 'H': result.ignoreHiddenFolders = true; break;
                case 'h': result.action = Action::Help; break;
                case 'j': {
                    // -j N or -jN
                    const QByteArray value = k + 1 < arg.size() ? arg.mid(k + 1)
                                                                : (i + 1 < argc ? QByteArray(argv[++i]) : QByteArray());
                    if (!parseJobs(value, result.jobs))
                        return usageError(QStringLiteral("-j wants a number from 1 to 64"));
                    k = arg.size();
                    break;
                }
                default:
                    return usageError(QStringLiteral("unknown option '-%1'").arg(QLatin1Char(arg[k])));
                }
            }
        }
    }
    if (result.action != Action::Search)
        return result;
    if (result.json && result.nullTerminated)
        return usageError(QStringLiteral("--json and --null cannot be combined (JSON lines end in a newline)"));
    if (result.folders.isEmpty())
        return usageError(QStringLiteral("no FOLDER given"));
    return result;
}

QByteArray CommandLine::helpText()
{
    return "Usage: brindlewick-cli [options] FOLDER...\n"
           "Finds the folders that are empty apart from invisible files (names that\n"
           "begin with \".\", the folder-icon file \"Icon\\r\", names listed in the\n"
           "folder's \".hidden\" file) and folders that are empty by the same rule.\n"
           "Prints each one as it is found, deepest first, as an absolute path.\n"
           "\n"
           "Options:\n"
           "      --names                   also print each folder's invisible files and\n"
           "                                empty subfolders, indented under it\n"
           "      --json                    one JSON object per line: {\"path\": P, \"names\": [N, ...]};\n"
           "                                a name that is not UTF-8 is {\"bytes\": BASE64}\n"
           "  -0, --null                    end each path (and name) with NUL, not newline\n"
           "  -H, --ignore-hidden-folders   don't look inside invisible folders; they\n"
           "                                count as content\n"
           "  -j, --jobs N                  list folders on N threads ahead of the walk\n"
           "                                (default: 2 to 4, from the machine); -j1 walks\n"
           "                                on one thread, kinder to slow network file\n"
           "                                systems. The answer is the same either way\n"
           "  -h, --help                    show this help and exit\n"
           "      --version                 show the version and exit\n"
           "\n"
           "A relative FOLDER is taken from the current folder; links in it are\n"
           "resolved. Each folder is reported once, however the FOLDERs repeat or nest.\n"
           "\n"
           "Exit status: 0 when every folder could be searched; 1 when some FOLDER is\n"
           "missing or not a folder (it is named on stderr and the others are\n"
           "searched), or some folder could not be listed (it counts as content and\n"
           "is named on stderr); 2 for a usage error.\n";
}
