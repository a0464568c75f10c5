#pragma once
// A small reader and writer of INI files such as Config.ini.
//
// Section and key names compare without regard to letter case; values are
// taken as written between the first "=" and the line end (surrounding blanks
// trimmed), so backslashes in paths stay as they are. Lines starting with ";"
// are comments. The file is UTF-8 (a leading byte-order mark is skipped and
// kept). When a section or key appears twice, the first one counts.
//
// Writing changes or adds the one key and keeps every other line (comments,
// order, unknown sections) as it was. The new content goes to a temporary file
// in the same folder that is then renamed over the old one, so a reader never
// sees half a file, and the file ends up readable and writable by its owner
// only: it holds the database password.
#include <QString>
#include <QStringList>

class TIniFile {
public:
    // Reads the file; a missing or unreadable file reads as empty.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // The value as written, or Default when the key is absent. A key present
    // with an empty value gives the empty text.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // The value as a decimal integer, or Default when it is absent or no
    // integer.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;

    // Sets Section/Ident to Value in the file on disk (read again first, so
    // lines written meanwhile by another program are kept). False when the
    // file could not be written, or when a name or the value would break the
    // line structure (a line break, "=" or "[" in a key, "]" in a section).
    bool WriteString(const QString& Section, const QString& Ident, const QString& Value);
    bool WriteInteger(const QString& Section, const QString& Ident, int Value);

private:
    struct Pos {
        qsizetype sectionLine = -1; // header of the first matching section
        qsizetype keyLine = -1;     // the key's line, when found
    };
    void load();
    Pos find(const QString& Section, const QString& Ident) const;

    QString m_fileName;
    QStringList m_lines;
    bool m_bom = false;
    bool m_crlf = false;
    bool m_endsWithNewline = true;
};
