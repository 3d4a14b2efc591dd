#pragma once
// The program's command line.
//
//   orrinel [LOG] [--home DIR] [--plugin FILE] [--debug-log FILE|-] [--quit-after SECONDS [--screenshot
//   FILE]] [--demo SECONDS [--screenshot FILE]] [--version]
//
// LOG (any letter case) opens the debug log window at start-up; it is the whole remaining
// command line after the options, compared upper-cased with "LOG".

#include <QString>
#include <QStringList>
#include <optional>

namespace orrinel {

struct CommandLine {
    QString home;             // --home DIR: the settings folder
    QString plugin;           // --plugin FILE: the plug-in library to load
    QString debugLogFile;     // --debug-log FILE ("-" = standard error)
    double quitAfter = -1.0;  // --quit-after SECONDS: end by itself (scripted runs)
    QString screenshot;       // --screenshot FILE: picture of the main window when --quit-after ends it
    double demoSeconds = -1.0; // --demo SECONDS: calibrate, then guide SECONDS, print the figures, end
    bool showVersion = false; // --version
    bool showHelp = false;    // --help
    QString rest;             // everything else, joined by blanks (the classic command line)
    QString error;            // not empty when the command line could not be understood

    bool logRequested() const { return rest.toUpper() == QStringLiteral("LOG"); }

    static CommandLine parse(const QStringList& arguments); // arguments without the program name
    // The arguments without the program's own options, for Qt: Qt reads "--plugin" as its own
    // "-plugin" (a plug-in to load) and would warn on every run.
    static QStringList forQt(const QStringList& arguments);
    static QString usage();

    // Positions in the arguments that belong to the program's own options and their values.
    QList<qsizetype> ownArguments;
};

} // namespace orrinel
