/*
 * Resets a forgotten password once the account, its mobile number and an SMS code agree. Sending a
 * code checks the typed number and hands msgphone and msgcode to the request; Submit later
 * compares the entered number and code with those two. CheckAccountAndPhone is the shared test of
 * account and number, used when the number field is left and again on submitting. It compares the
 * typed number with both the operator table and the platform's account detail. The new password is
 * looked at only after the code has been accepted.
 */
#include "ForgetPassWord.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUrlQuery>

namespace {

// The account's mobile number as the platform knows it; empty when the
// platform did not answer. known: false when it answered that the account
// has no detail.
QString PlatformPhone(const QString& userId, bool& known)
{
    // Stays true for a missing or failed reply, so the caller can tell "no answer" from "no such
    // account". Only a successful reply without a detail clears it.
    known = true;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("accountId"), userId);
    const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/account/detail?")
                                      + query.toString(QUrl::FullyEncoded),
                                  RunConfig.Token.get());
    if (reply.isEmpty())
        return {};
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    // An error code gives an empty number with known still true, so the caller reports a wrong
    // number and not an unknown account.
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
        return {};
    const QString detail = GetJsonValue(o, QStringLiteral("detail"));
    if (detail.isEmpty() || detail == QLatin1String("null")) {
        known = false;
        return {};
    }
    return RemoveQuotes(GetJsonValue(o.value(QStringLiteral("detail")), QStringLiteral("accPhone")));
}

} // namespace

TfrmForgetPassWord::TfrmForgetPassWord(QWidget* parent)
    : TForgetFrameBase(QStringLiteral("TfrmForgetPassWord"), parent)
{
    edt_phone = NewEdit("edt_phone", 11, QStringLiteral("请输入手机号"), this);
    // The pattern admits digits only and also an empty field, so it does not ensure a complete
    // number; length and form are checked when the field is left and before sending.
    edt_phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edt_phone));
    edt_vcode = NewEdit("edt_vcode", 18, QStringLiteral("请输入验证码"), this);
    btn_sendVercode = new QPushButton(QStringLiteral("发送验证码"), this);
    btn_sendVercode->setObjectName(QStringLiteral("btn_sendVercode"));
    countdown = new TCodeCountdown(btn_sendVercode, this);

    auto* codeRow = new QWidget(this);
    auto* h = new QHBoxLayout(codeRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edt_vcode, 1);
    h->addWidget(btn_sendVercode);
    AddRow(QStringLiteral("手机号"), edt_phone);
    AddRow(QStringLiteral("验证码"), codeRow);
    FinishLayout();

    InstallKeyFilter(edt_vcode, lbl_info, QString(), QStringLiteral("账号只支持英文字母和数字！"));
    FilterPasswordKeys();
    EnterMovesTo(edt_vcode, edt_pwd);
    HideInputErrorOnEdit(lbl_info, edt_phone);
    HideInputErrorOnEdit(lbl_info, edt_vcode);
    edt_phone->installEventFilter(this);
    connect(btn_sendVercode, &QPushButton::clicked, this, &TfrmForgetPassWord::btn_sendVercodeClick);
}

void TfrmForgetPassWord::init()
{
    InitCommon();
}

bool TfrmForgetPassWord::eventFilter(QObject* watched, QEvent* event)
{
    // Focus changes of the number field arrive here through the installed event filter. The event
    // is still passed to the base class afterwards, whichever branch ran.
    if (watched == edt_phone) {
        if (event->type() == QEvent::FocusIn)
            lbl_info->hide();
        else if (event->type() == QEvent::FocusOut)
            edt_phoneExit();
    }
    return TForgetFrameBase::eventFilter(watched, event);
}

void TfrmForgetPassWord::edt_phoneExit()
{
    const QString phone = edt_phone->text().trimmed();
    // An empty number is no error yet, so the user can move through the form without a message.
    if (phone.isEmpty())
        return;
    if (phone.size() != 11 || !IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return;
    }
    QString userId;
    // Called only for the message it may show; the id and the result are dropped, and Submit runs
    // the check again.
    CheckAccountAndPhone(userId);
}

bool TfrmForgetPassWord::CheckAccountAndPhone(QString& userId)
{
    const QString account = edt_user->text().trimmed();
    const QString phone = edt_phone->text().trimmed();
    QString rowPhone;
    bool hasRow = false;
    // A query that fails leaves hasRow false, just like an account without a row, and both end in
    // the unknown-account message.
    if (auto q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT user_id, user_phone, login_name FROM tb_dict_operator WHERE login_name = ? LIMIT 1"),
            0, {account})) {
        if (q->next()) {
            hasRow = true;
            userId = q->value(0).toString().trimmed();
            rowPhone = q->value(1).toString().trimmed();
        }
        DataVisit()->CloseDataSet(q.get());
    }
    bool known = true;
    // The platform is asked by user_id, which exists only when a row was found. Without a row,
    // known keeps its true and hasRow alone causes the refusal.
    const QString platformPhone = hasRow ? PlatformPhone(userId, known) : QString();
    if (!hasRow || !known) {
        ShowInfo(QStringLiteral("您输入的账号不存在，请重输！"));
        return false;
    }
    // Submit does not test the number itself before calling, so an empty or malformed one is
    // caught here.
    if (phone.isEmpty()) {
        ShowInfo(QStringLiteral("请输入手机号！"));
        return false;
    }
    if (!IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return false;
    }
    const bool numberKnown = DataVisit()->ShowRecordCount(
                                 QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE user_phone = ?"), 0,
                                 {phone}) > 0;
    // A platform that did not answer leaves its number empty: refused.
    if (!numberKnown || phone != platformPhone || phone != rowPhone) {
        ShowInfo(QStringLiteral("您输入的手机号码不正确，请重输！"));
        return false;
    }
    return true;
}

void TfrmForgetPassWord::btn_sendVercodeClick()
{
    const QString phone = edt_phone->text().trimmed();
    if (phone.isEmpty()) {
        ShowInfo(QStringLiteral("请输入手机号！"));
        return;
    }
    if (phone.size() != 11 || !IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return;
    }
    // Disabled before the account lookup so that a second click cannot start another request
    // meanwhile. The refusal below has to enable the button again; otherwise the countdown is
    // handed on with the request.
    countdown->Disable();
    if (!AccountExists(phone, edt_user->text().trimmed())) {
        ShowInfo(QStringLiteral("您输入的手机号码不正确，请重输！"));
        countdown->Enable();
        return;
    }
    RequestSmsCode(phone, lbl_info, countdown, msgphone, msgcode);
}

void TfrmForgetPassWord::Submit()
{
    if (edt_user->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请输入账号！"));
        return;
    }
    QString userId;
    // Also fills userId, which the reset at the end needs.
    if (!CheckAccountAndPhone(userId))
        return;
    const QString phone = edt_phone->text().trimmed();
    const QString code = edt_vcode->text().trimmed();
    // msgcode is empty until a code has been requested, so an empty entry would equal it in the
    // next test; it is therefore turned away first.
    if (code.isEmpty()) {
        ShowInfo(QStringLiteral("请输入验证码！"));
        return;
    }
    // The number is compared too: a code requested for one number does not serve after the field
    // has been changed to another.
    if (code != msgcode || phone != msgphone) {
        ShowInfo(QStringLiteral("请输入正确的验证码！"));
        return;
    }
    // Two failures are kept apart: no result at all gives a fixed message, while a result with a
    // non-zero code brings its own text.
    const auto check = ValidateCode(msgcode, msgphone);
    if (!check) {
        ShowInfo(QStringLiteral("验证码校验不成功，请重试！"));
        return;
    }
    if (check->code != 0) {
        ShowInfo(check->msg);
        return;
    }
    // Returns the message of the broken rule, or an empty text when both entries are acceptable.
    const QString rule = CheckPasswordPair(edt_pwd->text(), edt_Repwd->text());
    if (!rule.isEmpty()) {
        ShowInfo(rule);
        return;
    }
    if (FinishPasswordReset(edt_user->text(), userId, edt_pwd->text(), code, QString(),
                            QStringLiteral("重置密码失败！"))
        == TResetResult::Done)
        emit ShowTabIndex(0);
}
