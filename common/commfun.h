#pragma once
// Shared functions of the programs.
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>
#include <stdexcept>


// ---- Text codes, digests and the text scrambler ---------------------------

// Pinyin initials of a text, upper case, at most 255 characters: Chinese
// characters give their initial, digits and Latin letters stay (upper case),
// a character without reading gives "?", everything else is dropped. Empty
// for a blank text.
QString GetPYCode(const QString& text);

// Wubi initials of a text: every character below 128 stays, every other one
// is replaced by its Wubi initial (nothing when it has none); trimmed.
QString GetWBCodeOfText(const QString& text);
QString GetWBCode(const QString& text);

// The Wubi initial letter ("A".."Y") of one character from "wb.json" in the
// program folder, or empty text. The file is read once per folder and kept.
QString GetWBLetter(QChar ch);

// Upper-case hexadecimal SHA-256 of the GBK bytes of a text (64 characters).
QString GetSHA256Str(const QString& text);

// The program's reversible scrambler for texts that are stored but must not
// be readable at a glance (the remembered password, security answers). It is
// obfuscation, not encryption: its key is fixed and its output is never
// logged. EncryptStr gives two capital letters per GBK byte.
constexpr quint16 ScramblerKey = 0x6B1D;
QString EncryptStr(const QString& text, quint16 key = ScramblerKey);
QString DecryptStr(const QString& text, quint16 key = ScramblerKey);

// ---- Checks of typed input: true when the pattern matches somewhere ------
// (IsEmail only when the whole text is one address.)
bool IsEmail(const QString& Text);
bool IsMobile(const QString& Text);
bool IsTelephone(const QString& Text);
bool IsValidPassword(const QString& Text);
bool IsMoney(const QString& Text);
// True for an http or https address with a host ("https://host:8443/api"),
// blanks around it aside; false for any other text, also an empty one.
bool IsHttpAddress(const QString& Text);

// Resident identity number (15 or 18 characters): empty when valid, else
// "身份证号码无效！".
QString CheckIDCard(const QString& IDCard);
// The check character of an 18-character number (its first 17 digits);
// empty when those are not 17 digits.
QString GetIDCardCheckCode(const QString& IDCard);
// "yyyy-MM-dd" from an identity number; the number is not validated.
QString GetBirthdayFromIDCard(const QString& IDCard);
// Age in whole years on Today; 0 becomes 1.
int GetAge(const QDate& Birthday, const QDate& Today = QDate::currentDate());
// True when every character is 0-9, also for an empty text.
bool IsAllDigits(const QString& Text);
// True when Name is blank, or when the code dictionary tb_dict_basics has a
// usable row (is_usable 1) of DictType with that dict_name; false when the
// lookup fails.
bool DictNameExists(const QString& Name, const QString& DictType);

// ---- Small helpers ---------------------------------------------------------
QString IifStr(bool Condition, const QString& A, const QString& B);
int IifInt(bool Condition, int A, int B);
double IifFloat(bool Condition, double A, double B);

// The parts between any of the delimiter characters: one more part than the
// text has delimiters; an empty text gives no parts.
QStringList SplitString(const QString& Text, const QString& Delimiters);

// A conversion that failed; what() tells the text that could not be read.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "yyyyMMddhhmmss" (14 digits) to a date-time; throws EConvertError for any
// other text or an impossible date or time.
QDateTime StrToDateTimeEx(const QString& Text);

// The process-wide date and time formats (Qt format letters). Fixed, never
// taken from the machine's locale.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    QString LongDateFormat = QStringLiteral("yyyy-MM-dd");
    QString ShortTimeFormat = QStringLiteral("hh:mm:ss");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
};
const TFormatSettings& FormatSettings();
// Sets the process-wide formats to dates "yyyy-MM-dd" and times "hh:mm:ss"
// with the separators "-" and ":". The machine's locale is left alone.
void SetDateTimeFormats();
// Texts in the process-wide formats; DateTimeToStr is the short date, one
// blank and the long time ("2024-01-05 08:09:10"), the form statements use.
QString DateToStr(const QDate& Date);
QString TimeToStr(const QTime& Time);
QString DateTimeToStr(const QDateTime& DateTime);

// True when called again within 100 ms of the previous call (of any caller):
// button handlers call it first and return at once on true.
bool IsRepeatClick();

// Returns after Ms milliseconds, handling events meanwhile (waits on an
// event loop, not in a busy loop).
void Delay(int Ms);

// ---- Processes, the machine and folders ----------------------------------

// Starts the program file (no parameters) and waits for it to end while the
// caller's events keep being processed; stops waiting early when the
// application is ending. False when it could not be started.
bool RunAndWait(const QString& FileName);

// Ends every process whose program file name equals ExeFileName without
// regard to letter case (a trailing ".exe" does not count), the calling
// process too when it matches. The result of the last termination; False
// when no process matched.
bool KillProcessByName(const QString& ExeFileName);

// The id of the first process whose program file name equals ExeFileName
// exactly (a trailing ".exe" does not count); 0 when none.
qint64 FindProcessID(const QString& ExeFileName);

QString GetComputerNameStr();
// The machine's IPv4 addresses, joined with ",".
QString GetLocalIPs();
// The default printer; empty without printers.
QString GetDefaultPrinterName();

// Removes the folder with everything in it; True when it is gone.
bool DeleteDirectory(const QString& Dir);
// Removes the folder's content: files only unless WithSubDirs, to the trash
// when ToRecycle. True when everything went.
bool ClearDirectory(const QString& Dir, bool WithSubDirs, bool ToRecycle);
// Removes the folder "update" of the program folder after the updater's
// delivery. True when it is gone or was never there; otherwise the reason
// is logged and the result is False.
bool DeleteUpgradeTemp();
// Operation 1 copies Source to Dest (files replaced without asking), 2
// deletes Source; any other operation does nothing. True when it was done.
bool ShellFileOperation(const QString& Source, const QString& Dest, int Operation);

// ---- Text helpers of the change journal -----------------------------------

// Every backslash doubled; a text that is blank after trimming comes back
// unchanged.
QString EscapeBackslash(const QString& S);
// Backslashes doubled, then a backslash put before every single and double
// quote.
QString EscapeSQLStr(const QString& S);
// The reverse of EscapeSQLStr: "\\" -> "\", "\'" -> "'", "\"" -> "\"".
QString UnescapeSQLStr(const QString& S);
// Standard Base64 of the text's UTF-8 bytes, padded, on one line.
QString Base64EncodeStr(const QString& S);
// Line breaks (CR LF) removed, Base64-decoded (Base64ToStr), read as UTF-8;
// line breaks removed again where the foundation variant says so (Halvora;
// the sync service keeps the decoded text as it was encoded).
QString Base64DecodeStr(const QString& S);
// Base64 of the text's UTF-8 bytes with a CR LF after every 76 characters.
QString StrToBase64(const QString& S);
// The UTF-8 text of the decoded bytes; characters outside the Base64
// alphabet (line breaks, quotes, blanks) are skipped.
QString Base64ToStr(const QString& S);
// The text without any double quote.
QString RemoveQuotes(const QString& S);

// ---- Identifiers and fill -------------------------------------------------

// A new random GUID: 32 upper-case hexadecimal characters, no braces or dashes.
QString NewGUIDStr();
// Len random characters from A-Z, a-z, 0-9 (only 0-9 with DigitsOnly); with
// Len 32 or more a NewGUIDStr instead. One process-wide generator, seeded once.
QString GetRandomStr(int Len, bool DigitsOnly);
// Ch repeated in front of / after S up to Len characters; S unchanged when it
// is already that long.
QString PadLeft(const QString& S, int Len, QChar Ch);
QString PadRight(const QString& S, int Len, QChar Ch);

// ---- Settings table (tb_sys_param) and document numbers -------------------

// param_value of the first row with that param_code; empty when there is none
// or the query fails.
QString GetParamValue(const QString& ACode);
// Updates the first row of the code (moving it to the signed-in institution)
// or inserts a new row whose name and remark equal the code; journaled. The
// update names its rows by the code and the institution the first row
// belonged to (never by the local param_id), so that its replay changes the
// same rows elsewhere. False when nothing was written.
bool SetParamValue(const QString& ACode, const QString& AValue);
// Number of rows with that param_code; -1 when the count fails.
int ParamExists(const QString& ACode);
// The next document number of the counter ACode: the row's param_name, the
// date part "yyMMdd" + milliseconds, and the counter padded to six digits.
// The counter restarts at 1 on a new day. Drawn atomically: no two
// connections ever draw the same number. The day and the time (date part,
// restart, update_time) are the database server's, whatever the
// workstation's clock says. Empty text when the draw fails.
QString GetSerialNo(const QString& ACode);

// One draw of a counter of tb_sys_param that never restarts (the stock-bill
// numbers): the row of the code gets param_value + 1 and the server's time,
// atomically and journaled in the same transaction (a savepoint inside an
// open one), as GetSerialNo draws. The year is the server's (NOW, so a
// session's timestamp setting moves it).
struct TParamCounterDraw {
    qlonglong counter = 0;
    QString prefix; // param_name of the row
    QString year;   // "yyyy"
};
// 1 drawn; 0 the code has no row (nothing written); -1 failed (nothing
// written, *error says why).
int DrawParamCounter(const QString& ACode, TParamCounterDraw* ADraw, QString* AError);

// The clock SetParamValue reads for a new row's times (local time). Tests
// inject a date; an empty function restores the real clock.
void SetParamClock(std::function<QDateTime()> clock);
QDateTime ParamNow();

// Called from form creation; does nothing.
void SetFormRound(QWidget* Form, int Width, int Height);

// ---- Rights of the signed-in user ----------------------------------------------

// Fills RunConfig.authority with the rights (menu captions) granted to
// NowLoginUserID in any institution; empty when the query fails.
void LoadUserAuthority();
// True when the right was loaded with True. The login name is not used.
bool HasAuthority(const QString& AuthorityName, const QString& LoginName = QString());
// Grants a right: a new row in the current institution, or the user's row of
// another institution moved to the current one. True when a row was written;
// False when the user holds it here already (or the write failed).
bool GrantAuthority(const QString& AuthorityName, const QString& UserId);
// Removes the right of the user in the current institution together with the
// user's home-page shortcut of the same name. True when rows were deleted.
bool RevokeAuthority(const QString& AuthorityName, const QString& UserId);

// ---- Notice messages and the signed-in user's account fields -------------------

// A notice for tb_messages; the time, state, institution and doctor are
// filled by AddMessage.
struct TNewMessage {
    QString msg_type;
    QString msg_title;
    QString msg_content;
    QString msg_from;      // sender
    QString msg_order_no;  // consultation order number
};
// Inserts the notice, unread, for the signed-in doctor (journaled). True when
// the row was inserted.
bool AddMessage(const TNewMessage& Message);

// The column of the signed-in user's tb_dict_operator row, trimmed; "N" when
// it is blank or there is no row; empty text when the query fails or the
// column is not one of the table's.
QString GetOperatorField(const QString& ColumnName);
// Sets the column of the signed-in user's row (journaled). False when the
// column is not one of the table's or the statement failed.
bool UpdateOperatorField(const QString& ColumnName, const QString& Value);

#include "uMsg.h"
#include "uRspMsg.h"

#include <QByteArray>
#include <QImage>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// ---- Platform requests -------------------------------------------------------
// Blocking calls for the caller; the calling thread's events keep being
// processed while the reply is awaited (a local event loop), so a window
// stays alive. Any thread may call them; each call has its own network
// client. showBoxOrWriteLog: 0 logs everything; 1 or negative logs only the
// switch to offline mode; 2 logs all but that switch; 3 or more logs nothing.

// A query for a platform address ("key=value&..."): every value is
// percent-encoded whole, so "&", "=", "+" and "@" inside it stay part of it.
QString EncodeQuery(std::initializer_list<std::pair<QString, QString>> items);

// GET of apiUrl; the reply trimmed, or empty after two failed attempts (the
// program is then offline). timeOut: read timeout in ms as text (empty or not
// a number: 30000).
QString GetJson(const QString& apiUrl, const QString& Token, const QString& timeOut = QString(),
                int showBoxOrWriteLog = 0);
// One GET of apiUrl that waits at most waitMs in all: the reply trimmed, or
// empty when none came in time. No second attempt, no switch to offline mode
// (for a check that must not hold the program up).
QString GetJsonWithin(const QString& apiUrl, const QString& Token, int waitMs);
// Leaves the platform requests the calling thread waits for (the user left
// the wait): each returns empty at once, without a second attempt and without
// the switch to offline mode.
void CancelPlatformRequests();
// A filter every request log line passes through (address, body and reply)
// after the secrets are masked; none: the text as it is. The order service
// installs the masking of patients' personal data.
void SetRequestLogFilter(std::function<QString(const QString&)> filter);
// POST of the JSON text Jsonstr; otherwise as GetJson.
QString PostJson(const QString& apiUrl, const QString& Token, const QString& Jsonstr,
                 const QString& timeOut = QString(), int showBoxOrWriteLog = 0);
// Multipart upload of one file in the part "file"; the reply untrimmed, empty
// when the platform did not answer.
QString PostUpload(const QString& apiUrl, const QString& Token, const QString& filename);

// A member of a JSON object as text: empty for none, null, "", [] and {};
// quotes removed unless the value is an object or array; line feeds as "#10"
// and carriage returns as "#13". JsonObj that is not an object counts as none.
QString GetJsonValue(const QJsonValue& JsonObj, const QString& Name);

// Signs the current user in again with the stored account and digest; renews
// RunConfig.Token, Ry_Token and the online mode. Never shows a message box.
bool ReLogin();

// ---- Small platform calls ------------------------------------------------------
bool AccountExists(const QString& phone, const QString& loginName);
// None when the platform did not answer or the code is not digits (then
// nothing is sent).
std::unique_ptr<TRspMsg<QString>> ValidateCode(const QString& code, const QString& mobile);
bool QueryDappUserExists(const QString& idNo);
QString GetRongToken(const QString& userId);
int getRemainingDuration(const QString& orderNo, int defaultDuration);

// ---- Verification code by mail -------------------------------------------------
QString GetVerificationCode();
// Mails a code obtained from the platform to the address over SMTP with
// implicit TLS. No code obtained: no mail, false. code receives the code.
bool SendVerifyCodeMail(const QString& address, QString& code);
// The mail of SendVerifyCodeMail alone, for a code already drawn and the
// server settings read on the window thread: no request, no message box, so
// that it runs on a worker thread. error is the mail library's text.
struct TSmtpSettings {
    QString host;
    int port = 0;
    QString user;
    QString password;
    static TSmtpSettings FromRunConfig();
};
enum class TMailResult { Sent, LoginDenied, AuthError, ConnectError, Failed };
TMailResult SendCodeMail(const TSmtpSettings& smtp, const QString& address, const QString& code, QString& error);
// Tells the user (message box) or the log what a failed mail met; on the
// window thread.
void ReportMailResult(TMailResult result, const QString& error);
bool CheckVerificationCode(const QString& code, QString& message);

// ---- Outside services ----------------------------------------------------------
// Addresses and keys of the web map and identity-check services: settings of
// the installation, filled at start-up from Config.ini; never logged.
struct TOutsideServiceSettings {
    QString MapServiceUrl;     // e.g. https://map.example (no trailing slash)
    QString MapServiceKey;     // query member "key"
    QString IdCheckServiceUrl; // must be https
    QString IdCheckAppCode;    // header "Authorization: APPCODE <code>"
};
extern TOutsideServiceSettings OutsideServices;

QString LocationToCity(const QString& location);   // "lng,lat" -> "province,city,district"
QString GetAddrLocation(const QString& address);   // -> "lng,lat", "0,0" when unknown
bool CheckIDCardCert(const QString& name, const QString& idNumber);

// ---- Version check -------------------------------------------------------------
struct TVersionInfo {
    QString ServerFileUrl;
    QString ServerFileName;
    int64_t ServerVer = 0;
    QString ServerVerStr;
    QString LocalFileName;
    int64_t LocalVer = 0;
    QString LocalVerStr;
    int isForced = 0;
    QString appPath;
    QString versionDepict;
    // How the release is checked before it is installed: "fileSha256" (hex)
    // and "fileSign" (Base64 Ed25519 signature) of the reply.
    QString ServerFileSha256;
    QString ServerFileSign;
};
extern TVersionInfo VersionInfo;

// Asks the platform for the latest release and fills VersionInfo. False when
// a version or "isForced" of the reply is not a whole number (the server
// fields then stay cleared as far as not yet read; ServerVer stays 0).
// waitMs > 0: one request that waits at most that long (GetJsonWithin); a
// platform that does not answer in time offers nothing.
bool CheckNewVersion(int waitMs = 0);
// The version embedded in a program file at build time; all 0 when it has none.
void GetFileVersionParts(const QString& fileName, uint16_t& major, uint16_t& minor, uint16_t& release,
                         uint16_t& build);
QString GetFileVersionStr(const QString& fileName);
// "1.2.3.4" -> 101102103104 (first four parts, each plus 100, written one
// after the other). ok false when a part is not a whole number.
int64_t VersionToNumber(const QString& version, bool* ok = nullptr);
// "1.3" -> "1.3.0.0".
QString PadVersion(const QString& version);

// ---- Pictures ------------------------------------------------------------------
// "BMP", "JPG", "PNG", ... from the first two bytes; "NONE" when unknown;
// empty for a file of two bytes or less (or one that cannot be read).
QString GetImageFileType(const QString& fileName);
// Fetches a picture and stores it as JPEG under fileName, a name relative to
// the program's data folder (absolute names and ".." are refused). Where the
// foundation variant says so, only a plain file name is accepted and a BMP,
// JPEG or PNG picture is stored as it came.
// A body above 20 MiB, 30 s without a byte or 120 s in all fail the download.
bool DownloadPicture(const QString& url, const QString& fileName);
// For tests: replaces the two time-outs of DownloadPicture (no byte for
// idleMs; the whole download overallMs) and returns the previous pair.
std::pair<int, int> SetPictureTimeouts(int idleMs, int overallMs);
// JPEG bytes of the picture (default quality).
QByteArray PictureToJpeg(const QImage& picture);
// The program's data folder (program folder + "data/").
QString DataFolder();

// ---- Settings of the request layer -------------------------------------------
// Fills OutsideServices from section [OutsideServices] of Config.ini (keys
// MapServiceUrl, MapServiceKey, IdCheckServiceUrl, IdCheckAppCode).
void LoadOutsideServiceSettings(const QString& iniFile);
// An extra CA certificate file (PEM) trusted by the HTTPS requests and the
// mail client besides the system's; tests pass their test CA.
bool AddTrustedCaFile(const QString& caFile);
// Replaces the values of members named like secrets ("password", "token",
// "accToken", "verifyCode", "user_pass", "tradePassword", "cardPassword",
// "payPassword", "privateKey" and the extra names) in a JSON text by a mask,
// at any depth. A text that is not JSON is returned as it is.
QString MaskSecrets(const QString& text, const QStringList& extraNames = {});
