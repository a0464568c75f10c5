/*
 * Works on SQL text through one tokenizer, so that a question mark or semicolon inside a literal
 * or comment is not taken for a marker or a statement end. Splitting, counting, rendering and the
 * look-ups of table and clause all start from its token list, whose entries point into the text.
 * Parameters take one of two routes, with matching conversions: SqlLiteral writes them into the
 * text and SqlBindValue prepares them for binding. A non-finite number becomes null on both
 * routes, so SqlParamsError must be asked before a write.
 */
#include "uSqlText.h"

#include "uDecimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTime>

#include <charconv>
#include <cmath>

namespace {

// Text covers single and double quotes, QuotedName only back quotes. Word also takes in keywords,
// numbers and dotted names; Punct is one character, so ">=" makes two tokens.
enum class Tok { Word, QuotedName, Text, Marker, Punct, Semicolon };

// Holds a position instead of the characters, so a token is meaningful only together with the text
// it was scanned from.
struct Token {
    Tok kind;
    qsizetype pos;
    qsizetype len;
};

QList<Token> scan(const QString& s);

// Splits a statement text into tokens; blanks and comments are skipped. The
// texts of a program repeat, so each thread keeps the tokens of the last
// texts it saw.
QList<Token> tokenize(const QString& s)
{
    // One cache per thread needs no lock. Offsets from a cached list fit because the key is the
    // complete text.
    thread_local QHash<QString, QList<Token>> cache;
    auto it = cache.constFind(s);
    if (it != cache.constEnd()) return *it;
    // At 512 texts the whole cache is dropped, which bounds its memory without tracking which
    // entry is oldest.
    if (cache.size() >= 512) cache.clear();
    QList<Token> t = scan(s);
    cache.insert(s, t);
    return t;
}

QList<Token> scan(const QString& s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Gives a null character past the end, so the look-aheads below need no bounds check of their
    // own.
    auto at = [&](qsizetype k) { return k < n ? s.at(k) : QChar(); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) { ++i; continue; }
        // Two dashes open a comment only before a blank, a control character or the end of the
        // text. "5--1" therefore stays an expression of four tokens.
        if (c == u'#' || (c == u'-' && at(i + 1) == u'-' && (i + 2 >= n || at(i + 2).isSpace() || at(i + 2).unicode() < 32))) {
            while (i < n && s.at(i) != u'\n') ++i;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype e = s.indexOf(QStringLiteral("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype start = i++;
            while (i < n) {
                const QChar d = s.at(i);
                // A backslash protects the next character, so 'a\'b' is one token. Inside back
                // quotes it is an ordinary character.
                if (d == u'\\' && c != u'`') { i += 2; continue; }
                if (d == c) {
                    if (at(i + 1) == c) { i += 2; continue; } // doubled quote
                    ++i;
                    break;
                }
                ++i;
            }
            if (i > n) i = n;
            out.append({c == u'`' ? Tok::QuotedName : Tok::Text, start, i - start});
            continue;
        }
        if (c == u'?') { out.append({Tok::Marker, i, 1}); ++i; continue; }
        if (c == u';') { out.append({Tok::Semicolon, i, 1}); ++i; continue; }
        // The dot belongs to a word, so db.t and 1.5 are one token each. `db`.`t` gives three: a
        // quoted name, the word "." and a quoted name; SqlTargetTable joins them again.
        if (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c == u'.') {
            const qsizetype start = i;
            while (i < n && (s.at(i).isLetterOrNumber() || s.at(i) == u'_' || s.at(i) == u'$' || s.at(i) == u'@' || s.at(i) == u'.'))
                ++i;
            out.append({Tok::Word, start, i - start});
            continue;
        }
        out.append({Tok::Punct, i, 1});
        ++i;
    }
    return out;
}

QString tokText(const QString& s, const Token& t) { return s.mid(t.pos, t.len); }

// The column a name token stands for: the part after the last ".", without
// back quotes.
QString columnName(const QString& s, const Token& t)
{
    QString name = tokText(s, t);
    if (t.kind == Tok::QuotedName) name = name.mid(1, name.size() - 2);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name = name.mid(dot + 1);
    name.remove(u'`');
    return name;
}

bool isName(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::QuotedName; }

// The test of the kind keeps a quoted 'insert' or `insert` from passing as the keyword.
bool wordIs(const QString& s, const Token& t, const char* w)
{
    return t.kind == Tok::Word && tokText(s, t).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

// For every marker of one statement (tokens [b, e)), the column it is
// written to or compared with, when that can be told: "col = ?" or the
// position in the VALUES list of an INSERT/REPLACE with a column list.
void markerColumns(const QString& s, const QList<Token>& toks, qsizetype b, qsizetype e, QStringList* cols)
{
    // Column list of an INSERT / REPLACE.
    QStringList insertCols;
    qsizetype valuesAt = -1;
    if (b < e && (wordIs(s, toks[b], "insert") || wordIs(s, toks[b], "replace"))) {
        qsizetype k = b + 1;
        // Stops at the keywords as well as at "(", so that without a column list the bracket of
        // the VALUES row is not mistaken for one.
        while (k < e && !(toks[k].kind == Tok::Punct && s.at(toks[k].pos) == u'(') && !wordIs(s, toks[k], "values")
               && !wordIs(s, toks[k], "value") && !wordIs(s, toks[k], "select") && !wordIs(s, toks[k], "set"))
            ++k;
        if (k < e && toks[k].kind == Tok::Punct && s.at(toks[k].pos) == u'(') {
            ++k;
            while (k < e && !(toks[k].kind == Tok::Punct && s.at(toks[k].pos) == u')')) {
                if (isName(toks[k])) insertCols.append(columnName(s, toks[k]));
                ++k;
            }
        }
        for (; k < e; ++k)
            if (wordIs(s, toks[k], "values") || wordIs(s, toks[k], "value")) { valuesAt = k; break; }
    }
    int depth = 0;
    int index = 0;
    for (qsizetype k = b; k < e; ++k) {
        const Token& t = toks[k];
        if (valuesAt >= 0 && k > valuesAt && t.kind == Tok::Punct) {
            const QChar c = s.at(t.pos);
            // Each row restarts at column 0, and only commas directly inside the row count. For
            // (a, b) values (now(), ?) the brackets of now() go to depth 2 and back, the comma
            // raises index to 1, and the marker belongs to b.
            if (c == u'(') { if (depth++ == 0) index = 0; }
            else if (c == u')') { if (depth > 0) --depth; }
            else if (c == u',' && depth == 1) ++index;
        }
        if (t.kind != Tok::Marker) continue;
        QString col;
        if (k - 2 >= b && toks[k - 1].kind == Tok::Punct && s.at(toks[k - 1].pos) == u'=' && isName(toks[k - 2]))
            col = columnName(s, toks[k - 2]);
        else if (valuesAt >= 0 && k > valuesAt && depth >= 1 && index < insertCols.size())
            col = insertCols.at(index);
        // An unknown column is appended as empty text, so that entry n of the list still belongs
        // to marker n.
        cols->append(col);
    }
}

// An invalid date or time counts as null; formatted, it would give empty text between quotes.
bool isVariantNull(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    switch (v.metaType().id()) {
    case QMetaType::Nullptr: return true;
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

// The shortest text that reads back to the same double, exponent allowed
// ("0.1", "1e+300", "5e-324"). Non-finite values have no literal: writes
// refuse them before (SqlParamsError).
QString plainDouble(double d)
{
    if (!std::isfinite(d)) return QStringLiteral("null");
    // The longest shortest-form double, such as -1.7976931348623157e+308, has 24 characters, so
    // the buffer is ample. to_chars ignores the locale and always writes a decimal point.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    if (r.ec != std::errc()) return QStringLiteral("null");
    return QString::fromLatin1(buf, r.ptr - buf);
}

bool isFloating(const QVariant& v, double* d)
{
    if (v.metaType().id() == QMetaType::Double) { *d = v.toDouble(); return true; }
    if (v.metaType().id() == QMetaType::Float) { *d = double(v.toFloat()); return true; }
    return false;
}

} // namespace

// The wrapper marks a value for masking in RenderSql whatever its column is. SqlLiteral,
// SqlBindValue and SqlParamsError take off one layer, so a value must be wrapped only once.
QVariant SecretParam(const QVariant& v) { return QVariant::fromValue(TSecretValue{v}); }

// Expects a bare column name, as columnName returns it; letter case does not matter.
bool IsSecretColumn(const QString& column)
{
    static const QSet<QString> secrets = {
        QStringLiteral("user_pass"), QStringLiteral("answer_one"), QStringLiteral("answer_tow"),
        QStringLiteral("answer_three"), QStringLiteral("trader_password"),
    };
    return secrets.contains(column.toLower());
}

// Escapes the inside of a literal and leaves the quotes to the caller: O'Brien becomes O\'Brien.
// The server must treat the backslash as an escape character, as scan does too.
QString SqlEscapeText(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case 0: out += QLatin1String("\\0"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case 26: out += QLatin1String("\\Z"); break;
        default: out += c;
        }
    }
    return out;
}

QString SqlLiteral(const QVariant& value)
{
    QVariant v = value;
    // Unwrapping comes first because a secret may itself hold a decimal. The decimal is handled
    // before the type switch, whose default branch would put it in quotes.
    if (v.metaType() == QMetaType::fromType<TSecretValue>()) v = v.value<TSecretValue>().value;
    if (v.metaType() == QMetaType::fromType<TDecimal>()) return v.value<TDecimal>().toString();
    // Null texts and byte arrays are let through and end as '' instead of null; SqlBindValue keeps
    // the same distinction.
    if (isVariantNull(v) && v.metaType().id() != QMetaType::QString && v.metaType().id() != QMetaType::QByteArray)
        return QStringLiteral("null");
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    // Unsigned types take their own path so that values above 9223372036854775807 do not turn
    // negative.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Double: return plainDouble(v.toDouble());
    // Widening shows the float's exact value: 0.1f is written as 0.10000000149011612, the same
    // double that SqlBindValue binds.
    case QMetaType::Float: return plainDouble(double(v.toFloat()));
    case QMetaType::QDateTime:
        // Fractions of a second are dropped, here and in SqlBindValue: 12:30:45.678 becomes
        // 12:30:45.
        return u'\'' + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
    case QMetaType::QDate: return u'\'' + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    case QMetaType::QTime: return u'\'' + v.toTime().toString(QStringLiteral("hh:mm:ss")) + u'\'';
    // Bytes are written in hexadecimal and so need no escaping: 0x01 0xAB gives X'01AB'.
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'") + QString::fromLatin1(b.toHex().toUpper()) + u'\'';
    }
    default: return u'\'' + SqlEscapeText(v.toString()) + u'\'';
    }
}

// The binding counterpart of SqlLiteral. Dates and decimals go out as the same text, booleans as 1
// or 0, and missing values as typed nulls; types not listed pass unchanged.
QVariant SqlBindValue(const QVariant& value)
{
    QVariant v = value;
    if (v.metaType() == QMetaType::fromType<TSecretValue>()) v = v.value<TSecretValue>().value;
    if (v.metaType() == QMetaType::fromType<TDecimal>()) return v.value<TDecimal>().toString();
    switch (v.metaType().id()) {
    // A null QString is replaced by an empty one that is not null, so that it is bound as empty
    // text.
    case QMetaType::QString: return v.toString().isNull() ? QVariant(QString(QLatin1String(""))) : v;
    case QMetaType::QByteArray: return v.toByteArray().isNull() ? QVariant(QByteArray("")) : v;
    case QMetaType::Bool: return int(v.toBool());
    case QMetaType::QDateTime:
        if (!v.toDateTime().isValid()) return QVariant(QMetaType::fromType<QString>());
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        if (!v.toDate().isValid()) return QVariant(QMetaType::fromType<QString>());
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        if (!v.toTime().isValid()) return QVariant(QMetaType::fromType<QString>());
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Both kinds are bound as the double the journal writes; a
        // non-finite value is refused before binding (SqlParamsError).
        if (!std::isfinite(v.toDouble())) return QVariant(QMetaType::fromType<double>());
        return QVariant(v.toDouble());
    case QMetaType::Nullptr:
    case QMetaType::UnknownType: return QVariant(QMetaType::fromType<QString>());
    default: return v;
    }
}

// Each statement carries the index of its first marker and its marker count, so a caller can cut
// its share out of one parameter list. "update t set a=?; delete from t where b=? and c=?" gives 0
// and 1, then 1 and 2.
QList<TSqlStatement> SplitSqlStatements(const QString& sql)
{
    QList<TSqlStatement> out;
    const QList<Token> toks = tokenize(sql);
    qsizetype start = 0;
    int markers = 0;
    int first = 0;
    int tokensSince = 0;
    // Pieces without tokens, such as the gap in ";;" or a lone comment, are dropped. It must run
    // before start, first and tokensSince are reset, since it reads all three.
    auto flush = [&](qsizetype end) {
        const QString text = sql.mid(start, end - start).trimmed();
        if (tokensSince) out.append({text, first, markers - first});
    };
    for (const Token& t : toks) {
        if (t.kind == Tok::Marker) ++markers;
        if (t.kind == Tok::Semicolon) {
            flush(t.pos);
            start = t.pos + 1;
            first = markers;
            tokensSince = 0;
        } else {
            ++tokensSince;
        }
    }
    flush(sql.size());
    return out;
}

int CountSqlMarkers(const QString& sql)
{
    int n = 0;
    for (const Token& t : tokenize(sql))
        if (t.kind == Tok::Marker) ++n;
    return n;
}

// Copies the text piecewise: copied marks how far sql has been taken over, and each replaced token
// first brings along the gap before it. Inserted values are not scanned again, so a "?" inside one
// is harmless to the count. On a mismatch between markers and parameters it returns false and
// leaves *out empty.
bool RenderSql(const QString& sql, const TSqlParams& params, const TSqlRenderOptions& opt, QString* out)
{
    out->clear();
    const QList<Token> toks = tokenize(sql);
    QStringList cols;
    if (opt.maskSecrets) {
        qsizetype b = 0;
        // Runs one step past the last token so that a final statement without a semicolon is
        // handled too. The columns of all statements form one list, indexed like the parameters.
        for (qsizetype k = 0; k <= toks.size(); ++k) {
            if (k == toks.size() || toks[k].kind == Tok::Semicolon) {
                markerColumns(sql, toks, b, k, &cols);
                b = k + 1;
            }
        }
    }
    QString r;
    r.reserve(sql.size() + 32 * params.size());
    qsizetype copied = 0;
    int marker = 0;
    bool statementStart = true;
    for (qsizetype k = 0; k < toks.size(); ++k) {
        const Token& t = toks[k];
        if (t.kind == Tok::Semicolon) { statementStart = true; continue; }
        // Only the first word of a statement qualifies, and only directly before INTO with both
        // words in the same case. "insert ignore into" and "Insert into" stay as they are.
        if (statementStart && opt.replaceInsert && t.kind == Tok::Word && k + 1 < toks.size()
            && toks[k + 1].kind == Tok::Word) {
            const QString w = tokText(sql, t);
            const QString next = tokText(sql, toks[k + 1]);
            const bool upper = w == QLatin1String("INSERT") && next == QLatin1String("INTO");
            const bool lower = w == QLatin1String("insert") && next == QLatin1String("into");
            if (upper || lower) {
                r += QStringView(sql).mid(copied, t.pos - copied);
                r += upper ? QLatin1String("REPLACE") : QLatin1String("replace");
                copied = t.pos + t.len;
            }
        }
        statementStart = false;
        if (t.kind != Tok::Marker || !opt.substitute) continue;
        if (marker >= params.size()) return false;
        const QVariant& v = params.at(marker);
        r += QStringView(sql).mid(copied, t.pos - copied);
        const bool secret = opt.maskSecrets
            && (v.metaType() == QMetaType::fromType<TSecretValue>() || IsSecretColumn(cols.value(marker)));
        r += secret ? QString::fromLatin1(kSecretMask) : SqlLiteral(v);
        copied = t.pos + t.len;
        ++marker;
    }
    // Too many parameters fail just as too few do above. Without substitution the markers stay in
    // the text and params is not looked at.
    if (opt.substitute && marker != params.size()) return false;
    r += QStringView(sql).mid(copied);
    *out = r;
    return true;
}

// Falls back to the text with its markers when there are no parameters or their number does not
// match, so the caller gets something to log either way.
QString SqlForLog(const QString& sql, const TSqlParams& params)
{
    QString out;
    if (params.isEmpty() || !RenderSql(sql, params, {true, false}, &out)) return sql;
    return out;
}

QString ReplaceLeadingInsert(const QString& sql)
{
    QString out;
    // The result can be ignored: without substitution RenderSql has no path that returns false.
    RenderSql(sql, {}, {false, true, false}, &out);
    return out;
}

// Empty text means that all parameters are usable. Otherwise the first bad one is named by its
// position, counted from 1, and its kind.
QString SqlParamsError(const TSqlParams& params)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        QVariant v = params.at(i);
        if (v.metaType() == QMetaType::fromType<TSecretValue>()) v = v.value<TSecretValue>().value;
        double d = 0;
        if (isFloating(v, &d) && !std::isfinite(d))
            return QStringLiteral("参数%1不是有限数值(%2)").arg(i + 1).arg(std::isnan(d) ? QStringLiteral("NaN")
                                                                                    : QStringLiteral("Infinity"));
    }
    return {};
}

// Looks for the four words as consecutive tokens, so line breaks or comments between them do not
// matter and quoted text cannot match.
bool HasOnDuplicateKeyUpdate(const QString& sql)
{
    const QList<Token> toks = tokenize(sql);
    for (qsizetype k = 0; k + 3 < toks.size(); ++k)
        if (wordIs(sql, toks[k], "on") && wordIs(sql, toks[k + 1], "duplicate") && wordIs(sql, toks[k + 2], "key")
            && wordIs(sql, toks[k + 3], "update"))
            return true;
    return false;
}

// Looks at the first statement only and gives empty text for kinds other than the four below.
// "insert ignore into db.t" gives "t".
QString SqlTargetTable(const QString& sql)
{
    const QList<Token> toks = tokenize(sql);
    qsizetype k = 0;
    const qsizetype n = toks.size();
    // Steps over the listed words in whatever order they come, until a token matches none of them.
    auto skip = [&](std::initializer_list<const char*> words) {
        for (bool again = true; again && k < n;) {
            again = false;
            for (const char* w : words)
                if (wordIs(sql, toks[k], w)) { ++k; again = true; break; }
        }
    };
    if (n == 0 || toks[0].kind != Tok::Word) return {};
    if (wordIs(sql, toks[0], "insert") || wordIs(sql, toks[0], "replace")) {
        ++k;
        skip({"low_priority", "delayed", "high_priority", "ignore", "into"});
    } else if (wordIs(sql, toks[0], "update")) {
        ++k;
        skip({"low_priority", "ignore"});
    } else if (wordIs(sql, toks[0], "delete")) {
        ++k;
        skip({"low_priority", "quick", "ignore", "from"});
    } else if (wordIs(sql, toks[0], "truncate")) {
        ++k;
        skip({"table"});
    } else {
        return {};
    }
    if (k >= n || !isName(toks[k])) return {};
    // A qualified name (`db`.`t`, db.t) is read up to its last part.
    qsizetype e = k;
    // Only tokens that touch belong to the name; a blank, as in "t set", or a bracket ends it.
    while (e + 1 < n && toks[e + 1].pos == toks[e].pos + toks[e].len && (isName(toks[e + 1])))
        ++e;
    QString name = sql.mid(toks[k].pos, toks[e].pos + toks[e].len - toks[k].pos);
    name.remove(u'`');
    // Without a dot lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
    return name.mid(name.lastIndexOf(u'.') + 1);
}
