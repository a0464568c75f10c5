#pragma once
// The page of the registration fees (menu 挂号费维护): the fee of every
// doctor, with 添加, 修改 and 删除.
#include "uIDataVisit.h"

#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

class TfrmClincRegFee : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmClincRegFee(QWidget* parent = nullptr);

    QPushButton* btn_add;
    QPushButton* btn_edit;
    QPushButton* btn_delete;
    QTableView* cxgrdbtblvwList;
    QStandardItemModel* fdqry_list_view;   // what the grid shows of fdqry_list
    TQuery fdqry_list;

    // crf_id of the row clicked last.
    QString select_id;

    void btn_addClick();
    void btn_editClick();
    void btn_deleteClick();

public slots:
    // Loads the list again; called when the page is shown or selected again.
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rowClicked(int row);
};
