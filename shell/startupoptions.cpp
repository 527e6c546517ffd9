/*
 * Registers the program's options on a parser the caller supplies, and returns a hand-written
 * usage text. The two functions share no data: the text is not generated from the option table, so
 * a change to a name or a set of values in one has to be carried over to the other by hand.
 * Nothing is parsed or acted on here.
 */
#include "foundation/buildsettings.h"
#include "shell/startup.h"

#include <QCommandLineParser>

// Names are case-sensitive, so -b and -B, or -v and -V, are separate options. An entry with a
// value name takes a value, and the string after that name is its default: without -L,
// value("loglevel") gives "1", with "-L 3" it gives "3", in both cases as text. Entries without a
// value name are plain switches, to be asked with isSet().
void addStartupOptions(QCommandLineParser& parser)
{
    // -h and -v are the program's own: they print more than Qt's would.
    const QList<QCommandLineOption> options = {
        {{QStringLiteral("b"), QStringLiteral("git-branch")}, QStringLiteral("Show git branch.")},
        {{QStringLiteral("c"), QStringLiteral("git-commit")}, QStringLiteral("Show git commit.")},
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show help message.")},
        {{QStringLiteral("r"), QStringLiteral("runmode")}, QStringLiteral("Set run mode (cd/normal)."),
         QStringLiteral("runmode"), QStringLiteral("normal")},
        {{QStringLiteral("u"), QStringLiteral("api-url")}, QStringLiteral("Show api url.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show version.")},
        {{QStringLiteral("B"), QStringLiteral("bes-user")}, QStringLiteral("RUN as a BES user.")},
        {{QStringLiteral("D"), QStringLiteral("startcdpath")}, QStringLiteral("Start Cd Path."),
         QStringLiteral("startCdPath"), QString()},
        {{QStringLiteral("E"), QStringLiteral("showerrors")}, QStringLiteral("Skip error form 4 debug")},
        {{QStringLiteral("I"), QStringLiteral("inspector")}, QStringLiteral("setup inspector windows."),
         QStringLiteral("inspector"), QStringLiteral("none")},
        {{QStringLiteral("K"), QStringLiteral("kitaboo-test")}, QStringLiteral("Start with kitaboo test")},
        {{QStringLiteral("L"), QStringLiteral("loglevel")}, QStringLiteral("Set loglevel."), QStringLiteral("lolLevel"),
         QStringLiteral("1")},
        {{QStringLiteral("M"), QStringLiteral("KitabooPath")}, QStringLiteral("Kitaboo Local Path."),
         QStringLiteral("kitabooLocalDir"), QString()},
        {{QStringLiteral("N"), QStringLiteral("reset-user")}, QStringLiteral("Reset app for user"),
         QStringLiteral("username"), QString()},
        {{QStringLiteral("O"), QStringLiteral("isOffline")}, QStringLiteral("Starting PagoraX in offlineMode")},
        {{QStringLiteral("R"), QStringLiteral("cdpath")}, QStringLiteral("CD path."), QStringLiteral("cdpath"),
         QString()},
        {{QStringLiteral("U"), QStringLiteral("set-api-url")}, QStringLiteral("Set api url."),
         QStringLiteral("apiUrl"), QString::fromUtf8(PGR_API_URL)},
        {{QStringLiteral("V"), QStringLiteral("verbose")}, QStringLiteral("Print logs on standard output.")},
    };
    // A name can be registered only once per parser, so Qt's addHelpOption() and
    // addVersionOption(), which claim the same names, cannot be combined with this table.
    parser.addOptions(options);
}

// Covers nine of the 18 options; the others, such as -r, -L and -N, are accepted by the parser all
// the same.
QString startupUsageText()
{
    return QStringLiteral(
        "Usage: pgr [OPTIONS]\n"
        "\n"
        " -b, --git-branch  display git branch\n"
        " -c, --git-commit  display git commit\n"
        " -h, --help        display help message\n"
        " -u, --api-url     display api url\n"
        " -v, --version     display version\n"
        " -B, --bes-user    run as BES user\n"
        " -I, --inspector   activate web inspector on "
        "(none|maps|toc|resources|browser|chapters|thumbnails|media-navigator)\n"
        " -U, --set-api-url set api url\n"
        " -V, --verbose     logs on stardard output\n"
        "\n");
}
