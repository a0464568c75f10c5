#pragma once
// The queries of the general fee-item catalogue (收费项目: every fee item of
// any cost type) and of its editor.
#include "utb_dict_medicalEntity.h"

#include <QStringList>

#include <memory>

class TQuery;

class TDictMedicalController {
public:
    // Every visible row (the platform's and the institution's), of any cost
    // type, usable or not, into the page's query.
    static bool LoadList(TQuery* AQuery);
    // Deletes the row when it is the institution's (its code or its id);
    // rows deleted (0 for a row of neither) or -1.
    static int DeleteOwnItem(const QString& item_id);

    // The visible row of that item_id; none when there is none.
    static std::unique_ptr<Ttb_dict_medicalEntity> QueryVisible(const QString& item_id);

    // The editor's lists, read on the caller's connection: the names of the
    // usable rows of a dictionary (platform or own) and of the departments.
    static QStringList DictNames(TQuery* AQuery, const QString& dictType);
    static QStringList DivisionNames(TQuery* AQuery);

    // Whether a visible row of any cost type has the code (trimmed), the row
    // Aitem_id left out when ATag is not 0: 1 taken, 0 free, -1 the check
    // failed.
    static int ItemCodeIsExist(int ATag, const QString& ACode, const QString& Aitem_id);
    // division_code of the first department (platform or own) of that name;
    // empty when there is none.
    static QString DivisionCode(const QString& divisionName);

    // The editor's writes. A change sets is_edit 1, the item's codes, names,
    // unit, price, cost type, usable flag, department and update_time of the
    // row; an add writes a new row of the institution with is_edit 1,
    // create_time now and no update_time. Rows written or -1.
    static int AddItem(const Ttb_dict_medicalEntity& AEntity);
    static int ChangeItem(const Ttb_dict_medicalEntity& AEntity, const QString& Aitem_id);
};
