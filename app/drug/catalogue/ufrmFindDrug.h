#pragma once
// The search dialog of the cloud drug library: the user types a name, the
// library's drugs of that name are listed as the user pauses, pages of 16
// are added as the user reaches the last row, and Enter or a double click
// picks one. The caller reads drugId and takes the record from PageDict.
#include "uDrugController.h"
#include "uFormBase.h"

#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;
class TInputIdleWatch;

class TFindDrugForm : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TFindDrugForm(const TDrugCatalogueKind& kind = TDrugCatalogueKind::Western(), QWidget* parent = nullptr);
    ~TFindDrugForm() override;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_search;
    QTableView* cxgrdbtblvw1;
    QStandardItemModel* FResult;    // the result table
    QLabel* lbl_empty;              // the grid's empty-table text
    QLabel* lbl_hint;
    QTimer* tmrCheckInput;
    TInputIdleWatch* FIdle;

    QString FLastFindStr;
    bool Flag = false;
    int RecMark = -1;
    QString drugId;
    int pageCount = 1;
    int totalPageCount = 0;
    std::unique_ptr<TJavaDrugDict> PageDict;

    // One tick of the input check: searches when the user paused, the
    // text has two characters or more and changed.
    void CheckInput();
    // The next page, when the last row is current and pages remain.
    void FetchNextPage();
    // The empty-table text shown.
    QString EmptyText() const;

public slots:
    void done(int r) override;

protected:
    // With the view model of a twin catalogue (the herbal search).
    TFindDrugForm(const TDrugCatalogueKind& kind, std::unique_ptr<TDrugController> controller, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void pick();
    void setEmptyText(const QString& text);
    void refreshEmpty();

    const TDrugCatalogueKind& m_kind;
    std::unique_ptr<TDrugController> FDrugController;
    bool m_busy = false;     // a request is awaited
    bool m_closed = false;   // closed while it was
};
