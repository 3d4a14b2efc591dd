/*
 * Turns the arguments (without the program name) into a CommandLine. Each known option fills its
 * field, Qt's -platform and -style options are skipped together with their values, and every other
 * argument is joined into rest. The positions of the program's own options and their values go
 * into ownArguments, which forQt uses to pass Qt only the other arguments. A missing or bad value
 * leaves a message in error, and parsing still goes on to the end.
 */
#include "app/CommandLine.h"

namespace orrinel {

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine cl;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the value either from after '=' in the same argument or from the next argument,
        // which it consumes by advancing i; both positions are marked as the program's own. With
        // neither, only error is set and out keeps its old value.
        auto value = [&](QString& out) {
            cl.ownArguments << i;
            const qsizetype eq = a.indexOf(u'=');
            if (eq > 0) {
                out = a.mid(eq + 1);
            } else if (i + 1 < arguments.size()) {
                out = arguments[++i];
                cl.ownArguments << i;
            } else {
                cl.error = QStringLiteral("%1 needs a value").arg(a);
            }
        };
        // The name is the part before any '=', so "--home=dir" and "--home dir" both match;
        // --version and --help below are compared whole and must be written exactly.
        const QString name = a.section(u'=', 0, 0);
        if (name == QStringLiteral("--home")) {
            value(cl.home);
        } else if (name == QStringLiteral("--plugin")) {
            value(cl.plugin);
        } else if (name == QStringLiteral("--debug-log")) {
            value(cl.debugLogFile);
        } else if (name == QStringLiteral("--screenshot")) {
            value(cl.screenshot);
        } else if (name == QStringLiteral("--quit-after")) {
            QString seconds;
            value(seconds);
            bool ok = false;
            cl.quitAfter = seconds.toDouble(&ok);
            if (!ok || cl.quitAfter < 0) {
                cl.error = QStringLiteral("--quit-after needs a number of seconds");
                cl.quitAfter = -1.0;
            }
        } else if (name == QStringLiteral("--demo")) {
            QString seconds;
            value(seconds);
            bool ok = false;
            cl.demoSeconds = seconds.toDouble(&ok);
            if (!ok || cl.demoSeconds < 0) {
                cl.error = QStringLiteral("--demo needs a number of seconds");
                cl.demoSeconds = -1.0;
            }
        } else if (a == QStringLiteral("--version")) {
            cl.showVersion = true;
            cl.ownArguments << i;
        } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            cl.showHelp = true;
            cl.ownArguments << i;
        } else if (a.startsWith(QStringLiteral("-platform")) || a == QStringLiteral("-style")) {
            // Neither the option nor its value is recorded in ownArguments, so forQt keeps both
            // for Qt.
            ++i; // Qt's own options with a value
        } else {
            rest << a;
        }
    }
    cl.rest = rest.join(u' ');
    return cl;
}

// Example: for "--plugin p.so -style x LOG", parse marks positions 0 and 1, so Qt receives "-style
// x LOG".
QStringList CommandLine::forQt(const QStringList& arguments) {
    const CommandLine cl = parse(arguments);
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (!cl.ownArguments.contains(i)) out << arguments[i];
    return out;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: orrinel [LOG] [options]\n"
        "  LOG                   open the debug log window at start-up\n"
        "  --home DIR            settings folder (default $ORRINEL_HOME, else $XDG_CONFIG_HOME/orrinel)\n"
        "  --plugin FILE         camera and mount plug-in library to use instead of interface.so\n"
        "  --debug-log FILE      write the debug log to FILE ('-' for standard error)\n"
        "  --quit-after SECONDS  end by itself after SECONDS (scripted runs)\n"
        "  --demo SECONDS        calibrate on the star, guide for SECONDS, print the figures and end\n"
        "  --screenshot FILE     with --quit-after: save a picture of the main window before ending;\n"
        "                        with --demo also FILE-calibration.png and FILE-guide.png of those windows\n"
        "  --version             print the version and end\n");
}

} // namespace orrinel
