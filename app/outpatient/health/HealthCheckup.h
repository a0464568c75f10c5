#pragma once
// The checkup-report page (历史体检报告): the patient's checkup reports on the
// platform for a range of dates, the consent asked for chosen reports, and an
// authorised report opened in its viewer (a PDF file, or a page of the
// record site).
#include "uHealthListPage.h"

class TfamHealthCheckup : public THealthListPage {
    Q_OBJECT
public:
    explicit TfamHealthCheckup(QWidget* parent = nullptr);

    QPushButton* btn_find;

    // 查询体检报告.
    void btn_findClick();
    void Query() override { btn_findClick(); }
    // An authorised report: kind 1 with an address in the PDF viewer, kind 2
    // with an id in the e-report viewer; anything else opens nothing.
    void cxgrdbtblvw_listCellDblClick(int row) override;

protected:
    bool PrepareRequest() override;
    QString RequestKeys() const override { return m_keys.join(QLatin1Char(',')); }
    QList<TOrderedJson> RequestArray() const override { return m_request; }
    QList<TOrderedJson> DisplayArray() const override { return m_display; }
    QString RequestLogText() const override { return QStringLiteral("体检请求数据(通过融云自定义消息发送)="); }
    bool RowHasKey(THealthTable* table, int row, const QString& key) const override;
    bool RowPending(int) const override { return true; }
    QString TimeField() const override { return QStringLiteral("tjsj"); }

private:
    QStringList m_keys;
    QList<TOrderedJson> m_request, m_display;
};
