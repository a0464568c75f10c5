#pragma once
// Where the programs' builds of the shared foundation differ: one settings
// object per process, read by the request layer, the database access, the
// picture download and the Base64 helpers. Halvora runs with the defaults;
// the sync service installs SyncServiceVariant() at its start, before any
// thread or DataVisit exists. The code stays one; only these settings vary.
#include <QString>

struct TFoundationVariant {
    // ---- Platform requests (GetJson, PostJson, ReLogin)
    // Attempts of a request before it gives up with an empty reply.
    int requestAttempts = 2;
    // After the last failed attempt (and a failed re-login request): run mode
    // 2 and message 2026 to the main window, with its log line.
    bool offlineSwitch = true;
    // The "commputerName:" header.
    bool computerNameHeader = true;
    // The exchange lines carry the bodies (secrets masked). Off: they carry
    // the address and the sizes only; a body is never logged at any level.
    bool logExchangeText = true;
    // The number in the failure line of the first failed attempt (1 or 0).
    int firstAttemptNumber = 1;
    // Read timeout of GetJson when its caller gives none.
    int getTimeoutMs = 30000;
    // A reply with code 401 signs in again once (ReLogin) and repeats the
    // request. Off: the result is empty, and unless the reply's message is
    // "null" or names the token the house box says "操作失败，请重试！".
    bool reLoginOn401 = true;
    // A failed transport is shown in the house box: a refused connection as
    // "数据平台服务器连接失败，请重新启动本程序或者稍候再试！", any other
    // failure as "发送错误！" with the client's text.
    bool requestFailureBoxes = false;

    // ---- GetJsonValue
    // "[]" and "{}" come back as they are, a text "null" becomes empty only
    // after trimming; off: both give empty text.
    bool jsonKeepsEmptyStructures = false;

    // ---- Database access (TDataVisit, taken when it is created)
    // Off: no operation ever writes the change journal (statements pulled
    // from the cloud must never be journaled again).
    bool journal = true;
    // OpenQuery doubles every backslash of its statement; off: the statement
    // is sent as written (its values are bound, not rewritten).
    bool openQueryDoublesBackslashes = true;
    // Log lines carry the statement (secret values masked) and the server's
    // message; off: only the statement's verb, table and size, and the
    // server's error number (statements pulled from the cloud carry the
    // clinic's data as literals).
    bool logStatementText = true;

    // ---- DownloadPicture
    // A BMP, JPEG or PNG picture is stored in the format it came in, under
    // the name given; off: stored as JPEG (a .bmp/.png name becomes .jpg).
    bool pictureKeepsFormat = false;
    // Only a plain file name (no folder part) is accepted; off: a relative
    // name below the data folder.
    bool picturePlainNames = false;

    // ---- Base64DecodeStr
    // CR LF pairs are removed from the decoded text too; off: the decoded
    // text stays as it was encoded.
    bool base64DecodeStripsLineBreaks = true;

    // ---- InstallService
    // The "Description" written for the installed synchronisation service.
    QString serviceDescription =
        QStringLiteral("Qirun智慧云医疗数据同步服务程序，如果禁用此服务，则Qirun智慧云医疗的某些功能无法正常使用。");

    // ---- The database access's connection definition
    // The name of the pooled connection definition of the database access.
    QString dataVisitPool = QStringLiteral("MySQL_Pooled");

    // ---- Logger
    // Off: every line is written whatever [PublicSet] LogLevel says.
    bool logLevelFilter = true;
    // The log folder below the program folder (the default of
    // TGlobalVarOptions::logFolder).
    QString logFolder = QStringLiteral("log");
};

// The settings of this process (a copy; the defaults until a program sets them).
TFoundationVariant FoundationVariant();
void SetFoundationVariant(const TFoundationVariant& variant);

// Halvora's settings (the defaults).
TFoundationVariant HalvoraVariant();
// The sync service's: three attempts, no offline switch, no computer name,
// exchanged data never logged, the journal off, statements never rewritten,
// pictures kept in their format under plain names, its own service
// description, logs in "Synclog".
TFoundationVariant SyncServiceVariant();

// The updater's: one GetJson attempt with a read timeout of 6 s, failures
// and a 401 shown in the house box, no re-login, no offline switch, no
// computer name; the database access on the definition "MyConn" without a
// journal (it only reads settings); a logger without level filter.
TFoundationVariant UpdaterVariant();

// Installs a variant for the lifetime of the object and restores the
// previous one (tests, and a program's main).
class TFoundationVariantScope {
public:
    explicit TFoundationVariantScope(const TFoundationVariant& variant);
    ~TFoundationVariantScope();
    TFoundationVariantScope(const TFoundationVariantScope&) = delete;
    TFoundationVariantScope& operator=(const TFoundationVariantScope&) = delete;
private:
    TFoundationVariant m_previous;
};
