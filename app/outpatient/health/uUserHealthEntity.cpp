/*
 * Turns the JSON text of the platform's replies into plain structs. FromJsonString checks the text
 * with ParseObject, reads the outer members and hands the nested objects down to the FromJson of
 * the inner types. Only a text that is not a JSON object makes the whole reply fail; below that
 * level Number, Int and Text put a default in place of what they cannot use. Nothing is kept
 * between calls.
 */
#include "uUserHealthEntity.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A number member: a JSON number or a text holding one; 0 otherwise.
double Number(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

// The fraction is cut off, not rounded: 97.8 and the text "97.8" both give 97. Members whose
// fraction matters, such as temperature, go through Number instead.
int Int(const QJsonObject& o, const char* name)
{
    return int(Number(o, name));
}

// A text member: a text as it is, a number written out; empty otherwise.
QString Text(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    // A true becomes the text "true". Null, arrays and objects fall through to the empty text.
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return QString();
}

// An empty object is valid input, so the returned object cannot signal a failure. Callers pass
// error and test it: it is written only on failure and is then not empty. The text "[1]" parses,
// but gives "not a JSON object".
QJsonObject ParseObject(const QString& json, QString* error)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = e.error != QJsonParseError::NoError ? e.errorString() : QStringLiteral("not a JSON object");
        return QJsonObject();
    }
    return doc.object();
}

} // namespace

THealthEntity THealthEntity::FromJson(const QJsonObject& o)
{
    THealthEntity e;
    e.bloodOxygen = Int(o, "bloodOxygen");
    e.breathing = Int(o, "breathing");
    e.checkUpCount = Int(o, "checkUpCount");
    e.dataDay = Text(o, "dataDay");
    e.drinkingWater = Number(o, "drinkingWater");
    e.hbp = Int(o, "hbp");
    e.heart = Int(o, "heart");
    e.lbp = Int(o, "lbp");
    e.sleep = Number(o, "sleep");
    e.step = Int(o, "step");
    e.temperature = Number(o, "temperature");
    e.useDrugCount = Int(o, "useDrugCount");
    e.visitsDetailsCount = Int(o, "visitsDetailsCount");
    e.vitalCapacity = Int(o, "vitalCapacity");
    return e;
}

std::unique_ptr<THealthResponse> THealthResponse::FromJsonString(const QString& json, QString* error)
{
    QString e;
    const QJsonObject o = ParseObject(json, &e);
    if (!e.isEmpty()) {
        if (error)
            *error = e;
        return nullptr;
    }
    auto r = std::make_unique<THealthResponse>();
    r->code = Int(o, "code");
    r->message = Text(o, "message");
    // toArray gives an empty array when data is missing or of another kind, so the reply then has
    // no days. An element that is not an object still adds a day, with its members at their
    // defaults.
    for (const QJsonValue& v : o.value(QLatin1String("data")).toArray())
        r->data.push_back(THealthEntity::FromJson(v.toObject()));
    return r;
}

THealthCheckupEntity THealthCheckupEntity::FromJson(const QJsonObject& o)
{
    THealthCheckupEntity e;
    e.age = Int(o, "age");
    e.dataStatus = Text(o, "dataStatus");
    e.id = Text(o, "id");
    e.idNo = Text(o, "idNo");
    e.idNoAdress = Text(o, "idNoAdress");
    e.mobileNumber = Text(o, "mobileNumber");
    e.nation = Text(o, "nation");
    e.physicalDate = Text(o, "physicalDate");
    e.physicalInstitution = Text(o, "physicalInstitution");
    e.physicalType = Int(o, "physicalType");
    e.physicalTypeDesc = Text(o, "physicalTypeDesc");
    e.realName = Text(o, "realName");
    e.reportUrl = Text(o, "reportUrl");
    e.sex = Text(o, "sex");
    return e;
}

THealthCheckupData THealthCheckupData::FromJson(const QJsonObject& o)
{
    THealthCheckupData d;
    d.currPage = Int(o, "currPage");
    d.pageSize = Int(o, "pageSize");
    d.totalCount = Int(o, "totalCount");
    d.totalPage = Int(o, "totalPage");
    for (const QJsonValue& v : o.value(QLatin1String("list")).toArray())
        d.list.push_back(THealthCheckupEntity::FromJson(v.toObject()));
    return d;
}

std::unique_ptr<THealthCheckupResponse> THealthCheckupResponse::FromJsonString(const QString& json, QString* error)
{
    QString e;
    const QJsonObject o = ParseObject(json, &e);
    if (!e.isEmpty()) {
        if (error)
            *error = e;
        return nullptr;
    }
    auto r = std::make_unique<THealthCheckupResponse>();
    r->code = Int(o, "code");
    r->message = Text(o, "message");
    // Without a data object the page gets an empty list and totalPage 0, and the reply is still
    // returned.
    r->data = THealthCheckupData::FromJson(o.value(QLatin1String("data")).toObject());
    return r;
}
