// Opens a database file the way the program does and says what happened:
// exit code 0 opened, 2 busy, 3 not a database, 4 other failure. With
// "hold" it keeps the file open until its standard input closes. With
// "commit N" it first commits N rows to a table Rows, one transaction each,
// says "committed" and holds the file the same way (a test kills it there).
#include "core/database/database.h"
#include "core/database/dberror.h"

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
    if (args.size() > 3 && args[2] == QLatin1String("commit")) {
        try {
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Rows (n INTEGER PRIMARY KEY, text TEXT)"));
            const int count = args[3].toInt();
            for (int n = 1; n <= count; ++n) {
                tl::db::Transaction t(db);
                db.exec(QStringLiteral("INSERT INTO Rows (n, text) VALUES (:n, :text)"),
                        {{QStringLiteral("n"), n}, {QStringLiteral("text"), QStringLiteral("row %1").arg(n)}});
                t.commit();
            }
        } catch (const tl::db::DbError &) {
            return 5;
        }
        std::puts("committed");
        std::fflush(stdout);
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) { }
    } else if (args.size() > 2 && args[2] == QLatin1String("hold")) {
        std::puts("opened");
        std::fflush(stdout);
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) { }
    }
    db.close();
    return 0;
}
