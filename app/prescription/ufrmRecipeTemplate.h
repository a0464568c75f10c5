#pragma once
// The page of the Western prescription templates (menu 西药处方模板维护):
// the signed-in user's personal and the institution's general Western
// templates, newest first, each with a summary of its lines; 添加, 修改 and
// 删除 through the template editor TfrmRecipeTemplateEdit.
#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

class TfrmRecipeTemplate : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmRecipeTemplate(QWidget* parent = nullptr);

    // "name(countunit)；" per line of a stored Western content, the last
    // "；" removed; empty when the content cannot be read.
    static QString ContentSummary(const QString& template_content);

    QPushButton* btn_add;
    QPushButton* btn_edit;
    QPushButton* btn_delete;
    QTableView* cxgrdbtblvwList;
    QStandardItemModel* fdmtbl_list;

    // template_id of the row clicked last; empty when none.
    QString NowSelectId;

    void btn_addClick();
    void btn_editClick();
    void btn_deleteClick();

public slots:
    // Loads the list again; run when the page is shown or selected again.
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rowClicked(int row);
    bool m_shown = false;
};
