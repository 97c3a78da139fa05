// Opens a database file the way the program does and says what happened:
// exit code 0 opened, 2 busy, 3 not a database, 4 other failure. With
// "hold" it keeps the file open until its standard input closes.
#include "core/database/database.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 64;
    tl::db::Database db;
    const auto result = db.open(args[1]);
    switch (result) {
    case tl::db::Database::OpenResult::Opened:
        break;
    case tl::db::Database::OpenResult::Busy:
        return 2;
    case tl::db::Database::OpenResult::NotDatabase:
        return 3;
    case tl::db::Database::OpenResult::Failed:
        return 4;
    }
    if (args.size() > 2 && args[2] == QLatin1String("hold")) {
        std::puts("opened");
        std::fflush(stdout);
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) { }
    }
    db.close();
    return 0;
}
