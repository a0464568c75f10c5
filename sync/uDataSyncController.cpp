/*
 * Exchanges the journal tb_data_sync with the synchronisation server as JSON. A push reads rows of
 * status 1 page by page, sends them and sets them to 2 once the server has answered code "0". A
 * pull asks for journal rows, runs the statement each one carries and stores the row, all within
 * one transaction. Statements travel as Base64, and ds_id tells which rows have been delivered
 * already. GoOn is asked before each pushed page and before the pull opens its transaction, so a
 * pause takes hold where none is open.
 */
#include "uDataSyncController.h"

#include "commfun.h"
#include "uILogger.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uSyncStatements.h"
#include "uDbConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Day zero of the TDateTime count; together with midnight it means that no time is set.
const QDate kZeroDate(1899, 12, 30);

// Every UTF-16 unit outside ASCII as a \u escape (JSON text holds such
// characters only inside its strings).
QString AsciiJson(const QJsonObject& o)
{
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString SizeText(qsizetype bytes)
{
    return QStringLiteral("%1 字节").arg(bytes);
}

} // namespace

bool IsZeroDateTime(const QDateTime& t)
{
    // An invalid value counts as zero too. One second past midnight on the zero date is already a
    // real time.
    return !t.isValid() || (t.date() == kZeroDate && t.time() == QTime(0, 0));
}

QString SyncDateTimeText(const QDateTime& t)
{
    // Needed for invalid values, whose toString would give an empty text.
    if (IsZeroDateTime(t))
        return QStringLiteral("1899-12-30 00:00:00");
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---- TpullDataReq -------------------------------------------------------------

QString TpullDataReq::StartTimeText() const
{
    if (IsZeroDateTime(FStartTime))
        return QString();
    // Midnight is sent as the date alone, while one second later the clock part is included.
    if (FStartTime.time() == QTime(0, 0))
        return FStartTime.toString(QStringLiteral("yyyy-MM-dd"));
    return FStartTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString TpullDataReq::ToJsonString() const
{
    QJsonObject o;
    o[QStringLiteral("institutionId")] = FInstitutionId;
    o[QStringLiteral("selectSql")] = FselectSql;
    o[QStringLiteral("startTime")] = StartTimeText();
    o[QStringLiteral("tableName")] = FTableName;
    // The statement in selectSql may hold any text, so the whole body is reduced to ASCII.
    return AsciiJson(o);
}

// ---- TsyncDmlReq --------------------------------------------------------------

QString TsyncDmlReq::ToJsonString() const
{
    QJsonObject o;
    o[QStringLiteral("institutionId")] = FInstitutionId;
    o[QStringLiteral("sqlList")] = QJsonArray::fromStringList(FSqlList);
    // Text outside ASCII stays UTF-8 here, unlike in TpullDataReq. The statements PushJournal puts
    // in are Base64 and so ASCII already.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// ---- TSqlDataRsp --------------------------------------------------------------

QString TSqlDataRsp::ToJsonString() const
{
    QJsonObject o;
    o[QStringLiteral("deleteSqlList")] = QJsonArray::fromStringList(FDeleteSqlList);
    o[QStringLiteral("replaceSqlList")] = QJsonArray::fromStringList(FReplaceSqlList);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Null means the text was not usable: no JSON object, a list that is no array, or an element that
// is no string. One bad element rejects the whole response.
std::unique_ptr<TSqlDataRsp> TSqlDataRsp::FromJsonString(const QString& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (!doc.isObject())
        return nullptr;
    auto rsp = std::make_unique<TSqlDataRsp>();
    const auto read = [&](const char* name, QStringList& into) {
        const QJsonValue v = doc.object().value(QLatin1String(name));
        // A list that is missing or null counts as empty, not as an error.
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isArray())
            return false;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString())
                return false;
            into << e.toString();
        }
        return true;
    };
    if (!read("deleteSqlList", rsp->FDeleteSqlList) || !read("replaceSqlList", rsp->FReplaceSqlList))
        return nullptr;
    return rsp;
}

// ---- TDataSyncController ------------------------------------------------------

TDataSyncController::TDataSyncController(const QString& syncServer, IDataVisit* db) : m_server(syncServer), m_db(db)
{
}

IDataVisit* TDataSyncController::db() const
{
    // A database given to the constructor wins. The shared one is looked up on each call, so it
    // need not exist yet when the engine is created.
    return m_db ? m_db : DataVisit();
}

QString TDataSyncController::server() const
{
    // Read for each request: without a fixed address, a change in RunConfig applies from the next
    // call on.
    return m_server.isEmpty() ? RunConfig.Sync_Server.shared() : m_server;
}

bool TDataSyncController::GoOn(bool mayHold)
{
    // Without a gate the engine runs unhindered. Pass mayHold as true only where no transaction is
    // open, because the gate may then block for as long as a pause lasts.
    if (!PageGate || PageGate(mayHold))
        return true;
    Logger()->Debug(QStringLiteral("数据同步已停止"));
    return false;
}

// Null means failure, already logged with its reason. A response with an empty list is a success
// with nothing to run, so callers must tell the two apart.
std::unique_ptr<TSqlDataRsp> TDataSyncController::PullSqlData(const TpullDataReq& ApullDataReq)
{
    const QString apiUrl = server() + QStringLiteral("/diagnosisSync/pullSqlData");
    const QString body = ApullDataReq.ToJsonString();
    const QString reply = PostJson(apiUrl, QString(), body, QString(), 2);
    const auto fail = [&](const QString& why) -> std::unique_ptr<TSqlDataRsp> {
        Logger()->ErrorFmt("TDataSyncController.PullSqlData 地址=%s, 表=%s, 失败：%s",
                           {apiUrl, ApullDataReq.tableName(), why});
        return nullptr;
    };
    if (reply.isEmpty())
        return fail(QStringLiteral("没有应答"));
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return fail(QStringLiteral("应答不是JSON对象（%1）").arg(SizeText(reply.toUtf8().size())));
    const QString code = GetJsonValue(doc.object(), QStringLiteral("code"));
    if (code != QLatin1String("0"))
        return fail(QStringLiteral("code=%1").arg(code));
    const QString dataText = GetJsonValue(doc.object(), QStringLiteral("data"));
    if (dataText.isEmpty())
        return fail(QStringLiteral("没有data"));
    // data is fetched as text and parsed a second time as a JSON document of its own.
    const QJsonDocument data = QJsonDocument::fromJson(dataText.toUtf8());
    if (!data.isObject() || !data.object().contains(QLatin1String("replaceSqlList")))
        return fail(QStringLiteral("data中没有replaceSqlList"));
    auto rsp = std::make_unique<TSqlDataRsp>();
    const QJsonValue list = data.object().value(QLatin1String("replaceSqlList"));
    // A null list is a valid answer without statements, whereas a missing key was refused above.
    if (!list.isNull()) {
        if (!list.isArray())
            return fail(QStringLiteral("replaceSqlList不是数组"));
        // An element that is no string is serialised inside an array of one, and the brackets are
        // then cut off: 5 becomes [5] and then 5.
        for (const QJsonValue& e : list.toArray()) {
            // The element's JSON text; quotes and line breaks are not part
            // of the Base64 alphabet and drop out when it is decoded.
            QString text = e.isString() ? e.toString()
                                        : QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact))
                                              .mid(1)
                                              .chopped(1);
            text.remove(QLatin1String("\r\n"));
            rsp->replaceSqlList() << Base64DecodeStr(text);
        }
    }
    Logger()->DebugFmt("PullSqlData 地址=%s, 表=%s, 语句数=%d, 发送=%s, 返回=%s",
                       {apiUrl, ApullDataReq.tableName(), int(rsp->replaceSqlList().size()),
                        SizeText(body.toUtf8().size()), SizeText(reply.toUtf8().size())});
    return rsp;
}

bool TDataSyncController::PushSqlData(const TsyncDmlReq& AsyncDmlReq, QString& ErrMsg)
{
    // Stays empty on success and when no answer came. The other failures put in the parser's
    // error, a fixed text or the server's own message.
    ErrMsg.clear();
    const QString apiUrl = server() + QStringLiteral("/diagnosisSync/pushSqlData");
    const QString body = AsyncDmlReq.ToJsonString();
    const QString reply = PostJson(apiUrl, QString(), body, QString(), 2);
    if (reply.isEmpty()) {
        Logger()->ErrorFmt("TDataSyncController.PushSqlData 地址=%s, 语句数=%d, 失败：没有应答",
                           {apiUrl, int(AsyncDmlReq.sqlList().size())});
        return false;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &err);
    if (!doc.isObject()) {
        // A null document means the text did not parse, so err has the reason. Valid JSON of
        // another kind, such as [], leaves no parser error and gets the fixed text.
        ErrMsg = doc.isNull() ? err.errorString() : QStringLiteral("应答不是JSON对象");
        Logger()->ErrorFmt("TDataSyncController.PushSqlData 地址=%s, 语句数=%d, 失败：%s",
                           {apiUrl, int(AsyncDmlReq.sqlList().size()), ErrMsg});
        return false;
    }
    if (GetJsonValue(doc.object(), QStringLiteral("code")) == QLatin1String("0")) {
        Logger()->DebugFmt("PushSqlData 地址=%s, 语句数=%d, 发送=%s, 返回=%s",
                           {apiUrl, int(AsyncDmlReq.sqlList().size()), SizeText(body.toUtf8().size()),
                            SizeText(reply.toUtf8().size())});
        return true;
    }
    ErrMsg = GetJsonValue(doc.object(), QStringLiteral("message"));
    Logger()->ErrorFmt("TDataSyncController.PushSqlData 地址=%s, 语句数=%d, 失败：%s",
                       {apiUrl, int(AsyncDmlReq.sqlList().size()), ErrMsg});
    return false;
}

// ---- journal exchange ---------------------------------------------------------

namespace {

const int kPageRows = 30;

// The order is relied on by position: 0 is ds_id, 1 is ds_sql and 4 is ds_status in the code
// below. It has to match the select list of kPageSql and the column list of the REPLACE in
// PushJournal.
const QStringList kJournalColumns = {
    QStringLiteral("ds_id"),        QStringLiteral("ds_sql"),         QStringLiteral("ds_datetime"),
    QStringLiteral("ds_institution_id"), QStringLiteral("ds_status"), QStringLiteral("ds_db_ver"),
    QStringLiteral("ds_app_ver"),   QStringLiteral("ds_tablename"),   QStringLiteral("db_server_id"),
    QStringLiteral("institution_id")};

// The page: the oldest rows of the institution not yet with the cloud, up to
// the run's start. Selected afresh after every acknowledged page, so a row
// that became visible meanwhile takes its place by time, never an offset.
// Through the delivery index: by institution and time alone the optimizer
// steps over every delivered row, reading each to look at its status, and a
// push of n rows cost n²/60 row reads.
const QString kPageSql = QStringLiteral(
    "SELECT ds_id, ds_sql, DATE_FORMAT(ds_datetime, '%Y-%m-%d %H:%i:%s.%f'), ds_institution_id, ds_status, "
    "ds_db_ver, ds_app_ver, ds_tablename, db_server_id, institution_id FROM tb_data_sync "
    "FORCE INDEX (idx_data_sync_delivery) WHERE ds_institution_id=? AND ds_status=1 AND ds_datetime<=? ORDER BY ds_datetime, ds_id LIMIT 30");

bool IsBase64Text(const QString& t)
{
    // Padded Base64 comes in groups of four characters, so any other length is ruled out cheaply.
    if (t.isEmpty() || t.size() % 4 != 0)
        return false;
    for (const QChar c : t) {
        const ushort u = c.unicode();
        // An ordinary SQL statement fails here at its first space or parenthesis. The test also
        // keeps characters outside Latin-1 away from toLatin1 below.
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
              u == '='))
            return false;
    }
    // The alphabet test lets '=' stand anywhere; the strict decoder also checks the padding, so
    // =AAA is refused here.
    return QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
           QByteArray::Base64DecodingStatus::Ok;
}

// The MariaDB escapes of a quoted literal.
QChar Unescaped(QChar c)
{
    switch (c.unicode()) {
    case '0': return QChar(0);
    case 'b': return QChar(8);
    case 'n': return QChar('\n');
    case 'r': return QChar('\r');
    case 't': return QChar('\t');
    case 'Z': return QChar(0x1a);
    // Any other escaped character stands for itself, such as the quote in \' or the second
    // backslash in \\.
    default: return c;
    }
}

} // namespace

const QString& JournalPageSelectSql() { return kPageSql; }

QString JournalPushElement(const QString& dsSql)
{
    QString t = dsSql;
    t.remove(QLatin1String("\r\n"));
    // A statement that is Base64 already goes out as it is, without its line breaks, so it is not
    // encoded twice. Anything else is encoded from the untouched original.
    return IsBase64Text(t) ? t : Base64EncodeStr(dsSql);
}

// Scans the tuples after VALUES one character at a time, because commas, parentheses and quotes
// may stand inside literals. On false, rows may hold the tuples read so far and must not be used.
bool ParseValuesTuples(const QString& statement, QList<QStringList>* rows, QStringList* columns)
{
    rows->clear();
    const qsizetype at = statement.indexOf(QLatin1String("VALUES"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    if (columns) {
        columns->clear();
        const qsizetype open = statement.indexOf(QLatin1Char('('));
        const qsizetype close = open >= 0 ? statement.indexOf(QLatin1Char(')'), open) : -1;
        // The list counts only when it closes before VALUES: "INTO t (`a`, b) VALUES" gives a and
        // b. Without a list the first parenthesis opens a tuple, and columns stays empty.
        if (open >= 0 && close > open && close < at)
            for (QString c : statement.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
                *columns << c.remove(QLatin1Char('`')).trimmed();
    }
    const QString s = statement;
    // Continues right behind the six letters of VALUES.
    qsizetype i = at + 6;
    const qsizetype n = s.size();
    const auto skipSpace = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= n || s.at(i) != QLatin1Char('('))
            return false;
        ++i;
        QStringList row;
        for (;;) {
            skipSpace();
            if (i >= n)
                return false;
            QString v;
            if (s.at(i) == QLatin1Char('\'')) {
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = s.at(i);
                    // A backslash takes the next character with it, so the quote in \' does not
                    // end the literal.
                    if (c == QLatin1Char('\\') && i + 1 < n) {
                        const QChar e = s.at(i + 1);
                        // MariaDB keeps the backslash of \% and \_ in a string, so both characters
                        // are taken over.
                        if (e == QLatin1Char('%') || e == QLatin1Char('_'))
                            v += c;
                        v += Unescaped(e);
                        i += 2;
                    } else if (c == QLatin1Char('\'')) {
                        // A doubled quote is one quote of the text: 'it''s' reads as it's.
                        if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                            v += c;
                            i += 2;
                        } else {
                            ++i;
                            closed = true;
                            break;
                        }
                    } else {
                        v += c;
                        ++i;
                    }
                }
                // The text ended inside the literal, so the statement is cut off and no partial
                // value is returned.
                if (!closed)
                    return false;
            } else if (s.mid(i, 2).compare(QLatin1String("X'"), Qt::CaseInsensitive) == 0) {
                const qsizetype end = s.indexOf(QLatin1Char('\''), i + 2);
                if (end < 0)
                    return false;
                // Hexadecimal literals hold UTF-8 bytes: X'4142' reads as AB.
                v = QString::fromUtf8(QByteArray::fromHex(s.mid(i + 2, end - i - 2).toLatin1()));
                i = end + 1;
            } else {
                const qsizetype start = i;
                // Takes bare values such as numbers and NULL, up to a comma, a closing parenthesis
                // or a space.
                while (i < n && s.at(i) != QLatin1Char(',') && s.at(i) != QLatin1Char(')') && !s.at(i).isSpace())
                    ++i;
                v = s.mid(start, i - start);
                // NULL turns into a null string. A value with no characters at all, as in (1,,2),
                // makes the statement invalid.
                if (v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                    v = QString();
                else if (v.isEmpty())
                    return false;
            }
            row << v;
            skipSpace();
            if (i < n && s.at(i) == QLatin1Char(',')) {
                ++i;
                continue;
            }
            if (i < n && s.at(i) == QLatin1Char(')')) {
                ++i;
                break;
            }
            return false;
        }
        *rows << row;
        skipSpace();
        // A comma after a tuple has to be followed by another one, so "(1)," at the end of the
        // text is refused.
        if (i < n && s.at(i) == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (i < n && s.at(i) == QLatin1Char(';'))
            ++i;
        skipSpace();
        // One semicolon and blanks may follow the last tuple. Anything more, such as a second
        // statement, makes the result false.
        return i >= n;
    }
}

bool TDataSyncController::PushData(const QDateTime& ANowTime, const QDateTime&)
{
    Logger()->Debug(QStringLiteral("向服务端推送本地更新数据 开始"));
    // Sends the statement of each row by itself. The second time is not used: ds_status, not a
    // start time, records how far the push has come.
    return PushJournal(ANowTime, false);
}

bool TDataSyncController::PushLocalDataSyncRecord64(const QDateTime& ANowTime, const QDateTime&)
{
    Logger()->Debug(QStringLiteral("向服务端推送本地更新数据 开始"));
    // Sends each row whole, as a REPLACE into the server's journal, instead of its statement
    // alone.
    return PushJournal(ANowTime, true);
}

bool TDataSyncController::PushJournal(const QDateTime& ANowTime, bool asRows)
{
    // Starts again with each run and counts the pages the server has acknowledged, including one
    // that could not be marked afterwards.
    m_pagesPushed = 0;
    // The run's start to the millisecond: ds_datetime has microseconds.
    const QString until = ANowTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Each round takes the oldest rows still at status 1. With 65 rows the pages hold 30, 30 and
    // 5, and the empty fourth one ends the push with true.
    for (;;) {
        if (!GoOn(true))
            return false;
        auto q = db()->OpenQuery(kPageSql, 0, {FInstitution_Id, until});
        if (!q) {
            Logger()->Error(QStringLiteral("TDataSyncController.PushData 读取同步日志失败"));
            return false;
        }
        TsyncDmlReq req;
        req.setInstitutionId(FInstitution_Id);
        // ids and marks grow together, one placeholder for each id of the IN list further down.
        TSqlParams ids;
        QStringList marks;
        while (q->next()) {
            const QString dsSql = q->value(1).toString();
            ids << q->value(0).toString();
            marks << QStringLiteral("?");
            if (!asRows) {
                req.sqlList() << JournalPushElement(dsSql);
                continue;
            }
            TSqlParams values;
            // Column 1, ds_sql, is encoded inside the row, and the rendered statement is encoded
            // once more below, so the statement of a whole row is wrapped twice.
            for (int c = 0; c < kJournalColumns.size(); ++c)
                values << (c == 1 ? QVariant(StrToBase64(dsSql)) : QVariant(q->value(c).toString()));
            QString row;
            RenderSql(QStringLiteral("REPLACE INTO `tb_data_sync`( `ds_id`, `ds_sql`,  `ds_datetime`, `ds_institution_id`, "
                                     "`ds_status`,  `ds_db_ver`,  `ds_app_ver`,  `ds_tablename`,  `db_server_id`, "
                                     "`institution_id`) VALUES ( ?,?,?,?,?,?,?,?,?,?);"),
                      values, {}, &row);
            req.sqlList() << Base64EncodeStr(row);
        }
        // Closes the result before the network call and the UPDATE, so neither runs with the query
        // still open.
        q.reset();
        if (ids.isEmpty())
            return true;
        QString msg;
        // Rows are marked only after the server has accepted them. If the process ends in between,
        // they are sent again rather than lost.
        if (!PushSqlData(req, msg)) {
            // The page holds back the rows after it; the next run starts here.
            Logger()->ErrorFmt(QStringLiteral("推送同步日志失败，首行ds_id=%s，页=%d，服务端消息：%s"),
                               {ids.first().toString(), m_pagesPushed, msg});
            Logger()->Debug(msg);
            return false;
        }
        // By primary key only: a scan (the optimizer's choice on a small
        // journal) would wait for the journal rows of every transaction the
        // clinic holds open and lock the gaps its writers insert into.
        const int marked = db()->ExecuteSQL(QStringLiteral("UPDATE tb_data_sync FORCE INDEX (PRIMARY) SET ds_status=2 "
                                                           "WHERE ds_status=1 AND ds_id IN (%1)")
                                                .arg(marks.join(QLatin1Char(','))),
                                            true, false, ids);
        ++m_pagesPushed;
        // Going on here would select the same page again and again, since its rows still have
        // status 1.
        if (marked <= 0) {
            // Sent but not marked: the rows go again with the next run.
            Logger()->ErrorFmt(QStringLiteral("同步日志已推送但未能标记为已送达，首行ds_id=%s"), {ids.first().toString()});
            return false;
        }
    }
}

bool TDataSyncController::PullNotLocalHostData64(const QDateTime& ANowTime, const QDateTime& AStartTime)
{
    Logger()->Debug(QStringLiteral("PullNotLocalHostData64 从服务端拉取数据 开始"));
    // Reaches back 120 seconds plus PullMarginSecs before the given start. The zero time is passed
    // on unchanged, so the request carries an empty startTime.
    const QDateTime start = IsZeroDateTime(AStartTime) ? AStartTime : AStartTime.addSecs(-120 - PullMarginSecs);
    // Leaves out the last two minutes. If one run's time T is the next run's start, the first
    // window ends at T - 120 s and the next begins PullMarginSecs before that; rows found in both
    // are recognised by ds_id.
    const QDateTime end = ANowTime.addSecs(-120);
    // The last place where a pause can hold this pull; from here to the commit the gate is not
    // asked again.
    if (!GoOn(true))
        return false;
    TDbTransaction tx(db()->GetFnConnection());
    // Common way out for every error from here on: it rolls back first, then logs the reason, and
    // returns false for the caller to pass on.
    const auto fail = [&](const QString& why) {
        tx.Rollback();
        Logger()->Debug(QStringLiteral("事务回滚，拉取数据时发生错误，错误原因：") + why);
        return false;
    };
    if (!tx.Active())
        return fail(tx.ErrorText());
    TpullDataReq req;
    req.setInstitutionId(FInstitution_Id);
    req.setStartTime(start);
    req.setTableName(QStringLiteral("tb_data_sync"));
    req.setselectSql(PullOtherServersJournalSql(FInstitution_Id, start, end, RunConfig.DBServerId));
    const auto rsp = PullSqlData(req);
    if (!rsp)
        return fail(QStringLiteral("拉取同步日志失败"));
    QStringList marks;
    for (int c = 0; c < kJournalColumns.size(); ++c)
        marks << QStringLiteral("?");
    const QString insertJournal = QStringLiteral("INSERT INTO tb_data_sync (%1) VALUES (%2)")
                                      .arg(kJournalColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (const QString& statement : rsp->replaceSqlList()) {
        if (statement == QLatin1String("null"))
            continue;
        QList<QStringList> rows;
        QStringList columns;
        if (!ParseValuesTuples(statement, &rows, &columns))
            return fail(QStringLiteral("同步日志的格式不对"));
        // A statement without a usable column list is taken to have its values in the journal's
        // own order.
        if (columns.size() < 2)
            columns = kJournalColumns;
        for (const QStringList& row : rows) {
            TSqlParams values;
            // Puts the values into journal order by name, so a statement that lists ds_sql before
            // ds_id still has its id at position 0. A column it does not name becomes an empty
            // string.
            for (const QString& name : kJournalColumns) {
                const int k = int(columns.indexOf(name));
                values << (k >= 0 && k < row.size() ? row.at(k) : QString());
            }
            const QString id = values.at(0).toString();
            // Without an id a repeated delivery could not be recognised, so the whole pull is
            // given up.
            if (id.isEmpty())
                return fail(QStringLiteral("同步日志没有ds_id"));
            const int here = db()->ShowRecordCount(QStringLiteral("SELECT ds_id FROM tb_data_sync WHERE ds_id=?"), 0, {id});
            if (here < 0)
                return fail(QStringLiteral("读取同步日志失败"));
            if (here > 0)
                continue; // delivered here already: its statement ran
            QString b64 = values.at(1).toString();
            // Line breaks can also arrive as the written characters \r and \n. These must go
            // before decoding, because r and n belong to the Base64 alphabet and would be read as
            // data.
            b64.remove(QLatin1String("\r\n")).remove(QLatin1String("\\r")).remove(QLatin1String("\\n"));
            const QString sql = Base64DecodeStr(b64);
            Logger()->Debug(QStringLiteral("Decode BASE64 String=%1 字节").arg(sql.toUtf8().size()));
            // Only a negative result is a failure; a statement that changes no row counts as run,
            // and its journal row is stored.
            if (db()->ExecuteSQL(sql, true, false) < 0)
                continue; // logged; not stored, so a later pull tries it again
            // Stores the cleaned Base64 text, not the decoded statement.
            values[1] = b64;
            // Status 2 marks the row as delivered. The push selects status 1 only, so a pulled row
            // is not sent back to the server.
            values[4] = 2;
            if (db()->ExecuteSQL(insertJournal, false, false, values) < 0)
                return fail(QStringLiteral("写入同步日志失败"));
        }
    }
    // Statements and their journal rows become permanent together. After a failed commit the pull
    // reports false and can be repeated.
    if (!tx.Commit())
        return fail(tx.ErrorText());
    Logger()->Debug(QStringLiteral("PullNotLocalHostData64 提交事务"));
    Logger()->Debug(QStringLiteral("PullNotLocalHostData64 从服务端拉取数据 结束"));
    return true;
}
