#pragma once
// The record sent to the platform when a consultation ends: what was asked,
// found and prescribed, with the patient's and the doctor's identity.
#include <QString>

#include <memory>
#include <vector>

class TEndVisitsRecord {
public:
    class TAddPrescriptionIdentInfo {
    public:
        QString address, age, createDoctorIdentNum, createDoctorName, createDoctorSignImg, createInstitutionCode,
            createInstitutionName, createInstitutionSignImg, department, departmentName, identNum, phone, realName,
            sex;
    };
    class TAddVisitsPrescription {
    public:
        class TAddVisitsPrescriptionDetail {
        public:
            QString drugCode, drugDosage, drugFrequency, drugName, drugNum, drugSpec, drugType, drugUnit, drugUsage,
                measureUnit, medicationDays;
        };
        QString prescriptionNo;
        QString prescriptionType;
        std::vector<std::unique_ptr<TAddVisitsPrescriptionDetail>> visitsPrescriptionDetailEntities;
    };

    TAddPrescriptionIdentInfo AddPrescriptionIdentInfo;
    QString chiefComplaint, diagnostic, illnessHistory, interrogationConclusion, orderNo, recordNo;
    std::vector<std::unique_ptr<TAddVisitsPrescription>> visitsPrescriptions;

    // The record as the platform reads it: one JSON object, every value a
    // string, members in a fixed order; "visitsPrescriptions" only with a
    // prescription, "visitsPrescriptionDetailEntities" only with a line.
    QString ToJson() const;
};

// A JSON object written member by member in the order given (QJsonObject
// sorts its keys). Values are escaped by Qt's JSON writer.
class TOrderedJsonWriter {
public:
    void BeginObject(const QString& name = QString()); // name empty: an element
    void EndObject();
    void BeginArray(const QString& name); // name empty: an array element
    void EndArray();
    void String(const QString& name, const QString& value);
    QString Text() const { return m_out; }

private:
    void Comma();
    void Name(const QString& name);
    QString m_out;
    std::vector<bool> m_first;
};

// A string value as JSON writes it, quotes included.
QString JsonQuoted(const QString& value);
