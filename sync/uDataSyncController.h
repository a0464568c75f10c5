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

#include <QHash>
#include <QMap>

#include <functional>
#include <memory>

#include "utb_data_sync_configDao.h"
#include "utb_data_sync_configEntity.h"

class IDataVisit;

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

// The engine of the service and its two requests.
//
// The journal (tb_data_sync) is delivered by acknowledgement: ds_status 1
// (as the writers leave it) means the row is not yet with the cloud; a page
// of the 30 oldest such rows of the institution, by (ds_datetime, ds_id), is
// selected afresh for every push and set to 2 in one transaction once the
// cloud answered "0". A row whose transaction committed after a run began is
// sent by the next run whatever its ds_datetime; a page the cloud refuses
// holds back the rows after it. A page the cloud applied but whose answer was
// lost goes again: journal statements replay to the same rows.
class TDataSyncController {
public:
    // syncServer: the base address of the synchronisation service; empty
    // means RunConfig.Sync_Server at the time of each request. db: the
    // database access the engine reads and writes (not owned); none means
    // DataVisit() at the time of each call.
    explicit TDataSyncController(const QString& syncServer = QString(), IDataVisit* db = nullptr);

    QString Institution_Id() const { return FInstitution_Id; }
    void SetInstitution_Id(const QString& v) { FInstitution_Id = v; }
    // How far before the window's start the pull of the other servers'
    // journal reaches back, to find rows they pushed late (seconds).
    int PullMarginSecs = 3600;

    // Mode "1": this server's journal statements (every db_server_id of the
    // local journal: workstations share it), page by page, up to ANowTime.
    // AStartTime is not a bound: an undelivered row goes whatever its time.
    bool PushData(const QDateTime& ANowTime, const QDateTime& AStartTime);
    // Mode "3": the local journal rows themselves, as REPLACE statements
    // into tb_data_sync (ds_sql Base64-encoded once more), same pages.
    bool PushLocalDataSyncRecord64(const QDateTime& ANowTime, const QDateTime& AStartTime);
    // Mode "3": the journal rows the institution's other servers pushed,
    // from PullMarginSecs before AStartTime − 120 s up to ANowTime − 120 s.
    // A row whose ds_id is here already is skipped; a new one is stored as
    // delivered (2) and its statement run, all in one transaction.
    bool PullNotLocalHostData64(const QDateTime& ANowTime, const QDateTime& AStartTime);
    // Pages pushed by the last PushData / PushLocalDataSyncRecord64.
    int PagesPushed() const { return m_pagesPushed; }

    // Asked by a run at each page boundary: False ends the run there (a pull
    // in progress rolls back; acknowledged pages stay delivered and the next
    // run goes on from the first undelivered one). With mayHold no
    // transaction is open and no page is half done: the gate may hold the
    // run there (a pause) before it answers. None: runs go to their end.
    std::function<bool(bool mayHold)> PageGate;

    // ---- runs --------------------------------------------------------------
    // One run. Mode "1", cfg_last_sync_time, the cloud's end time and
    // progress 100 are written only when every pull and push of the run
    // succeeded (a mode other than "1", "2", "3" exchanges nothing and
    // succeeds); a failed run keeps them, logs at ERROR, stays below 100 and
    // returns False, and the next cycle tries again. The run's time is the
    // database server's.
    bool MainSync();
    // Reads the control row and the table lists; False without row or
    // institution.
    bool init();
    bool GetCfgId(QString& cfgId);
    bool GetInstitutionId(QString& institutionId);
    // The end time the cloud holds for this database server; 0 (invalid)
    // when none. ok false when the request failed or the time is unreadable.
    QDateTime GetStartTime(bool* ok = nullptr);
    void SetSyncProgress(int n);
    // Missing pictures of operators, doctors and the institution; a picture
    // that fails is logged and skipped. Always True.
    bool DownLoadImage();
    bool DownloadImageFile(const QString& url, const QString& fileName);
    bool UpdateEndTime(const QDateTime& ANowTime);

    // ---- table exchange (mode "2") -------------------------------------------
    // The initial pull of every exchanged table in one transaction (progress
    // 5 + k × step inside it, never above 94).
    bool PullData(const QDateTime& ANowTime, const QDateTime& AStartTime);
    // The initial push of every exchanged table; on success the journal rows
    // visible when it began are marked delivered.
    bool PushDataLocalAll(const QDateTime& ANowTime, const QDateTime& AStartTime);
    // One Base64 REPLACE statement per row of ASelectSql (full column list,
    // values written by the journal's literal writer). The table's columns
    // are read once per run.
    QStringList GetInsertSql(const QString& ATableName, const QString& ASelectSql);

    int TableCount = 0;
    const QMap<QString, bool>& Dic_DbList() const { return FDic_DbList; }
    const QStringList& Sync_All() const { return FSync_All; }
    QString CfgId() const { return FCfgId; }
    const Ttb_data_sync_configEntity& SyncConfigEntity() const { return m_entity; }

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
    // The PageGate's answer (True without one).
    bool GoOn(bool mayHold);
    IDataVisit* db() const;
    // Pushes the undelivered journal up to ANowTime, each row made an
    // element by element().
    bool PushJournal(const QDateTime& ANowTime, bool asRows);
    QString m_server;
    IDataVisit* m_db = nullptr;
    QString FInstitution_Id;
    int m_pagesPushed = 0;
    QMap<QString, bool> FDic_DbList;
    QStringList FSync_All;
    QString FCfgId;
    Ttb_data_sync_configEntity m_entity;
    QHash<QString, QStringList> m_columns; // of the current run
    bool MarkDelivered(const QStringList& ids);
};

// The select of one page of the journal push: the 30 oldest undelivered rows
// of an institution (first parameter) up to the run's start (second, text
// "yyyy-MM-dd hh:mm:ss.zzz"), by (ds_datetime, ds_id).
const QString& JournalPageSelectSql();
// The element of a push for one journal text: the text itself when it is
// Base64 already (the journal's form; CR LF removed), else its Base64.
QString JournalPushElement(const QString& dsSql);
// The rows of a multi-row "... VALUES ('a','b',...),(...)" statement: each
// value unescaped from its MariaDB literal (quoted text, NULL as a null
// QString, numbers as written, X'..' as its bytes in UTF-8). False when the
// text behind VALUES is not such a list.
bool ParseValuesTuples(const QString& statement, QList<QStringList>* rows, QStringList* columns = nullptr);

// "yyyy-MM-dd hh:mm:ss" of a date-time as statements and requests write it;
// the zero date (invalid, or 1899-12-30 00:00:00) for none.
QString SyncDateTimeText(const QDateTime& t);
// True for the service's "no date": invalid, or 1899-12-30 00:00:00.
bool IsZeroDateTime(const QDateTime& t);
