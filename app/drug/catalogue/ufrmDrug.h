#pragma once
// The page of a drug catalogue (menu 西成药维护): the institution's drugs of
// the catalogue's types with 添加, 修改 and 删除; a find panel under the grid
// narrows the rows.
#include "uDrugCatalogueKind.h"
#include "uIDataVisit.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;
class TDrugController;
class TDrugListModel;

class TfrmDrug : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmDrug(QWidget* parent = nullptr);
    explicit TfrmDrug(const TDrugCatalogueKind& kind, QWidget* parent = nullptr);
    ~TfrmDrug() override;

    QPushButton* btn_add;
    QPushButton* btn_edit;
    QPushButton* btn_delete;
    QTableView* cxgrdbtblvw1;
    QLineEdit* edt_find;                 // the find panel
    TDrugListModel* fdqry_view;          // what the grid shows of fdqry1, with the find panel's filter
    TQuery fdqry1;
    std::unique_ptr<TDrugController> FDrugController;

    void btn_addClick();
    void btn_editClick();
    void btn_deleteClick();
    // A click on a row of the grid (a row of the grid as shown).
    void RowClicked(int shownRow);

    // A name as the grid shows it: the first n characters and "..." when longer.
    static QString CutText(const QString& text, int n);

public slots:
    // Loads the list again; called when the page is shown or selected again.
    void init();

protected:
    // With the view model of a twin catalogue, made over the page's list
    // query (the herbal page).
    TfrmDrug(const TDrugCatalogueKind& kind, const std::function<std::unique_ptr<TDrugController>(TQuery*)>& makeController,
             QWidget* parent);
    void showEvent(QShowEvent* e) override;
    // The dialog that adds (tag 0) or edits (1) a drug; overridden by the
    // herbal page.
    virtual void openDialog(int tag, const QString& drugId);

private:
    void fillGrid();
    const TDrugCatalogueKind& m_kind;
};
