#pragma once
// A JSON object written with its members in the order they were added (the
// platform's consent paths read the bodies in that order). Values are written
// by Qt's JSON writer, so texts are always escaped whole.
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

class TOrderedJson {
public:
    TOrderedJson& add(const QString& name, const QJsonValue& value);
    // A member whose value is JSON text written already (an ordered object or array).
    TOrderedJson& addRaw(const QString& name, const QString& json);
    QString toJson() const;

    // One value as JSON text (a text becomes a quoted, escaped literal).
    static QString Value(const QJsonValue& value);
    // An array of ordered objects.
    static QString Array(const QList<TOrderedJson>& items);

private:
    QList<QPair<QString, QString>> m_members; // name, value as JSON text
};
