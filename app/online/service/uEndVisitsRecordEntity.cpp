/*
 * Turns the end-of-consultation record into compact JSON text whose members keep the order of the
 * calls that write them. The writer appends to a single output string and keeps a stack with one
 * flag per open object or array, true until that level receives its first element. Names and
 * values pass through JsonQuoted, so quotes or braces inside a value can't upset the structure.
 * Begin and End calls must be paired: nothing checks them, and an End call pops the stack. ToJson
 * walks the record from the top: plain members, identity block, then prescriptions with their
 * lines.
 */
#include "uEndVisitsRecordEntity.h"

#include <QJsonArray>
#include <QJsonDocument>

QString JsonQuoted(const QString& value)
{
    // QJsonDocument takes only an array or an object at the top, so the value travels in a
    // one-element array. The text A1 gives ["A1"], and cutting the first and last byte leaves "A1"
    // with its quotes.
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

void TOrderedJsonWriter::Comma()
{
    // Outside any container there is no flag to read, so the outermost value gets no comma.
    if (m_first.empty()) return;
    if (!m_first.back()) m_out += u',';
    m_first.back() = false;
}

void TOrderedJsonWriter::Name(const QString& name)
{
    Comma();
    // An empty name still writes the separator but no key, which is what array elements and the
    // root object need.
    if (!name.isEmpty()) m_out += JsonQuoted(name) + u':';
}

void TOrderedJsonWriter::BeginObject(const QString& name)
{
    Name(name);
    m_out += u'{';
    // Pushed only after Name has run, so the comma goes to the enclosing level and the new level
    // begins without one.
    m_first.push_back(true);
}

void TOrderedJsonWriter::EndObject()
{
    m_out += u'}';
    m_first.pop_back();
}

void TOrderedJsonWriter::BeginArray(const QString& name)
{
    Name(name);
    m_out += u'[';
    m_first.push_back(true);
}

void TOrderedJsonWriter::EndArray()
{
    m_out += u']';
    m_first.pop_back();
}

void TOrderedJsonWriter::String(const QString& name, const QString& value)
{
    Name(name);
    m_out += JsonQuoted(value);
}

QString TEndVisitsRecord::ToJson() const
{
    TOrderedJsonWriter w;
    w.BeginObject();
    w.String(QStringLiteral("chiefComplaint"), chiefComplaint);
    w.String(QStringLiteral("diagnostic"), diagnostic);
    w.String(QStringLiteral("illnessHistory"), illnessHistory);
    w.String(QStringLiteral("interrogationConclusion"), interrogationConclusion);
    w.String(QStringLiteral("orderNo"), orderNo);
    w.String(QStringLiteral("recordNo"), recordNo);
    const TAddPrescriptionIdentInfo& i = AddPrescriptionIdentInfo;
    w.BeginObject(QStringLiteral("addPrescriptionIdentInfo"));
    w.String(QStringLiteral("address"), i.address);
    w.String(QStringLiteral("age"), i.age);
    w.String(QStringLiteral("createDoctorIdentNum"), i.createDoctorIdentNum);
    w.String(QStringLiteral("createDoctorName"), i.createDoctorName);
    w.String(QStringLiteral("createDoctorSignImg"), i.createDoctorSignImg);
    w.String(QStringLiteral("createInstitutionCode"), i.createInstitutionCode);
    w.String(QStringLiteral("createInstitutionName"), i.createInstitutionName);
    w.String(QStringLiteral("createInstitutionSignImg"), i.createInstitutionSignImg);
    w.String(QStringLiteral("department"), i.department);
    w.String(QStringLiteral("departmentName"), i.departmentName);
    w.String(QStringLiteral("identNum"), i.identNum);
    w.String(QStringLiteral("phone"), i.phone);
    w.String(QStringLiteral("realName"), i.realName);
    w.String(QStringLiteral("sex"), i.sex);
    w.EndObject();
    if (!visitsPrescriptions.empty()) {
        w.BeginArray(QStringLiteral("visitsPrescriptions"));
        // The pointers here and in the detail list are followed without a test, so whoever fills
        // the record must not add null entries.
        for (const auto& rx : visitsPrescriptions) {
            w.BeginObject();
            w.String(QStringLiteral("prescriptionNo"), rx->prescriptionNo);
            w.String(QStringLiteral("prescriptionType"), rx->prescriptionType);
            if (!rx->visitsPrescriptionDetailEntities.empty()) {
                w.BeginArray(QStringLiteral("visitsPrescriptionDetailEntities"));
                for (const auto& d : rx->visitsPrescriptionDetailEntities) {
                    w.BeginObject();
                    w.String(QStringLiteral("drugCode"), d->drugCode);
                    w.String(QStringLiteral("drugDosage"), d->drugDosage);
                    w.String(QStringLiteral("drugFrequency"), d->drugFrequency);
                    w.String(QStringLiteral("drugName"), d->drugName);
                    w.String(QStringLiteral("drugNum"), d->drugNum);
                    w.String(QStringLiteral("drugSpec"), d->drugSpec);
                    w.String(QStringLiteral("drugType"), d->drugType);
                    w.String(QStringLiteral("drugUnit"), d->drugUnit);
                    w.String(QStringLiteral("drugUsage"), d->drugUsage);
                    w.String(QStringLiteral("measureUnit"), d->measureUnit);
                    w.String(QStringLiteral("medicationDays"), d->medicationDays);
                    w.EndObject();
                }
                w.EndArray();
            }
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return w.Text();
}
