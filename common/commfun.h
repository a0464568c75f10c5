#pragma once
// Shared functions of the programs.
#include <QByteArray>
#include <QChar>
#include <QString>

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
