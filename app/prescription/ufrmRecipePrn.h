#pragma once
// 打印处方: one or more prescriptions of one visit as the printed
// prescription form, previewed and printed on the configured printer.
//
//   TfrmRecipePrn::Execute(this, outpatientNo, "'CF1','CF2'", 0, false, "1");
//
// or create it, set the five opening values, show it modally and free it.
// At the first show it fetches the signature pictures that are missing from
// data/ (each fetched picture's new file name is written into every header
// of the visit), reads the two data sets and prepares the preview and the
// print report from reports/RecipeInfo.xml or reports/CNRecipeInfo.xml.
// 打印 prints on PrintName with PrintNum copies and no dialog (see
// reportPrint.h for where a print goes when that printer is not there);
// 关闭 closes.
#include "reportEngine.h"
#include "reportPrint.h"
#include "uFormBase.h"

#include <QString>

class QPushButton;
namespace report { class TReportPreview; }

class TfrmRecipePrn : public TBorderlessDialog {
    Q_OBJECT
    Q_PROPERTY(QString outpatientNo MEMBER outpatientNo)
    Q_PROPERTY(QString RecipeNo MEMBER RecipeNo)
    Q_PROPERTY(int histag MEMBER histag)
    Q_PROPERTY(bool IsChinese MEMBER IsChinese)
    Q_PROPERTY(QString local_flag MEMBER local_flag)
public:
    Q_INVOKABLE explicit TfrmRecipePrn(QWidget* parent = nullptr);

    // Opens the window for these prescriptions, modally, and frees it.
    static void Execute(QWidget* parent, const QString& outpatientNo, const QString& RecipeNo, int histag,
                        bool IsChinese, const QString& local_flag);

    // The opening values.
    QString outpatientNo;
    QString RecipeNo;    // 'CF1','CF2'
    int histag = 0;      // 1: the history tables
    bool IsChinese = false;
    QString local_flag;

    QLabel* lbl_title;
    QToolButton* btn_close;
    report::TReportPreview* frxPreview1;
    QPushButton* btn_print;
    QPushButton* btn_exit;

    // The preview report and the print report.
    report::TReport frxReport1;
    report::TReport frxReport2;

    // Report functions. DelEscape: every "\/" becomes "/". FMTSpecialNotes:
    // the check-list text of special notes made readable (";1:X2:YZ" ->
    // "X,YZ").
    static QString DelEscape(const QString& str);
    static QString FMTSpecialNotes(const QString& str);

    // The steps of the first show: signatures, data sets, both reports.
    void Prepare();
    // 打印. The result of the last print (for tests).
    void Print();
    report::TPrintResult LastPrint;
    // What the user is told when a print went to a PDF file instead of the
    // printer named.
    static QString PdfNotice(const QString& printerName, const QString& pdfFile);

    // The template file for IsChinese.
    QString TemplateFile() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fetchSignatures(const struct TRecipePrnRequest& r);
    void setupReport(report::TReport& rep, const struct TRecipePrnRequest* r);
    bool m_prepared = false;
};
