#pragma once
// Statement texts as the database layer sees them: positional markers "?",
// batches of statements separated by ";", the literal form of a bound value
// (what the change journal records so that a replay gives the same row), the
// leading INSERT that the journal turns into REPLACE, and the masking of
// secret values in log lines.
//
// Values bound to markers:
//   invalid QVariant / nullptr        -> NULL
//   QString (a null QString counts as "") -> text
//   bool                              -> 1 / 0
//   integers                          -> plain decimal
//   double, float                     -> the shortest C-locale text that reads
//                                        back to the same double (exponent
//                                        allowed: 1e+300); a float is bound
//                                        and written as its double. NaN and
//                                        infinities are refused (SqlParamsError)
//   TDecimal                          -> four places, "12.3400"
//   QDateTime                         -> 'yyyy-MM-dd hh:mm:ss' (invalid: NULL)
//   QDate / QTime                     -> 'yyyy-MM-dd' / 'hh:mm:ss'
//   QByteArray                        -> bytes (X'..' in the journal)
//   SecretParam(v)                    -> v, shown masked in log lines
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

using TSqlParams = QVariantList;

// A value that must never appear in a log line (a password digest, a
// scrambled security answer). Bound and journaled as the value it wraps.
struct TSecretValue {
    QVariant value;
};
Q_DECLARE_METATYPE(TSecretValue)
QVariant SecretParam(const QVariant& v);

// What log lines show in place of a secret value.
inline constexpr const char* kSecretMask = "'******'";

// Columns whose values are secrets wherever they appear: password digests
// (user_pass, the trade password trader_password) and the scrambled answers
// of the security questions.
bool IsSecretColumn(const QString& column);

// Text escaped for a MariaDB string literal (without the quotes): backslash,
// single and double quote, NUL, CR, LF and Ctrl-Z.
QString SqlEscapeText(const QString& s);
// The literal form of a bound value (see the table above).
QString SqlLiteral(const QVariant& v);
// The value as handed to the driver: dates as their text form, TDecimal as
// its four-place text, a null QString as "", secrets unwrapped.
QVariant SqlBindValue(const QVariant& v);

// One statement of a batch: its text (trimmed of the separator) and the
// range of markers it holds.
struct TSqlStatement {
    QString text;
    int firstParam = 0;
    int paramCount = 0;
};

// The statements of a text, split at ";" outside literals, quoted names and
// comments; empty statements are dropped.
QList<TSqlStatement> SplitSqlStatements(const QString& sql);
// Number of "?" markers outside literals, quoted names and comments.
int CountSqlMarkers(const QString& sql);

struct TSqlRenderOptions {
    bool maskSecrets = false;     // for log lines
    bool replaceInsert = false;   // the journal's leading INSERT -> REPLACE
    bool substitute = true;       // false: markers stay as they are
};
// The text with every marker replaced by its value's literal. Returns false
// (and leaves *out empty) when the markers and the values do not match.
bool RenderSql(const QString& sql, const TSqlParams& params, const TSqlRenderOptions& opt, QString* out);
// Convenience for log lines: secrets masked; a mismatch of markers and values
// shows the raw text.
QString SqlForLog(const QString& sql, const TSqlParams& params);
// "INSERT INTO" / "insert into" at the start of each statement of the text
// becomes "REPLACE INTO" / "replace into"; nothing else changes (a value
// holding the words "insert into" stays as it is).
QString ReplaceLeadingInsert(const QString& sql);

// Why a list of values cannot be bound or journaled: a double or float that
// is NaN or infinite (it has no literal that replays to it, and a column
// would store something else). Empty when every value is fine.
QString SqlParamsError(const TSqlParams& params);
// True when a statement holds ON DUPLICATE KEY UPDATE (outside literals).
bool HasOnDuplicateKeyUpdate(const QString& sql);
// The table the first statement of a text changes (INSERT/REPLACE INTO,
// UPDATE, DELETE FROM, TRUNCATE), without back quotes and schema; empty
// when it names none.
QString SqlTargetTable(const QString& sql);
