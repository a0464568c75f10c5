// Helpers shared by the benchmarks that run against the scratch server.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>

namespace bench {

// The server's command counters of the given names (fixed names from the
// benchmark, nothing else runs on the scratch server).
inline std::map<QString, double> ServerCounters(const QStringList& names, const QString& connection)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('%1')").arg(names.join(QStringLiteral("', '"))));
    std::map<QString, double> out;
    while (q.next())
        out[q.value(0).toString()] = q.value(1).toDouble();
    return out;
}

// Drops the benchmark's schema through its admin connection and removes that connection.
inline void DropSchema(const QString& schema, const QString& connection)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(schema));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace bench
