#pragma once
// One picture of a drug (a tb_drug_img row): nine texts.
#include <QString>

class TTbDrugImg {
public:
    QString create_time;
    QString create_user;
    QString img_url;
    QString drug_code;
    QString drug_img_id;
    QString img_path;
    QString institution_id;
    QString update_time;
    QString update_user;

    // Copies all nine; given none it does nothing.
    void Assign(const TTbDrugImg* Source)
    {
        if (Source) *this = *Source;
    }
};
