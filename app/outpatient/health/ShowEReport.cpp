/*
 * Builds the address of a report from a site base and a record id, and shows a given address in a
 * modal browser form.
 */
#include "ShowEReport.h"

#include "uILogger.h"
#include "uModalHost.h"

#include <QPointer>

TfrmShowEReport::TfrmShowEReport(QWidget* parent) : TBrowserForm(QStringLiteral("电子体检报告预览"), parent)
{
    setObjectName(QStringLiteral("frmShowEReport"));
    SetClientSize(1055, 928, true);
}

QString TfrmShowEReport::Address() const
{
    Logger()->Debug(QStringLiteral("随访包地址：") + eReportUrl);
    return eReportUrl;
}

QString TfrmShowEReport::ReportAddress(const QString& caseHistoryUrl, const QString& id)
{
    // The base is joined as it stands, so it must end with a slash. An id "A&1" becomes "A%261"
    // and cannot start a second query parameter.
    return caseHistoryUrl + QStringLiteral("newEmr/healthCheckup.html?mainInfoId=") +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void TfrmShowEReport::Open(QWidget* opener, const QString& eReportUrl)
{
    auto* form = new TfrmShowEReport(opener);
    RegisterBrowserForm(form);
    form->eReportUrl = eReportUrl;
    QPointer<TfrmShowEReport> guard(form);
    ExecModal(form);
    if (guard)
        guard->deleteLater();
}
