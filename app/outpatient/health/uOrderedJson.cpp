/*
 * Builds JSON objects by hand so that members keep the order of the add calls, which QJsonObject
 * would sort by name; single values still go through Qt's writer.
 */
#include "uOrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

TOrderedJson& TOrderedJson::add(const QString& name, const QJsonValue& value)
{
    m_members.append({name, Value(value)});
    return *this;
}

TOrderedJson& TOrderedJson::addRaw(const QString& name, const QString& json)
{
    m_members.append({name, json});
    return *this;
}

QString TOrderedJson::Value(const QJsonValue& value)
{
    // The writer writes arrays only: one element, brackets removed.
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text ab is written as ["ab"], 6 characters, and the middle 4 are kept: "ab".
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString TOrderedJson::toJson() const
{
    QString s = QStringLiteral("{");
    for (int i = 0; i < m_members.size(); ++i) {
        if (i)
            s += QLatin1Char(',');
        // The name is escaped here, while the second half is JSON text already and would otherwise
        // be quoted twice.
        s += Value(m_members.at(i).first) + QLatin1Char(':') + m_members.at(i).second;
    }
    return s + QLatin1Char('}');
}

QString TOrderedJson::Array(const QList<TOrderedJson>& items)
{
    QString s = QStringLiteral("[");
    for (int i = 0; i < items.size(); ++i) {
        if (i)
            s += QLatin1Char(',');
        s += items.at(i).toJson();
    }
    return s + QLatin1Char(']');
}
