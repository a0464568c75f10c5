#pragma once
// The views of one stored bill (入库单详情, 出库单详情) or stock-take
// (盘点单详情): the bill as its printed page in the window, and 打印 with the
// clinic's print settings. Opened from the bill list pages by a double
// click; the opener frees it.
#include "reportEngine.h"
#include "reportPrint.h"
#include "uFormBase.h"
#include "uIDataVisit.h"
#include "ufrmBillsList.h"

class QLabel;
class QPushButton;
class QToolButton;
namespace report {
class TReportPreview;
}

class TfrmBillsView : public TBorderlessDialog {
    Q_OBJECT
public:
    TfrmBillsView(TfrmBillsList::Kind kind, QWidget* parent);

    // The bill or stock-take to show; set before the window is shown.
    QString NowBillsId;

    TQuery fdqry_head;   // "frxDBDataset1"
    TQuery fdqry_lines;  // "frxDBDataset2"
    report::TReportPreview* frxPreview1;
    report::TReport frxReport1;   // the preview's
    report::TReport frxReport2;   // the print's
    report::TPrintResult LastPrint;
    QLabel* lbl_title;
    QPushButton* btn_print;
    QPushButton* btn_exit;
    QToolButton* btn_close;

    QString TemplateFile() const;
    // The type name of a bill type code ("" for codes other than 1-7).
    static QString BillsTypeDisplayText(const QString& AText);

    void btn_printClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void prepare(report::TReport& r);
    TfrmBillsList::Kind m_kind;
};
