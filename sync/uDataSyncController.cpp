#include "uDataSyncController.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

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
    return !t.isValid() || (t.date() == kZeroDate && t.time() == QTime(0, 0));
}

QString SyncDateTimeText(const QDateTime& t)
{
    if (IsZeroDateTime(t))
        return QStringLiteral("1899-12-30 00:00:00");
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---- TpullDataReq -------------------------------------------------------------

QString TpullDataReq::StartTimeText() const
{
    if (IsZeroDateTime(FStartTime))
        return QString();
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
    return AsciiJson(o);
}

// ---- TsyncDmlReq --------------------------------------------------------------

QString TsyncDmlReq::ToJsonString() const
{
    QJsonObject o;
    o[QStringLiteral("institutionId")] = FInstitutionId;
    o[QStringLiteral("sqlList")] = QJsonArray::fromStringList(FSqlList);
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

std::unique_ptr<TSqlDataRsp> TSqlDataRsp::FromJsonString(const QString& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (!doc.isObject())
        return nullptr;
    auto rsp = std::make_unique<TSqlDataRsp>();
    const auto read = [&](const char* name, QStringList& into) {
        const QJsonValue v = doc.object().value(QLatin1String(name));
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

TDataSyncController::TDataSyncController(const QString& syncServer) : m_server(syncServer) {}

QString TDataSyncController::server() const
{
    return m_server.isEmpty() ? RunConfig.Sync_Server.shared() : m_server;
}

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
    const QJsonDocument data = QJsonDocument::fromJson(dataText.toUtf8());
    if (!data.isObject() || !data.object().contains(QLatin1String("replaceSqlList")))
        return fail(QStringLiteral("data中没有replaceSqlList"));
    auto rsp = std::make_unique<TSqlDataRsp>();
    const QJsonValue list = data.object().value(QLatin1String("replaceSqlList"));
    if (!list.isNull()) {
        if (!list.isArray())
            return fail(QStringLiteral("replaceSqlList不是数组"));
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
