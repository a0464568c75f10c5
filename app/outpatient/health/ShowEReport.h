#pragma once
// The electronic checkup report viewer (电子体检报告预览): a report kept on
// the record site, shown in the browser.
#include "uBrowserForm.h"

class TfrmShowEReport : public TBrowserForm {
    Q_OBJECT
public:
    explicit TfrmShowEReport(QWidget* parent = nullptr);
    QString eReportUrl;
    // Logs the address it is about to load.
    QString Address() const override;

    // The record site's address of a report: the base, then
    // "newEmr/healthCheckup.html?mainInfoId=" and the id encoded.
    static QString ReportAddress(const QString& caseHistoryUrl, const QString& id);
    static void Open(QWidget* opener, const QString& eReportUrl);

protected:
    bool HideOnClose() const override { return true; }
};
