#pragma once
// The platform's replies about a patient's health data: the vital signs of
// each day and the checkup reports. Members are read by their JSON names; a
// member that is missing (or of another kind) gives an empty text or 0.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One day of vital signs.
struct THealthEntity {
    int bloodOxygen = 0;
    int breathing = 0;
    int checkUpCount = 0;
    QString dataDay;
    double drinkingWater = 0;
    int hbp = 0; // high (systolic) blood pressure
    int heart = 0;
    int lbp = 0; // low (diastolic) blood pressure
    double sleep = 0;
    int step = 0;
    double temperature = 0;
    int useDrugCount = 0;
    int visitsDetailsCount = 0;
    int vitalCapacity = 0;

    static THealthEntity FromJson(const QJsonObject& o);
};

struct THealthResponse {
    int code = 0;
    std::vector<THealthEntity> data;
    QString message;

    // Nullptr when the text is not a JSON object.
    static std::unique_ptr<THealthResponse> FromJsonString(const QString& json, QString* error = nullptr);
};

// One checkup report. physicalType: 1 a PDF file, 2 a page of the record site.
struct THealthCheckupEntity {
    int age = 0;
    QString dataStatus;
    QString id;
    QString idNo;
    QString idNoAdress;
    QString mobileNumber;
    QString nation;
    QString physicalDate;
    QString physicalInstitution;
    int physicalType = 0;
    QString physicalTypeDesc;
    QString realName;
    QString reportUrl;
    QString sex;

    static THealthCheckupEntity FromJson(const QJsonObject& o);
};

// One page of reports.
struct THealthCheckupData {
    int currPage = 0;
    std::vector<THealthCheckupEntity> list;
    int pageSize = 0;
    int totalCount = 0;
    int totalPage = 0;

    static THealthCheckupData FromJson(const QJsonObject& o);
};

struct THealthCheckupResponse {
    int code = 0;
    THealthCheckupData data;
    QString message;

    static std::unique_ptr<THealthCheckupResponse> FromJsonString(const QString& json, QString* error = nullptr);
};

using THealthCheckupResponseList = std::vector<std::unique_ptr<THealthCheckupResponse>>;
