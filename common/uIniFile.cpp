/*
 * Holds an INI file as a list of text lines and answers each lookup by scanning that list, without
 * building a table of keys. load fills the list and notes the byte-order mark and line-end style;
 * find locates a section and key, and the read methods work from its positions. WriteString loads
 * the file again, changes or inserts one line and replaces the file with the joined list, so
 * untouched lines survive as text.
 */
#include "uIniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "[Name]" (blanks allowed around and inside the brackets): the name, else null.
QStringView sectionName(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(QLatin1Char('['))) return {};
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0) return {};
    // Only a null result means "no header": "[]" gives an empty name that is not null, so find
    // still ends the previous section there. Text behind the bracket is ignored, so "[Mail] x"
    // gives "Mail".
    return line.mid(1, close - 1).trimmed();
}

bool isComment(QStringView line) { return line.trimmed().startsWith(QLatin1Char(';')); }

// "key=value": the trimmed key (empty when the line is no key line).
QStringView keyName(QStringView line)
{
    if (isComment(line)) return {};
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line starting with "=" has no key. With blanks before the "=", the trimmed key comes out
    // empty and find skips it.
    if (eq <= 0) return {};
    return line.left(eq).trimmed();
}

QStringView keyValue(QStringView line)
{
    // Expects a line that keyName accepted. Only the first "=" separates, so "a=b=c" gives "b=c".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) { load(); }

void TIniFile::load()
{
    m_lines.clear();
    m_bom = false;
    m_crlf = false;
    m_endsWithNewline = true;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        bytes.remove(0, 3);
    }
    if (bytes.isEmpty()) return;
    m_crlf = bytes.contains("\r\n");
    m_endsWithNewline = bytes.endsWith('\n');
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece; kept, that piece would add a blank line at
    // each write.
    if (m_endsWithNewline) m_lines.removeLast(); // the empty piece behind the last line end
}

// A null Ident asks for the section alone. When a section appears twice, sectionLine stays at the
// first header while the key is searched for in the later ones too, so a key found only in the
// second block still counts.
TIniFile::Pos TIniFile::find(const QString& Section, const QString& Ident) const
{
    Pos pos;
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        const QStringView name = sectionName(line);
        if (!name.isNull()) {
            inSection = sameName(name, Section);
            if (inSection && pos.sectionLine < 0) pos.sectionLine = i;
            continue;
        }
        if (!inSection || Ident.isNull()) continue;
        const QStringView key = keyName(line);
        if (!key.isEmpty() && sameName(key, Ident)) {
            pos.keyLine = i;
            return pos;
        }
    }
    return pos;
}

bool TIniFile::SectionExists(const QString& Section) const { return find(Section, QString()).sectionLine >= 0; }

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    return find(Section, Ident).keyLine >= 0;
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const Pos pos = find(Section, Ident);
    if (pos.keyLine < 0) return Default;
    return keyValue(m_lines.at(pos.keyLine)).toString();
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    bool ok = false;
    const int v = ReadString(Section, Ident, QString()).toInt(&ok, 10);
    // Empty text fails the conversion as well, so a key without a value gives Default, not 0.
    return ok ? v : Default;
}

bool TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    const QString section = Section.trimmed();
    const QString key = Ident.trimmed();
    // These names would read back differently: a key starting with ";" would become a comment and
    // one starting with "[" could pass for a header.
    if (section.isEmpty() || key.isEmpty() || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(Value)
        || section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('['))
        || key.startsWith(QLatin1Char(';')))
        return false;

    load(); // keep whatever another program wrote meanwhile
    const QString newLine = key + QLatin1Char('=') + Value;
    const Pos pos = find(section, key);
    if (pos.keyLine >= 0) {
        // The key keeps its spelling and its place.
        m_lines[pos.keyLine] = keyName(m_lines.at(pos.keyLine)).toString() + QLatin1Char('=') + Value;
    } else if (pos.sectionLine >= 0) {
        // Behind the last non-blank line of the section.
        qsizetype at = pos.sectionLine + 1;
        // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, at becomes
        // 2: the new key lands before the blank line that separates the sections.
        for (qsizetype i = pos.sectionLine + 1; i < m_lines.size(); ++i) {
            if (!sectionName(m_lines.at(i)).isNull()) break;
            if (!m_lines.at(i).trimmed().isEmpty()) at = i + 1;
        }
        m_lines.insert(at, newLine);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty()) m_lines << QString();
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
    }
    m_endsWithNewline = true;

    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QByteArray bytes = m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += m_lines.join(eol).toUtf8();
    if (!m_lines.isEmpty()) bytes += eol.toUtf8();

    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // Restricted before the first byte is written, so the password is never in a temporary file
    // that others may read.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    // Only commit replaces the old file; every earlier return leaves it untouched.
    return out.commit();
}

bool TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    return WriteString(Section, Ident, QString::number(Value));
}
