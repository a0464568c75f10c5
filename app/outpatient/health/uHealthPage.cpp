/*
 * Carries a consent request from a health page to the platform and brings the patient's answer
 * back. RequestConsent checks the patient, lets the page prepare its rows and posts through
 * SendRequest, whose address and body depend on Tag. An accepted request starts tmr_poll; each
 * tick reads the answers with QueryVisitsAuthState, which hands them to the page's ApplyAuthState,
 * and SetAuthState can write them into a table. A page may be destroyed while a call is under way,
 * so a QPointer to it is tested before its members are used again.
 */
#include "uHealthPage.h"

#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kCaption = QStringLiteral("提示");

QJsonObject ObjectOf(const QString& reply)
{
    // A reply that is not a JSON object gives an empty object here, so the callers' checks treat
    // it like an answer without a success code.
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

} // namespace

THealthPageBase::THealthPageBase(int authType, QWidget* parent) : QFrame(parent), m_authType(authType)
{
    tmr_poll = new QTimer(this);
    tmr_poll->setObjectName(QStringLiteral("tmr_poll"));
    tmr_poll->setInterval(5000);
    connect(tmr_poll, &QTimer::timeout, this, &THealthPageBase::PollTick);
}

QString THealthPageBase::AuthTypeName(int authType)
{
    switch (authType) {
    case hatRecords: return QStringLiteral("病历");
    case hatSigns: return QStringLiteral("体征数据");
    case hatCheckups: return QStringLiteral("体检报告");
    default: return QString();
    }
}

IHealthPageHost* THealthPageBase::Host() const
{
    // The cast crosses from QWidget to an unrelated interface, which needs the window's run-time
    // type; a destroyed window or one that is no host gives nullptr, so callers must test the
    // result.
    return dynamic_cast<IHealthPageHost*>(ParentWndForm.data());
}

void THealthPageBase::SetPollInterval(int ms)
{
    tmr_poll->setInterval(ms);
}

void THealthPageBase::StartPolling()
{
    tmr_poll->start();
}

void THealthPageBase::PollTick()
{
    // Stopped while the state is read, so a slow answer is never asked for
    // twice; started again while something is pending.
    tmr_poll->stop();
    const QPointer<THealthPageBase> self(this);
    QueryVisitsAuthState();
    // The pending test comes after the answers were handed to the page, so the tick that brings
    // the last one does not start the timer again. A failed read changes nothing, and a request
    // still pending is asked for at the next tick.
    if (self && HasPendingRequest())
        tmr_poll->start();
}

QString THealthPageBase::DisplayScript(const QString& displayText)
{
    // The JSON writer escapes the text whole (quotes, backslashes, line
    // ends), so whatever it holds stays one argument.
    return QStringLiteral("stege(") + TOrderedJson::Value(displayText) + QStringLiteral(");");
}

void THealthPageBase::RequestConsent()
{
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, mbOk, miError);
        return;
    }
    if (IdNum.trimmed().isEmpty())
        return;
    const QPointer<THealthPageBase> self(this);
    // An IdNum of 15 or 18 characters is checked itself; one of another length, such as a
    // 9-character passport number, makes the check use MobilePhone.
    const bool registered = QueryDappUserExists(IdNum.length() == 15 || IdNum.length() == 18 ? IdNum : MobilePhone);
    if (!self)
        return;
    if (!registered) {
        ShowMsgBox(QStringLiteral("该患者未在Qirun健康客户端上注册并通过实名验证！"), kCaption, mbOk, miInfo);
        return;
    }
    // Nothing has been sent yet, so a page that refuses here leaves no request behind; self is
    // tested afterwards because the page may be gone when the call returns.
    if (!PrepareRequest() || !self)
        return;
    if (btn_apply)
        btn_apply->setEnabled(false);
    SendRequest(self);
    // Enabled again however the request ended, so that it can be repeated.
    if (self && btn_apply)
        btn_apply->setEnabled(true);
}

void THealthPageBase::SendRequest(const QPointer<THealthPageBase>& self)
{
    const QString kind = QString::number(m_authType);
    if (Tag == 0) {
        TOrderedJson body;
        body.add(QStringLiteral("patientIdNumber"), IdNum)
            .add(QStringLiteral("doctorIdNumber"), QString(RunConfig.DoctorIdNumber))
            .add(QStringLiteral("doctorName"), QString(RunConfig.NowDoctor_UserName))
            .add(QStringLiteral("emrNo"), RequestKeys())
            .add(QStringLiteral("authType"), kind);
        const QString json = body.toJson();
        Logger()->Debug(RequestLogText() + json);
        const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/dapp/sendOrderOfflineAuthMessage"),
                                       RunConfig.Token.get(), json);
        if (!self || reply.isEmpty())
            return;
        const QJsonObject o = ObjectOf(reply);
        const QString code = GetJsonValue(o, QStringLiteral("code"));
        // The poll is started and the page told before the message box, so nothing of the page is
        // needed once the box closes. Codes other than 200 and 500 end without a message.
        if (code == QLatin1String("200")) {
            StartPolling();
            RequestSent();
            ShowMsgBox(QStringLiteral("授权请求已发送！"), kCaption, mbOk, miInfo);
        } else if (code == QLatin1String("500")) {
            ShowMsgBox(QStringLiteral("信息发送失败！") + GetJsonValue(o, QStringLiteral("message")), kCaption, mbOk,
                       miError);
        }
        return;
    }

    TOrderedJson body;
    // The array is passed through add as text, not through addRaw, so content is sent as one
    // quoted string with the array's own quotes escaped.
    body.add(QStringLiteral("content"), TOrderedJson::Array(RequestArray()))
        .add(QStringLiteral("fromUserId"), QString(RunConfig.NowLoginUserID))
        .add(QStringLiteral("objectName"), QStringLiteral("app:author"))
        .add(QStringLiteral("pushContent"), QStringLiteral("app:author"))
        .add(QStringLiteral("pushData"), QStringLiteral("0"))
        .add(QStringLiteral("toUserId"), RYUserId)
        .add(QStringLiteral("authType"), kind);
    const QString json = body.toJson();
    Logger()->Debug(RequestLogText() + json);
    const QString reply =
        PostJson(RunConfig.Platform_server + QStringLiteral("/sys/rongcloud/otoMessage"), RunConfig.Token.get(), json);
    if (!self)
        return;
    if (!reply.isEmpty()) {
        const QJsonObject o = ObjectOf(reply);
        if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0")) {
            ShowMsgBox(QStringLiteral("信息发送失败！") + GetJsonValue(o, QStringLiteral("message")), kCaption, mbOk,
                       miError);
            return;
        }
        StartPolling();
        RequestSent();
        ShowMsgBox(QStringLiteral("授权请求已发送！"), kCaption, mbOk, miInfo);
        // DisplayArray and Host below work on the page, so it must have outlived the message box.
        if (!self)
            return;
    }
    // For an array [{"authType":"1"}] the text is +[{"authType":"1"}], and DisplayScript turns it
    // into stege("+[{\"authType\":\"1\"}]");
    const QString display = QStringLiteral("+") + TOrderedJson::Array(DisplayArray());
    Logger()->Debug(display);
    IHealthPageHost* host = Host();
    if (host && host->IsConsultationWindow())
        host->RunPageScript(DisplayScript(display));
}

bool THealthPageBase::DeleteVisitsAuthRecord(const QString& patientIdNumber, const QString& doctorIdNumber,
                                             const QString& key)
{
    TOrderedJson body;
    body.add(QStringLiteral("patientIdNumber"), patientIdNumber)
        .add(QStringLiteral("doctorIdNumber"), doctorIdNumber)
        .add(QStringLiteral("doctorName"), QString(RunConfig.NowDoctor_UserName));
    // A withdrawal for vital signs goes out without emrNo and names only patient, doctor and kind;
    // records and reports are narrowed by their key.
    if (m_authType != hatSigns)
        body.add(QStringLiteral("emrNo"), key);
    body.add(QStringLiteral("authType"), QString::number(m_authType));
    const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/visitsRecordAuth/customDelete"),
                                   RunConfig.Token.get(), body.toJson());
    // An empty reply counts as success; false needs a reply whose code is not 0.
    return reply.isEmpty() || GetJsonValue(ObjectOf(reply), QStringLiteral("code")) == QLatin1String("0");
}

void THealthPageBase::QueryVisitsAuthState()
{
    const QString id = IdNum.trimmed();
    const QString doctor = QString(RunConfig.DoctorIdNumber).trimmed();
    if (id.isEmpty() || doctor.isEmpty())
        return;
    const QPointer<THealthPageBase> self(this);
    const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/visitsRecordAuth/list?") +
                                      EncodeQuery({{QStringLiteral("doctorIdNumber"), doctor},
                                                   {QStringLiteral("patientIdNumber"), id},
                                                   {QStringLiteral("page"), QStringLiteral("1")},
                                                   {QStringLiteral("limit"), QStringLiteral("100")},
                                                   {QStringLiteral("authType"), QString::number(m_authType)}}),
                                  RunConfig.Token.get());
    if (!self || reply.isEmpty())
        return;
    const QJsonObject o = ObjectOf(reply);
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
        return;
    const QJsonArray list = o.value(QLatin1String("page")).toObject().value(QLatin1String("list")).toArray();
    const QString keyName = Tag == 0 ? QStringLiteral("orderNo") : QStringLiteral("emrNo");
    for (const QJsonValue& v : list) {
        // 0 stands for granted and 1 for refused; another value is skipped, which leaves the row's
        // state as it was.
        const QString deny = GetJsonValue(v, QStringLiteral("isDeny"));
        QString state;
        if (deny == QLatin1String("0"))
            state = QStringLiteral("已授权");
        else if (deny == QLatin1String("1"))
            state = QStringLiteral("已拒绝");
        else
            continue;
        ApplyAuthState(GetJsonValue(v, keyName), state);
        if (!self)
            return;
    }
}

void THealthPageBase::SetAuthState(THealthTable* table, const QString& key, const QString& state)
{
    if (!table)
        return;
    // Controls stay disabled over the whole scan, so many matching rows cause one model reset
    // instead of two signals per row. Leaving the loop by break rather than return keeps the
    // EnableControls below in step with this call.
    table->DisableControls();
    for (int row = 0; row < table->RecordCount(); ++row) {
        if (!RowHasKey(table, row, key))
            continue;
        Logger()->Debug(QStringLiteral("更新授权状态=") + state);
        // The state is written first, and when its column is missing the selection is left alone.
        // The scan goes on after a match, because several rows may belong to the same key.
        if (!table->SetValue(row, StateField(), state) || !table->SetValue(row, SelectField(), QStringLiteral("否"))) {
            Logger()->Debug(QStringLiteral("改变授权状态时生发错误！") + QStringLiteral("no column ") + StateField() +
                            QStringLiteral(" or ") + SelectField());
            break;
        }
    }
    table->EnableControls();
}
