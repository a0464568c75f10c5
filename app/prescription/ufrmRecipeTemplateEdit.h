#pragma once
// The Western template editor (添加西药处方模板 / 修改西药处方模板): the
// Western prescription editor in template mode. The same fields, drug
// lookup, units, prices, quantities, checks and lines, over the plain drug
// table without stock; a line goes at once by its 操作 column; 保存 keeps the
// lines as the content of a template (name, 通用模板 or 个人模板).
//
// Opened by the template page: Tag 0 adds a template, Tag 1 changes the one
// of TemplateId; shown modally, freed afterwards.
#include "ufrmClinicRecipe.h"

class QRadioButton;

class TfrmRecipeTemplateEdit : public TfrmClinicRecipe {
    Q_OBJECT
public:
    explicit TfrmRecipeTemplateEdit(QWidget* parent = nullptr);

    QString TemplateId;

    QLineEdit* edt_name;        // at most 32 characters
    QRadioButton* rbtn_general; // 通用模板
    QRadioButton* rbtn_private; // 个人模板

    // 保存.
    void btn_SaveTemplateClick() override;

protected:
    void FormShow() override;
};
