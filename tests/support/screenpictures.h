#pragma once
// The shared set-up of the programs that draw windows to pictures under Xvfb:
// an application folder with the shipped language files and the chosen
// language, pictures of widgets, and a trace of the keyboard focus for runs
// driven by keys alone.

#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "tl/inifile.h"
#include "tl/platform/fakesystemlanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <iostream>
#include <string>

namespace tl::testing {

// Lets queued layout and paint events run, so the picture shows the window
// as the user would see it.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Saves a picture of the widget; a failure is said on stderr and the program
// goes on with the next picture.
inline void savePicture(QWidget *w, const QString &file)
{
    settle();
    if (!w->grab().save(file))
        std::cerr << "cannot save " << file.toStdString() << "\n";
}

// Points `g` at `appDir`, copies the shipped language files there, chooses
// `language` in the parameter file and loads the texts as the program does at
// start. The copies keep the shipped files untouched.
inline void setUpLanguage(core::AppGlobals &g, const QString &appDir, const QString &shippedLanDir, int language)
{
    g.paths = AppPaths::forAppDir(appDir);
    QDir().mkpath(g.paths.lanDir);
    for (const QString &f : core::LanguageFiles)
        if (!f.isEmpty())
            QFile::copy(shippedLanDir + QLatin1Char('/') + f, g.paths.lan(QLatin1Char('/') + f));
    IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), language);
    platform::FakeSystemLanguage systemLanguage;
    core::InitLanguage(g, systemLanguage);
}

// Prints the name of each widget that takes the keyboard focus, so a run by
// keys can be followed.
inline void traceFocus(QApplication &app, std::ostream &out, const char *label)
{
    QObject::connect(&app, &QApplication::focusChanged, [&out, label](QWidget *, QWidget *now) {
        out << label << (now ? now->objectName().toStdString() : std::string("-")) << std::endl;
    });
}

} // namespace tl::testing
