// /diagnosisSync/...: the cloud's synchronisation service over the store
// (SimStore), one database per simulator instance.
//
// pushSqlData {"institutionId", "sqlList": [Base64 of a statement, ...]}:
//   every element is decoded and the page runs in one transaction, all or
//   nothing. A REPLACE INTO tb_data_sync (a clinic's journal rows, their
//   ds_sql Base64-encoded once more) stores the rows with ds_sql decoded once
//   (the journal's own form) and runs each row's statement too.
// pullSqlData {"institutionId", "selectSql", "startTime", "tableName"}:
//   selectSql runs in a read-only transaction (one SELECT, nothing else); the
//   answer recreates the rows: one REPLACE with the full column list per row,
//   for tb_data_sync one statement of every row with ds_sql as stored.
// A refusal answers code "1" with a message that names the statement by
// number, never by its text.
#include "SimCore.h"
#include "SimStore.h"

#include "commfun.h"

#include <QRegularExpression>

namespace {

QString Encoded(const QString& statement)
{
    return QString::fromLatin1(statement.toUtf8().toBase64());
}

bool OnlyBase64(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
              || u == '=' || u == '\r' || u == '\n'))
            return false;
    }
    return true;
}

// The value tuples behind VALUES of an INSERT/REPLACE: each value as text
// (quoted literals unescaped), an unquoted NULL as a null QString. False
// when the text is not of that form.
bool ValueTuples(const QString& sql, QList<QStringList>* tuples)
{
    static const QRegularExpression values(QStringLiteral("\\)\\s*VALUES\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = values.match(sql);
    if (!m.hasMatch())
        return false;
    qsizetype i = m.capturedEnd();
    const qsizetype n = sql.size();
    auto skipSpace = [&] { while (i < n && sql.at(i).isSpace()) ++i; };
    for (;;) {
        skipSpace();
        if (i >= n || sql.at(i) != u'(')
            return false;
        ++i;
        QStringList tuple;
        for (;;) {
            skipSpace();
            if (i < n && sql.at(i) == u'\'') {
                QString v;
                ++i;
                for (; i < n; ++i) {
                    const QChar c = sql.at(i);
                    if (c == u'\\' && i + 1 < n) {
                        const QChar e = sql.at(++i);
                        switch (e.unicode()) {
                        case u'n': v += u'\n'; break;
                        case u'r': v += u'\r'; break;
                        case u'0': v += QChar(0); break;
                        case u'Z': v += QChar(0x1a); break;
                        case u't': v += u'\t'; break;
                        default: v += e;
                        }
                    } else if (c == u'\'') {
                        if (i + 1 < n && sql.at(i + 1) == u'\'') {
                            v += u'\'';
                            ++i;
                        } else {
                            break;
                        }
                    } else {
                        v += c;
                    }
                }
                if (i >= n)
                    return false;
                ++i;
                tuple << v;
            } else {
                const qsizetype start = i;
                while (i < n && sql.at(i) != u',' && sql.at(i) != u')')
                    ++i;
                const QString bare = sql.mid(start, i - start).trimmed();
                tuple << (bare.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : bare);
            }
            skipSpace();
            if (i < n && sql.at(i) == u',') {
                ++i;
                continue;
            }
            if (i < n && sql.at(i) == u')') {
                ++i;
                break;
            }
            return false;
        }
        tuples->append(tuple);
        skipSpace();
        if (i < n && sql.at(i) == u',') {
            ++i;
            continue;
        }
        skipSpace();
        if (i < n && sql.at(i) == u';')
            ++i;
        skipSpace();
        return i >= n;
    }
}

QString QuotedName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return u'`' + n + u'`';
}

SimReply Refused(const QString& message)
{
    return SimReply::envelope(QStringLiteral("1"), message);
}

} // namespace

SIM_ROUTE("POST", "/diagnosisSync/pushSqlData")
{
    SimStore* store = ctx.core.store();
    if (!store || !store->isOpen())
        return Refused(QStringLiteral("同步服务没有数据库"));
    const QJsonValue list = ctx.req.json().value("sqlList");
    if (!list.isArray())
        return Refused(QStringLiteral("sqlList不是数组"));
    static const QRegularExpression journal(QStringLiteral("^\\s*REPLACE\\s+INTO\\s+`?tb_data_sync`?\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList texts;
    QList<int> elementOf;
    const QJsonArray elements = list.toArray();
    for (int k = 0; k < elements.size(); ++k) {
        const QString statement = Base64ToStr(elements.at(k).toString());
        if (statement.trimmed().isEmpty())
            return Refused(QStringLiteral("第%1条语句为空").arg(k + 1));
        texts << statement;
        elementOf << k;
        if (!journal.match(statement).hasMatch())
            continue;
        // Journal rows: ds_sql as the journal keeps it, and the row's statement.
        QList<QStringList> tuples;
        if (!ValueTuples(statement, &tuples))
            return Refused(QStringLiteral("第%1条语句不是同步日志的格式").arg(k + 1));
        for (const QStringList& t : tuples) {
            if (t.size() < 2 || t.at(0).isNull() || t.at(1).isNull())
                return Refused(QStringLiteral("第%1条语句不是同步日志的格式").arg(k + 1));
            const QString once = Base64ToStr(t.at(1));
            QString kept = t.at(1);
            QString rowStatement = once;
            if (OnlyBase64(once)) {
                kept = once;
                rowStatement = Base64ToStr(once);
            }
            kept.remove(QLatin1String("\r\n"));
            texts << QStringLiteral("UPDATE tb_data_sync SET ds_sql=%1 WHERE ds_id=%2")
                         .arg(SimStore::literal(kept.toUtf8(), false), SimStore::literal(t.at(0).toUtf8(), false));
            elementOf << k;
            if (rowStatement.trimmed().isEmpty())
                return Refused(QStringLiteral("第%1条语句的同步日志为空").arg(k + 1));
            texts << rowStatement;
            elementOf << k;
        }
    }
    int failed = -1;
    QString error;
    if (!store->runPage(texts, &failed, &error)) {
        if (failed < 0)
            return Refused(QStringLiteral("事务失败，错误号%1").arg(error));
        return Refused(QStringLiteral("第%1条语句执行失败，错误号%2").arg(elementOf.value(failed) + 1).arg(error));
    }
    return SimReply::ok();
}

SIM_ROUTE("POST", "/diagnosisSync/pullSqlData")
{
    SimStore* store = ctx.core.store();
    if (!store || !store->isOpen())
        return Refused(QStringLiteral("同步服务没有数据库"));
    const QJsonObject body = ctx.req.json();
    const QString table = body.value("tableName").toString().trimmed();
    if (table.isEmpty())
        return Refused(QStringLiteral("没有tableName"));
    SimRows rows;
    QString error;
    if (!store->select(body.value("selectSql").toString(), &rows, &error))
        return Refused(QStringLiteral("查询失败：%1").arg(error));
    QStringList names;
    for (const SimColumn& c : rows.columns)
        names << QuotedName(c.name);
    const QString head = QStringLiteral("REPLACE INTO %1 (%2) VALUES ").arg(QuotedName(table), names.join(u','));
    const auto tuple = [&](const QList<QVariant>& row) {
        QStringList values;
        for (int i = 0; i < row.size(); ++i)
            values << SimStore::literal(row.at(i), rows.columns.at(i).binary);
        return u'(' + values.join(u',') + u')';
    };
    QJsonArray out;
    if (table.compare(QLatin1String("tb_data_sync"), Qt::CaseInsensitive) == 0) {
        // Every journal row in one statement, ds_sql as stored (the
        // journal's Base64 of its statement).
        if (!rows.rows.isEmpty()) {
            QStringList tuples;
            for (const auto& row : rows.rows)
                tuples << tuple(row);
            out.append(Encoded(head + tuples.join(u',') + u';'));
        }
    } else {
        for (const auto& row : rows.rows)
            out.append(Encoded(head + tuple(row) + u';'));
    }
    return SimReply::ok(QJsonObject{{"replaceSqlList", out}});
}
