/*
 * Resets a password by a code sent to the account's mobile number. Leaving the number field checks
 * account and number early. The send button asks for a code, with msgphone and msgcode handed to
 * RequestSmsCode to take the pair. Submit repeats the account check, compares the typed number and
 * code with that pair, has the code validated and passes on to ResetWithCode. A number counts only
 * when the local row and the platform both hold it.
 */
#include "ForgetPassWord.h"

#include "utb_dict_operatorDao.h"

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

namespace {

// The account's mobile number as the platform knows it; empty when the
// platform did not answer. known: false when it answered that the account
// has no detail.
QString PlatformPhone(const QString& userId, bool& known)
{
    // Starts as true so that silence or an error code is not taken for a missing account. Only an
    // answer with code "0" whose detail is empty or the text "null" turns it false.
    known = true;
    const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/account/detail?")
                                      + EncodeQuery({{QStringLiteral("accountId"), userId}}),
                                  RunConfig.Token.get());
    if (reply.isEmpty())
        return {};
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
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
    : TCodeFrameBase(QStringLiteral("TfrmForgetPassWord"), NewPhoneEdit(nullptr), QStringLiteral("手机号"), 18, parent)
{
    // The field is created in the base's argument list, before this class has a member to hold it,
    // so it is found again by object name. Under another name the pointer would be null.
    edt_phone = findChild<QLineEdit*>(QStringLiteral("edt_phone"));
}

void TfrmForgetPassWord::edt_phoneExit()
{
    // An empty number passes without a message when the field is left; CheckAccountAndPhone
    // reports it on submitting.
    const QString phone = edt_phone->text().trimmed();
    if (phone.isEmpty())
        return;
    if (phone.size() != 11 || !IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return;
    }
    // The id and the result are dropped here: leaving the field only needs the message.
    QString userId;
    CheckAccountAndPhone(userId);
}

bool TfrmForgetPassWord::CheckAccountAndPhone(QString& userId)
{
    // userId may already be filled when a later test refuses, so callers use it only after true.
    const QString account = edt_user->text().trimmed();
    const QString phone = edt_phone->text().trimmed();
    QString rowPhone;
    bool hasRow = false;
    {
        QString email;
        hasRow = Ttb_dict_operatorDao().FindByLoginName(account, userId, rowPhone, email);
    }
    bool known = true;
    // The platform is asked by the id of the local row, so without a row there is nothing to ask.
    const QString platformPhone = hasRow ? PlatformPhone(userId, known) : QString();
    if (!hasRow || !known) {
        ShowInfo(QStringLiteral("您输入的账号不存在，请重输！"));
        return false;
    }
    if (phone.isEmpty()) {
        ShowInfo(QStringLiteral("请输入手机号！"));
        return false;
    }
    if (!IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return false;
    }
    // The number must be known locally and equal both the platform's and the row's. One changed on
    // the platform but not in the local row is refused.
    const bool numberKnown = Ttb_dict_operatorDao().PhoneKnown(phone);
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
    // Disabled before the lookup, so the refusal below has to enable it again. Otherwise
    // RequestSmsCode receives the countdown.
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
    if (!CheckAccountAndPhone(userId))
        return;
    const QString phone = edt_phone->text().trimmed();
    const QString code = edt_vcode->text().trimmed();
    if (code.isEmpty()) {
        ShowInfo(QStringLiteral("请输入验证码！"));
        return;
    }
    // Both halves count: a code requested for one number does not serve after the number field was
    // changed. Before a request msgcode is empty, and as an empty entry was turned away above,
    // this test refuses then too.
    if (code != msgcode || phone != msgphone) {
        ShowInfo(QStringLiteral("请输入正确的验证码！"));
        return;
    }
    // An empty result means that no verdict came back; a code other than 0 is a refusal that
    // brings its own message.
    const auto check = ValidateCode(msgcode, msgphone);
    if (!check) {
        ShowInfo(QStringLiteral("验证码校验不成功，请重试！"));
        return;
    }
    if (check->code != 0) {
        ShowInfo(check->msg);
        return;
    }
    ResetWithCode(userId, code);
}
