#pragma once
// The vital-signs page (历史体征数据): the patient's daily measurements from
// the platform's health app for a period, once the patient consented. The
// label is the page's only record of the consent state.
#include "WindowMessages.h"
#include "uHealthPage.h"

class QLabel;
class QTableView;

class TfamSignsHistory : public THealthPageBase {
    Q_OBJECT
public:
    explicit TfamSignsHistory(QWidget* parent = nullptr);

    QLabel* sclblAuthStatus;
    QPushButton* btn_SevenDays;   // tag 1: the last 144 hours
    QPushButton* btn_OneMonth;    // tag 2: one calendar month back
    QPushButton* btn_ThreeMonths; // tag 3: three calendar months back
    QPushButton* btn_OneYear;     // tag 4: twelve calendar months back
    QPushButton* btn_Apply;
    QTableView* cxgrd_list;
    THealthTable* fdmtbl_list;

    // The table defined again, "状态：未授权", the periods and the grid
    // waiting for a consent, no poll; the consultation window's state
    // decides the request button.
    void init() override;
    // The period of the button's tag; any other tag asks for nothing.
    void btn_SevenDaysClick(QPushButton* sender);
    // The bounds of a period ending now ("yyyy-MM-dd HH:mm:ss"); empty for
    // an unknown tag.
    static QPair<QString, QString> Period(int tag, const QDateTime& now);

    // The page's window: message 2030 reads the consent state again.
    platform::WindowHandle Handle() const { return m_window.handle(); }

protected:
    bool PrepareRequest() override;
    QString RequestKeys() const override { return QStringLiteral("0"); }
    QList<TOrderedJson> RequestArray() const override;
    QList<TOrderedJson> DisplayArray() const override;
    QString RequestLogText() const override { return QStringLiteral("体征请求数据(通过融云自定义消息发送)="); }
    void RequestSent() override;
    void ApplyAuthState(const QString& key, const QString& state) override;
    bool HasPendingRequest() const override;

private:
    void SetPeriodsEnabled(bool enabled);
    platform::WindowRegistration m_window;
};
