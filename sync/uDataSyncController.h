#pragma once
// The wire protocol of the synchronisation service: the two requests the
// service sends to the platform's synchronisation service and the objects
// they carry. Everything that travels is SQL text as Base64 of its UTF-8
// bytes, one statement per element:
//
//   POST <Sync_Server>/diagnosisSync/pullSqlData
//        {"institutionId", "selectSql", "startTime", "tableName"}
//        -> {"code": "0", "message", "data": {"replaceSqlList": [...] or null}}
//   POST <Sync_Server>/diagnosisSync/pushSqlData
//        {"institutionId", "sqlList": [...]} -> {"code": "0", "message"}
//
// The bodies and replies are never logged (they carry the clinic's data,
// password digests among it); the exchange lines show the address, the
// number of statements and the sizes.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// One pull: the select the cloud runs on its copy and the window it is for.
class TpullDataReq {
public:
    QString institutionId() const { return FInstitutionId; }
    void setInstitutionId(const QString& v) { FInstitutionId = v; }
    // The start of the window; an invalid date-time or 1899-12-30 00:00:00
    // means none (sent as empty text).
    QDateTime startTime() const { return FStartTime; }
    void setStartTime(const QDateTime& v) { FStartTime = v; }
    QString tableName() const { return FTableName; }
    void setTableName(const QString& v) { FTableName = v; }
    QString selectSql() const { return FselectSql; }
    void setselectSql(const QString& v) { FselectSql = v; }

    // "yyyy-MM-dd hh:mm:ss" (the time left out at midnight), empty for none.
    QString StartTimeText() const;
    // The request body: the four members in the order above, every
    // character outside ASCII written as a \u escape.
    QString ToJsonString() const;

private:
    QString FInstitutionId;
    QDateTime FStartTime;
    QString FTableName;
    QString FselectSql;
};

// One push: the statements (each already Base64 of its UTF-8 text, on one
// line) for the cloud to run.
class TsyncDmlReq {
public:
    QString institutionId() const { return FInstitutionId; }
    void setInstitutionId(const QString& v) { FInstitutionId = v; }
    const QStringList& sqlList() const { return FSqlList; }
    QStringList& sqlList() { return FSqlList; }
    void setSqlList(const QStringList& v) { FSqlList = v; }

    QString ToJsonString() const;

private:
    QString FInstitutionId;
    QStringList FSqlList;
};

// The statements a pull brought (decoded): replaceSqlList; deleteSqlList
// stays empty.
class TSqlDataRsp {
public:
    const QStringList& deleteSqlList() const { return FDeleteSqlList; }
    QStringList& deleteSqlList() { return FDeleteSqlList; }
    const QStringList& replaceSqlList() const { return FReplaceSqlList; }
    QStringList& replaceSqlList() { return FReplaceSqlList; }

    // {"deleteSqlList": [...], "replaceSqlList": [...]}.
    QString ToJsonString() const;
    // None when the text is not such an object (a member that is missing or
    // null gives an empty list; an element that is not text fails it).
    static std::unique_ptr<TSqlDataRsp> FromJsonString(const QString& json);

private:
    QStringList FDeleteSqlList;
    QStringList FReplaceSqlList;
};

// The two requests of the service (the engine decides what to select and
// what to send).
class TDataSyncController {
public:
    // syncServer: the base address of the synchronisation service; empty
    // means RunConfig.Sync_Server at the time of each request.
    explicit TDataSyncController(const QString& syncServer = QString());

    // The statements the cloud answered, decoded (an element that decodes
    // to "null" stays in the list; the engine skips it); none when no reply
    // came, its code is not "0", it has no data or the data is malformed.
    std::unique_ptr<TSqlDataRsp> PullSqlData(const TpullDataReq& ApullDataReq);
    // True when the cloud answered code "0". Otherwise False with the
    // cloud's message in ErrMsg, the error text for a malformed reply, and
    // an empty ErrMsg when no reply came.
    bool PushSqlData(const TsyncDmlReq& AsyncDmlReq, QString& ErrMsg);

private:
    QString server() const;
    QString m_server;
};

// "yyyy-MM-dd hh:mm:ss" of a date-time as statements and requests write it;
// the zero date (invalid, or 1899-12-30 00:00:00) for none.
QString SyncDateTimeText(const QDateTime& t);
// True for the service's "no date": invalid, or 1899-12-30 00:00:00.
bool IsZeroDateTime(const QDateTime& t);
