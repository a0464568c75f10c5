#pragma once
// One row of tb_template_info: a case-history, Western or Chinese-medicine
// prescription template. Fields() lists the columns in table order with the
// rule that decides each written value.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttb_template_infoEntity {
public:
    QString template_id;
    QString template_name;
    QString py_code;
    QString wb_code;
    QString template_type;      // "1" case history, "2" Western, "3" Chinese medicine
    QString template_property;  // "1" general, "2" personal
    QString user_id;
    QString template_content;   // Base64 of the content's JSON text, one line
    QDateTime create_time;
    QString create_user;
    QDateTime update_time;
    QString update_user;
    QString institution_id;

    // Copies all thirteen values; nullptr throws std::invalid_argument.
    void Assign(const Ttb_template_infoEntity* Source);

    static const std::vector<visitrow::TField<Ttb_template_infoEntity>>& Fields();
};
