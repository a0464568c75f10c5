#pragma once
// The platform account record that the account pages work with.
#include <QJsonObject>
#include <QString>

class TAccountEntity {
public:
    QString accEmail;
    QString accName;
    QString account;
    QString accountId;
    QString accPhone;
    QString accToken;
    QString accUrl;
    QString belongInstitutionId;
    QString clientIp;
    QString createTime;
    QString createUserId;
    int curflag = 0;
    QString doctorId;
    int isDelete = 0;
    int isUsable = 0;
    QString loginTime;
    QString operatorStr;
    QString password;
    QString remark;
    QString responsibleInstitutionId;
    QString dataSource;
    QString token;
    QString updateTime;
    QString updateUserId;

    // Copies all 24 values of source. Assigning nothing is refused with
    // std::invalid_argument, as a copy from nothing cannot mean anything.
    void Assign(const TAccountEntity* source);

    // Fills every field from the platform's account object: the member of
    // the same name, "operator" into operatorStr and "source" into
    // dataSource; integers as the reply readers read them (not a whole
    // number: 0).
    void readJson(const QJsonObject& o);
};
