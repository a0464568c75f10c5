#include "commfun.h"

#include <QByteArray>
#include <QMutex>
#include <QRandomGenerator>
#include <QUuid>

QString EscapeBackslash(const QString& S)
{
    if (S.trimmed().isEmpty()) return S;
    QString r = S;
    r.replace(u'\\', QLatin1String("\\\\"));
    return r;
}

QString EscapeSQLStr(const QString& S)
{
    QString r = S;
    r.replace(u'\\', QLatin1String("\\\\"));
    r.replace(u'\'', QLatin1String("\\'"));
    r.replace(u'"', QLatin1String("\\\""));
    return r;
}

QString UnescapeSQLStr(const QString& S)
{
    QString r = S;
    r.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    r.replace(QLatin1String("\\'"), QLatin1String("'"));
    r.replace(QLatin1String("\\\""), QLatin1String("\""));
    return r;
}

QString Base64EncodeStr(const QString& S)
{
    // Qt writes Base64 on one line; the journal relies on that.
    return QString::fromLatin1(S.toUtf8().toBase64());
}

QString Base64DecodeStr(const QString& S)
{
    QString in = S;
    in.remove(QLatin1String("\r\n"));
    QString out = QString::fromUtf8(QByteArray::fromBase64(in.toLatin1()));
    out.remove(QLatin1String("\r\n"));
    return out;
}

QString RemoveQuotes(const QString& S)
{
    QString r = S;
    r.remove(u'"');
    return r;
}

QString NewGUIDStr()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString GetRandomStr(int Len, bool DigitsOnly)
{
    if (Len >= 32) return NewGUIDStr();
    static const QString digits = QStringLiteral("0123456789");
    static const QString all = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString& alphabet = DigitsOnly ? digits : all;
    QString r;
    r.reserve(qMax(Len, 0));
    // The global generator is seeded once by Qt and safe to share between threads.
    QRandomGenerator* g = QRandomGenerator::global();
    for (int i = 0; i < Len; ++i) r += alphabet.at(int(g->bounded(quint32(alphabet.size()))));
    return r;
}

QString PadLeft(const QString& S, int Len, QChar Ch)
{
    return S.size() >= Len ? S : QString(Len - S.size(), Ch) + S;
}

QString PadRight(const QString& S, int Len, QChar Ch)
{
    return S.size() >= Len ? S : S + QString(Len - S.size(), Ch);
}
