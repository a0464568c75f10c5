/*
 * Keeps a MariaDB database for the simulator: open() connects, creates or reuses the database and
 * loads the script, runPage() writes a group of statements as one transaction, and select() reads
 * with a single SELECT. They share the connection m_db, so open() must have succeeded first, and
 * each call reads its results to the end because the client library refuses a new statement before
 * that. The destructor drops a database with a generated name and keeps one that was named in the
 * settings.
 */
#include "SimStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "uSqlText.h"

#include <mysql.h>

namespace {

QString serverError(st_mysql* db)
{
    // The number comes first, as in "1062: Duplicate entry ...". runPage() and select() cut at the
    // first colon to pass on the number alone.
    return QStringLiteral("%1: %2").arg(mysql_errno(db)).arg(QString::fromUtf8(mysql_error(db)));
}

// The text with literals, quoted names and comments blanked out, for the
// checks of isSingleSelect.
QString codeOnly(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            const QChar q = c;
            ++i;
            while (i < n) {
                // A backslash hides the next character in '...' and "...", but not in a name in
                // backticks. Without this, 'it\'s; x' would seem to end early.
                if (q != u'`' && sql.at(i) == u'\\') {
                    i += 2;
                    continue;
                }
                if (sql.at(i) == q) {
                    // A doubled quote stands for the quote character itself, and the literal goes
                    // on.
                    if (i + 1 < n && sql.at(i + 1) == q) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            out += QLatin1String(" x ");
            continue;
        }
        // "--" starts a comment only when white space follows, so 5--3 stays code.
        if (c == u'#' || (c == u'-' && i + 2 < n && sql.at(i + 1) == u'-' && sql.at(i + 2).isSpace())) {
            while (i < n && sql.at(i) != u'\n')
                ++i;
            out += u' ';
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // end + 1 is the closing slash, which the loop's ++i passes.
            i = end < 0 ? n : end + 1;
            out += u' ';
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

SimStore::~SimStore()
{
    if (!m_db)
        return;
    // m_name is set only after the database was created, so an open() that failed earlier leaves
    // nothing to drop.
    if (!m_name.isEmpty() && !m_keep)
        exec(QByteArray("DROP DATABASE IF EXISTS `") + m_name.toUtf8() + "`", nullptr);
    mysql_close(m_db);
}

bool SimStore::exec(const QByteArray& sql, QString* error, bool)
{
    if (mysql_real_query(m_db, sql.constData(), sql.size()) != 0) {
        if (error)
            *error = serverError(m_db);
        return false;
    }
    // Every result of a text of several statements is read; the first
    // statement that fails ends it.
    for (;;) {
        // No result has two meanings: with a field count of 0 the statement returns no rows,
        // otherwise reading its rows failed.
        if (MYSQL_RES* r = mysql_store_result(m_db))
            mysql_free_result(r);
        else if (mysql_field_count(m_db) != 0) {
            if (error)
                *error = serverError(m_db);
            return false;
        }
        // 0 means another result follows, -1 that there is none and a positive value that the next
        // statement failed.
        const int next = mysql_next_result(m_db);
        if (next == -1)
            return true;
        if (next > 0) {
            if (error)
                *error = serverError(m_db);
            return false;
        }
    }
}

bool SimStore::open(const SimStoreSettings& s, QString* error)
{
    QFile f(s.scriptFile);
    // error must not be null in this method, unlike in exec(). The script is read first, so a
    // wrong path fails before any connection is made.
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + s.scriptFile;
        return false;
    }
    const QString script = QString::fromUtf8(f.readAll());
    m_db = mysql_init(nullptr);
    mysql_options(m_db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The first flag allows several statements in one text. With the second, an UPDATE reports the
    // rows it matched, not just those it changed.
    if (!mysql_real_connect(m_db, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), nullptr, uint(s.port), nullptr,
                            CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS)) {
        *error = serverError(m_db);
        mysql_close(m_db);
        // Keeps the destructor from closing the handle a second time.
        m_db = nullptr;
        return false;
    }
    // Strict mode rejects values that do not fit instead of cutting them. Backslash escapes stay
    // on in this mode, which codeOnly() counts on.
    if (!exec("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'", error))
        return false;
    bool loaded = false;
    QString name;
    if (!s.database.isEmpty()) {
        // The name is placed between backticks in SQL text below, so one that contains a backtick
        // or a quote is turned down here.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
        if (!plain.match(s.database).hasMatch()) {
            *error = QStringLiteral("not a plain database name: ") + s.database;
            return false;
        }
        name = s.database;
        m_keep = true;
        // A kept store that holds the record table was loaded before.
        const QByteArray check = "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + name.toUtf8()
                                 + "' AND TABLE_NAME='tb_data_sync_record'";
        // If the check itself fails, loaded stays false and the script is run.
        if (mysql_real_query(m_db, check.constData(), check.size()) == 0) {
            if (MYSQL_RES* r = mysql_store_result(m_db)) {
                loaded = mysql_num_rows(r) > 0;
                mysql_free_result(r);
            }
        }
        if (!exec(QByteArray("CREATE DATABASE IF NOT EXISTS `") + name.toUtf8() + "` CHARACTER SET utf8mb4", error))
            return false;
    } else {
        // Process number and random part keep simulators on one server apart. CREATE without IF
        // NOT EXISTS makes a clash fail, so a database of another instance is not used and later
        // dropped.
        name = QStringLiteral("simstore_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!exec(QByteArray("CREATE DATABASE `") + name.toUtf8() + "` CHARACTER SET utf8mb4", error))
            return false;
    }
    m_name = name;
    if (!exec(QByteArray("USE `") + name.toUtf8() + "`", error))
        return false;
    if (loaded)
        return true;
    // Splits only at a semicolon that ends a line, so one in the middle of a line, as in 'a;b',
    // does not cut its statement.
    const QStringList parts = script.split(QRegularExpression(QStringLiteral(";\\s*(\\r?\\n|$)")));
    for (const QString& part : parts) {
        // A part with nothing but comments is left out, since the server reports an empty query as
        // an error.
        if (codeOnly(part).trimmed().isEmpty())
            continue;
        if (!exec(part.toUtf8(), error)) {
            *error += QStringLiteral(" in: ") + part.trimmed().left(200);
            return false;
        }
    }
    // A later open() of a kept database looks for this table to skip the script, so it is made
    // after the script's last part. IF NOT EXISTS covers a script that already contains it.
    return exec("CREATE TABLE IF NOT EXISTS tb_data_sync_record ("
                "  db_server_id   varchar(64) NOT NULL,"
                "  last_sync_time datetime    NULL,"
                "  PRIMARY KEY (db_server_id)"
                ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci",
                error);
}

// The statements take effect together or not at all. failedIndex names the one that failed and
// stays -1 when starting or committing failed. A statement that commits by itself, such as CREATE
// TABLE, would end the transaction early, and a rollback could not undo what came before it.
bool SimStore::runPage(const QStringList& statements, int* failedIndex, QString* error)
{
    *failedIndex = -1;
    if (!exec("START TRANSACTION", error))
        return false;
    for (int i = 0; i < statements.size(); ++i) {
        QString why;
        if (!exec(statements.at(i).toUtf8(), &why)) {
            *failedIndex = i;
            // Only the number: the server's text quotes the statement.
            *error = why.section(QLatin1Char(':'), 0, 0);
            exec("ROLLBACK", nullptr);
            return false;
        }
    }
    if (!exec("COMMIT", error)) {
        exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

bool SimStore::isSingleSelect(const QString& sql)
{
    QString code = codeOnly(sql).trimmed();
    // One closing semicolon is allowed; any other left in the code means a second statement.
    if (code.endsWith(u';'))
        code.chop(1);
    static const QRegularExpression select(QStringLiteral("^\\(*\\s*SELECT\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression into(QStringLiteral("\\bINTO\\b"), QRegularExpression::CaseInsensitiveOption);
    // "SELECT 1; DROP TABLE t" fails on the semicolon and SELECT ... INTO on INTO, as that form
    // writes its result elsewhere. The same characters inside a literal do not count, since
    // codeOnly() has blanked them.
    return select.match(code).hasMatch() && !code.contains(u';') && !into.match(code).hasMatch();
}

bool SimStore::select(const QString& sql, SimRows* out, QString* error)
{
    if (!isSingleSelect(sql)) {
        *error = QStringLiteral("只接受一条SELECT语句");
        return false;
    }
    // The server itself then refuses writes to ordinary tables, for example by a stored function
    // that the SELECT calls.
    if (!exec("START TRANSACTION READ ONLY", error))
        return false;
    const QByteArray text = sql.toUtf8();
    bool ok = mysql_real_query(m_db, text.constData(), text.size()) == 0;
    MYSQL_RES* res = ok ? mysql_store_result(m_db) : nullptr;
    // Read before the next calls on the connection, which would overwrite the error.
    if (!ok || !res) {
        *error = serverError(m_db).section(QLatin1Char(':'), 0, 0);
        while (mysql_next_result(m_db) == 0) {}
        exec("ROLLBACK", nullptr);
        return false;
    }
    const unsigned nf = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    out->columns.clear();
    out->rows.clear();
    for (unsigned i = 0; i < nf; ++i) {
        SimColumn c;
        c.name = QString::fromUtf8(fields[i].name);
        // The server can flag numbers and dates as binary too, so the type test admits only blob
        // and string columns.
        c.binary = fields[i].charsetnr == 63 && (fields[i].flags & BINARY_FLAG)
                   && (fields[i].type == MYSQL_TYPE_BLOB || fields[i].type == MYSQL_TYPE_TINY_BLOB
                       || fields[i].type == MYSQL_TYPE_MEDIUM_BLOB || fields[i].type == MYSQL_TYPE_LONG_BLOB
                       || fields[i].type == MYSQL_TYPE_STRING || fields[i].type == MYSQL_TYPE_VAR_STRING);
        out->columns << c;
    }
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        QList<QVariant> values;
        // The length is needed because a value may contain zero bytes. A null pointer is SQL NULL
        // and becomes an invalid variant, which literal() writes as NULL.
        for (unsigned i = 0; i < nf; ++i)
            values << (row[i] ? QVariant(QByteArray(row[i], qsizetype(lengths[i]))) : QVariant());
        out->rows << values;
    }
    mysql_free_result(res);
    while (mysql_next_result(m_db) == 0) {}
    // Nothing was written; this only ends the read-only transaction.
    exec("COMMIT", nullptr);
    return true;
}

QString SimStore::literal(const QVariant& value, bool binary)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    const QByteArray bytes = value.toByteArray();
    // The bytes 01 FF become X'01ff'. Raw bytes need this form, because the text branch decodes
    // UTF-8 and would replace sequences that are not valid.
    if (binary)
        return bytes.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + u'\'';
    return u'\'' + SqlEscapeText(QString::fromUtf8(bytes)) + u'\'';
}
