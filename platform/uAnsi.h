#pragma once
// "ANSI" text of the system: GBK bytes, converted through iconv.
#include <QByteArray>
#include <QString>

// GBK bytes of the text; a character that GBK cannot represent becomes "?".
QByteArray ToAnsi(const QString& text);

// The text of GBK bytes; a byte sequence that is not GBK becomes "?".
QString FromAnsi(const QByteArray& bytes);
