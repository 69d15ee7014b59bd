/*
 * Turns the program's arguments into a CommandLine value and holds the help text. parse walks the
 * arguments once, from left to right, and fills in flags, values and folders; the first bad
 * argument ends it with a result from usageError. Rules between options are checked after the
 * walk, because options may come in any order. Nothing is printed or looked up on disk here: the
 * caller reads action first and then the fields that go with it.
 */
#include "CommandLine.h"

#include <cstring>

namespace {

// Starts from a fresh value, so flags and folders read before the error are dropped and only the
// message is left.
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
    // Empty text, letters and numbers too large for a uint clear ok, while 0 and 65 fail the range
    // test. On failure jobs is left as it was.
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
    // Starts at 1 because argv[0] is the program. Options that take a separate value advance i
    // themselves, so the loop does not read that value as an argument of its own.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // A lone "-" is taken as a folder. After "--" so is everything else, which lets "-- -old"
        // name a folder called "-old".
        if (optionsEnded || !arg.startsWith('-') || arg == "-") {
            result.folders.append(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            result.action = Action::Help;
        } else if (arg == "--version") {
            // Help wins in either order: --help sets the action whatever it was, and --version
            // leaves it alone once help was asked for.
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
            // "--jobs 8" takes the next argument, "--jobs=8" what follows its first seven
            // characters. If the value is missing, the text is empty and parseJobs refuses it.
            const QByteArray value = arg == "--jobs" ? (i + 1 < argc ? QByteArray(argv[++i]) : QByteArray())
                                                     : arg.mid(7);
            if (!parseJobs(value, result.jobs))
                return usageError(QStringLiteral("--jobs wants a number from 1 to 64"));
        } else if (arg == "--one-file-system") {
            result.oneFileSystem = true;
        } else if (arg == "--exclude" || arg.startsWith("--exclude=")) {
            // Tested before argv[++i] reads the next argument. That argument is taken even if it
            // looks like an option: "--exclude --json" excludes the pattern "--json" and does not
            // turn on JSON.
            if (arg == "--exclude" && i + 1 >= argc)
                return usageError(QStringLiteral("--exclude wants a PATTERN"));
            const QByteArray pattern = arg == "--exclude" ? QByteArray(argv[++i]) : arg.mid(10);
            // Catches "--exclude=" with nothing behind it as well as an empty separate argument.
            if (pattern.isEmpty())
                return usageError(QStringLiteral("--exclude wants a PATTERN"));
            // Repeated patterns add up, whereas a repeated --jobs keeps the last number.
            result.excludePatterns.append(pattern);
        } else if (arg == "--trash") {
            result.trash = true;
        } else if (arg == "--delete") {
            result.deleteNoTrash = true;
        } else if (arg == "--yes") {
            result.yes = true;
        } else if (arg.startsWith("--")) {
            // Long options have to be sorted out before the short ones, or "--foo" would be read
            // as a group of letters beginning with "-".
            return usageError(QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(arg)));
        } else {
            // Short options may be grouped: -0H.
            for (qsizetype k = 1; k < arg.size(); ++k) {
                // Index 0 is the dash, so "-0H" handles '0' and then 'H', just as "-0 -H" would.
                switch (arg[k]) {
                case '0': result.nullTerminated = true; break;
                case 'H': result.ignoreHiddenFolders = true; break;
                case 'x': result.oneFileSystem = true; break;
                case 'h': result.action = Action::Help; break;
                // Takes the rest of the group as its value, so it has to be the last letter:
                // "-Hj8" gives 8 threads, but "-j8H" is an error because "8H" is not a number.
                // With nothing left in the group, the next argument is used.
                case 'j': {
                    // -j N or -jN
                    const QByteArray value = k + 1 < arg.size() ? arg.mid(k + 1)
                                                                : (i + 1 < argc ? QByteArray(argv[++i]) : QByteArray());
                    if (!parseJobs(value, result.jobs))
                        return usageError(QStringLiteral("-j wants a number from 1 to 64"));
                    // Ends the loop over the letters, which were used up as the value; the break
                    // below leaves only the switch.
                    k = arg.size();
                    break;
                }
                default:
                    return usageError(QStringLiteral("unknown option '-%1'").arg(QLatin1Char(arg[k])));
                }
            }
        }
    }
    // Lets "--help" and "--version" work without a folder and with options that do not fit
    // together. An unknown option or a bad value has already returned an error during the walk,
    // even next to "--help".
    if (result.action != Action::Search)
        return result;
    if (result.json && result.nullTerminated)
        return usageError(QStringLiteral("--json and --null cannot be combined (JSON lines end in a newline)"));
    // Past this test deleteNoTrash implies trash, so the test for --yes needs to look at
    // deleteNoTrash alone. "--yes --delete" without --trash is therefore refused with the message
    // about --delete.
    if (result.deleteNoTrash && !result.trash)
        return usageError(QStringLiteral("--delete works only with --trash: it deletes what cannot go to the Trash"));
    if (result.yes && !result.deleteNoTrash)
        return usageError(QStringLiteral("--yes works only with --trash --delete: it answers their question"));
    // Tested last, so a conflict between options is named before a missing folder.
    if (result.folders.isEmpty())
        return usageError(QStringLiteral("no FOLDER given"));
    // A jobs value of 0 here means that no count was given. The folders are still the raw
    // arguments: relative paths, duplicates and names that do not exist are passed on.
    return result;
}

// One long string that has to be kept in step with the code by hand: the options and the range of
// --jobs with parse, the result names with CliCleanup::outcomeName. Adjacent literals are joined
// without a separator, so each line brings its own newline. The doubled backslash in the
// folder-icon name prints a backslash and an "r", not a carriage return.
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
           "  -x, --one-file-system         don't enter folders on other file systems; they\n"
           "                                count as content\n"
           "      --exclude PATTERN         leave out folders that match the glob PATTERN:\n"
           "                                their name, or with a \"/\" in it their path\n"
           "                                (absolute, or from the FOLDER); they are not\n"
           "                                searched or reported and count as content.\n"
           "                                May be given more than once\n"
           "  -j, --jobs N                  search on N threads: the walk, and N-1 that list\n"
           "                                folders ahead of it (default: one per processor,\n"
           "                                2 to 4, started once they pay, and up to twelve\n"
           "                                per processor, 4 to 24, while listings wait on\n"
           "                                the disk); -j1 walks on one thread, kinder to\n"
           "                                slow network file systems. The answer is the\n"
           "                                same either way. --trash acts on N folders side\n"
           "                                by side, and reports them in the order found\n"
           "      --trash                   after the search, move each top-most empty folder\n"
           "                                (with the empty folders inside it) to the Trash\n"
           "                                and print it; a FOLDER itself is never moved\n"
           "      --delete                  with --trash: delete the folders on a volume\n"
           "                                without a Trash, each only if it is still empty;\n"
           "                                asks once on a terminal\n"
           "      --yes                     with --delete: delete without asking\n"
           "  -h, --help                    show this help and exit\n"
           "      --version                 show the version and exit\n"
           "\n"
           "With --trash, --json reports each folder moved or left:\n"
           "  {\"path\": P, \"names\": [N, ...], \"result\": R, \"error\": TEXT}, where R is\n"
           "  \"trashed\", \"deleted\", \"no-trash\" (left: its volume has no Trash),\n"
           "  \"kept\" (left: no longer empty, or protected) or \"failed\"; \"error\" only\n"
           "  when not removed. A protected folder adds \"protected\": REASON.\n"
           "\n"
           "Protected folders are found and listed, but never moved or deleted: mount\n"
           "points (mounted, or named in /etc/fstab), lost+found at the top of a file\n"
           "system, the home and the desktop's user folders (Desktop, Documents,\n"
           "Downloads, Music, Pictures, Public, Templates, Videos), and each FOLDER.\n"
           "Folders on the kernel's own file systems (proc, sysfs, cgroup, ...) are\n"
           "never searched.\n"
           "\n"
           "A relative FOLDER is taken from the current folder; links in it are\n"
           "resolved. Each folder is reported once, however the FOLDERs repeat or nest.\n"
           "\n"
           "Exit status: 0 when every folder could be searched (and, with --trash,\n"
           "every empty folder was moved or deleted); 1 when some FOLDER is missing\n"
           "or not a folder (it is named on stderr and the others are searched), or\n"
           "some folder could not be listed or, with --trash, was left in place (each\n"
           "is named on stderr); 2 for a usage error, or for --delete without a\n"
           "terminal to ask on and without --yes.\n";
}
