#pragma once
// The medical-history page (历史病历): the patient's case records on the
// platform from any institution for a range of dates, the consent asked for
// chosen records, and an authorised record opened in the record viewer.
#include "uHealthListPage.h"

class TfamMedicalHistory : public THealthListPage {
    Q_OBJECT
public:
    explicit TfamMedicalHistory(QWidget* parent = nullptr);

    QPushButton* btn_onlineEMR;

    static constexpr int PageLimit = 15;
    static constexpr int MaxPages = 1000;

    // 查询病历: every page of records in the range, then their consent states.
    void btn_onlineEMRClick();
    void Query() override { btn_onlineEMRClick(); }
    // An authorised record in the record viewer.
    void cxgrdbtblvw_listCellDblClick(int row) override;
    // "门诊病历" for "1", "住院病历" for "2", "体检报告" for "3", else the value.
    static QString RecordKindText(const QString& visitsType);

protected:
    bool PrepareRequest() override;
    QString RequestKeys() const override { return m_keys.join(QLatin1Char(',')); }
    QList<TOrderedJson> RequestArray() const override { return m_request; }
    QList<TOrderedJson> DisplayArray() const override { return m_display; }
    QString RequestLogText() const override { return QStringLiteral("历史病历请求数据(通过融云自定义消息发送)="); }
    bool RowHasKey(THealthTable* table, int row, const QString& key) const override;
    bool RowPending(int row) const override;
    QString TimeField() const override { return QStringLiteral("visits_time"); }
    QString StateField() const override { return QStringLiteral("authorize_state"); }
    QString SelectField() const override { return QStringLiteral("in_select"); }

private:
    // The row is the patient's and the signed-in doctor's.
    bool OwnRow(int row) const;
    QStringList m_keys;
    QList<TOrderedJson> m_request, m_display;
};
