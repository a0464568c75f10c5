#pragma once
// What the three health pages (vital signs, checkup reports, case records)
// share: the page contract their host fills before init, the host contract,
// and the consent of the patient, asked through the platform and polled
// until it is given or refused.
//
// A host (the visit form, Tag 0; the online consultation window, Tag 1)
// creates each page once, sets IdNum, ParentWndForm, RYUserId and Tag, calls
// init and shows it. The host is found behind ParentWndForm as an
// IHealthPageHost; a window that is not one counts as an enabled host that
// is not shown read-only.
#include "uHealthTable.h"
#include "uOrderedJson.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>

#include <functional>

class QPushButton;
class QTimer;

class IHealthPageHost {
public:
    virtual ~IHealthPageHost() = default;
    // The visit form shows a visit read-only.
    virtual bool LegalShowMode() const { return false; }
    // The consultation window's iIsEnable: 1 the consultation can still be
    // worked on, 2 not.
    virtual int IsEnable() const { return 1; }
    // True for the online consultation window: its page shows the consent
    // requests sent from the pages.
    virtual bool IsConsultationWindow() const { return false; }
    // Runs the script in the main frame of the window's page (script address
    // "about:blank", line 0).
    virtual void RunPageScript(const QString& script) { (void)script; }
};

// Kinds of consent (authType).
enum THealthAuthType : int { hatRecords = 1, hatSigns = 2, hatCheckups = 3 };

class THealthPageBase : public QFrame {
    Q_OBJECT
public:
    THealthPageBase(int authType, QWidget* parent = nullptr);

    // The page contract, set by the host before init.
    QString IdNum;
    QString MobilePhone; // only for the registration check of a patient without a 15- or 18-character IdNum
    QPointer<QWidget> ParentWndForm;
    QString RYUserId;
    int Tag = 0; // 0 the visit form, 1 the consultation window

    virtual void init() {}

    int AuthType() const { return m_authType; }
    // "病历", "体征数据", "体检报告".
    static QString AuthTypeName(int authType);
    // The host behind ParentWndForm, nullptr when it is none.
    IHealthPageHost* Host() const;

    // "申请授权": the consent request (offline refusal, registration check,
    // the page's preparation, the request by Tag, the display in the
    // consultation page).
    void RequestConsent();
    // Withdraws earlier requests of this kind (and key, for records and
    // reports). True when the platform answered code "0" or nothing.
    bool DeleteVisitsAuthRecord(const QString& patientIdNumber, const QString& doctorIdNumber,
                                const QString& key = QString());
    // Reads the patient's consent of this kind for the signed-in doctor and
    // hands each answer to ApplyAuthState.
    void QueryVisitsAuthState();
    // Writes the state into the rows of the key (RowHasKey), their selection
    // back to "否". A row that cannot be written ends the scan.
    void SetAuthState(THealthTable* table, const QString& key, const QString& state);

    // The poll of the consent state, every 5 seconds unless told otherwise;
    // it stops itself when nothing is pending.
    QTimer* tmr_poll;
    void SetPollInterval(int ms);
    void StartPolling();

    // The page's "申请授权" button: disabled while a request is on its way.
    QPointer<QPushButton> btn_apply;

    // The clock of the pages' periods and ranges (tests set their own).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // The display script handed to the consultation page for a display text:
    // a call of stege with the text as one JSON string literal.
    static QString DisplayScript(const QString& displayText);

protected:
    // The page's own step of a request: what it may request, the withdrawal
    // of earlier requests, the rows marked "已申请". False stops the request.
    virtual bool PrepareRequest() = 0;
    // The keys of the request ("0" for vital signs).
    virtual QString RequestKeys() const = 0;
    // The elements of the request array (outpatientNo, institutionCode,
    // visitsTime, diagnostic, doctor_id, authType, doctor_id_number) and of
    // the display array (visitsTime, diagnostic, authType, authTypeI).
    virtual QList<TOrderedJson> RequestArray() const = 0;
    virtual QList<TOrderedJson> DisplayArray() const = 0;
    // The text the request's body is logged with.
    virtual QString RequestLogText() const = 0;
    // The platform took the request (before "授权请求已发送！" is shown).
    virtual void RequestSent() {}
    // A consent answer: "已授权" or "已拒绝" for the key (orderNo for Tag 0,
    // emrNo for Tag 1).
    virtual void ApplyAuthState(const QString& key, const QString& state) = 0;
    // True while some request waits for its answer.
    virtual bool HasPendingRequest() const = 0;
    // The row belongs to the key (pages with lists).
    virtual bool RowHasKey(THealthTable* table, int row, const QString& key) const
    {
        (void)table; (void)row; (void)key;
        return false;
    }
    // Column names of the state and selection in the page's table.
    virtual QString StateField() const { return QStringLiteral("zt"); }
    virtual QString SelectField() const { return QStringLiteral("xz"); }

private:
    void SendRequest(const QPointer<THealthPageBase>& self);
    void PollTick();

    int m_authType;
};
