/*
 * Registers a new account on the platform and in the local operator table. Leaving a field only
 * shows early warnings; Submit makes its own checks, posts the account and stores a local row
 * under the id the platform returned. The send button provides msgphone and msgCode, the pair
 * Submit compares with the fields. An account that the platform knows but the local table lacks is
 * copied by CopyCloudAccount instead, provided that its number is known there too.
 */
#include "RegNewUser.h"

#include "RegPact.h"
#include "uRightsCatalogue.h"
#include "utb_dict_operatorDao.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uSqlText.h"

#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace {

// An empty or malformed reply gives an empty object, so later lookups find no members and need no
// parse check of their own.
QJsonObject objectOf(const QString& reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

// POST /account/queryExist with one member: true when the platform says the
// account or number exists.
bool PlatformKnows(const char* member, const QString& value)
{
    const QJsonObject body{{QString::fromLatin1(member), value}};
    const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/account/queryExist"),
                                   RunConfig.Token.get(),
                                   QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // false means "does not exist" as well as "no usable answer"; callers cannot tell the two
    // apart.
    if (reply.isEmpty())
        return false;
    const QJsonObject o = objectOf(reply);
    // Going through QVariant accepts the flag in several forms: true, the number 1 and the text
    // "true" all count as existing, while "false" and "0" do not.
    return GetJsonValue(o, QStringLiteral("code")) == QLatin1String("0") && o.value(QStringLiteral("data")).isObject()
        && o.value(QStringLiteral("data")).toObject().value(QStringLiteral("exist")).toVariant().toBool();
}

bool LocalHas(const char* column, const QString& value)
{
    // column is one of two fixed names of this file
    Ttb_dict_operatorDao dao;
    // Any column other than "user_phone" is looked up as a login name.
    return qstrcmp(column, "user_phone") == 0 ? dao.PhoneKnown(value) : dao.LoginNameKnown(value);
}

// One pointer shared by all frames of this class. As a QPointer it turns null by itself when the
// form is destroyed.
QPointer<TfrmRegPact>& pactForm()
{
    static QPointer<TfrmRegPact> f;
    return f;
}

} // namespace

void GrantAllRights(const QString& userId)
{
    for (const QString& right : AllRights())
        GrantAuthority(right, userId);
}

TRegCheck::TRegCheck(QWidget* parent) : TGlyphCheckBox(QStringLiteral("img_check"), QString(), parent)
{
    // Consent starts switched on, which agrees with the submit button being enabled until
    // img_checkClick changes both.
    SetOn(true);
}

TfrmRegNewUser::TfrmRegNewUser(QWidget* parent) : TLoginSubFrame(parent)
{
    setObjectName(QStringLiteral("TfrmRegNewUser"));
    edt_user = NewEdit("edt_user", 20, QStringLiteral("由英文字母和数字组成"), this);
    edt_phone = NewPhoneEdit(this);
    edt_vcode = NewEdit("edt_vcode", 18, QStringLiteral("请输入验证码"), this);
    btn_sendVercode = NewButton("btn_sendVercode", QStringLiteral("获取验证码"), true, this);
    edt_pwd = NewPasswordEdit("edt_pwd", QStringLiteral("请输入6-18位密码"), this);
    edt_Repwd = NewPasswordEdit("edt_Repwd", QStringLiteral("请再次输入密码"), this);
    img_check = new TRegCheck(this);
    lbl_check = new QLabel(QStringLiteral("我已阅读并同意相关服务条款和隐私政策"), this);
    lbl_check->setObjectName(QStringLiteral("lbl_check"));
    lbl_check->setFont(HouseFont());
    lbl_check->setBuddy(img_check);
    btn1 = NewButton("btn1", QStringLiteral("《Qirun用户协议》"), true, this);
    btn2 = NewButton("btn2", QStringLiteral("《隐私政策》"), true, this);
    btn_login = NewButton("btn_login", QStringLiteral("提交注册"), false, this);
    btn_reg = NewButton("btn_reg", QStringLiteral("已有账号，返回登录"), true, this);
    lbl_info = NewInfoLabel(this);
    countdown = new TCodeCountdown(btn_sendVercode, this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账号"), edt_user);
    form->addRow(QStringLiteral("手机号"), edt_phone);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edt_vcode, 1);
    codeRow->addWidget(btn_sendVercode);
    form->addRow(QStringLiteral("验证码"), codeRow);
    form->addRow(QStringLiteral("密码"), edt_pwd);
    form->addRow(QStringLiteral("确认密码"), edt_Repwd);
    // The consent on one line, the two agreements on the next: on one line
    // together they cut the consent text.
    auto* consent = new QHBoxLayout;
    consent->setSpacing(4);
    consent->addWidget(img_check);
    consent->addWidget(lbl_check);
    consent->addStretch(1);
    auto* pact = new QHBoxLayout;
    // The margin puts the agreements under the consent text instead of under the box: a box 20
    // wide plus the spacing of 4 gives 24. The spacing of consent must be set before it is read
    // here.
    pact->setContentsMargins(img_check->sizeHint().width() + consent->spacing(), 0, 0, 0);
    pact->setSpacing(0);
    pact->addWidget(btn1);
    pact->addWidget(btn2);
    pact->addStretch(1);
    // The title is derived from the object name, so setObjectName at the top has to come first.
    QVBoxLayout* v = NewFrameLayout(this, FrameTitle(objectName()));
    v->addLayout(form);
    v->addLayout(consent);
    v->addLayout(pact);
    v->addWidget(lbl_info);
    v->addWidget(btn_login);
    v->addWidget(btn_reg, 0, Qt::AlignHCenter);
    v->addStretch(1);
    StyleFormAll(this);

    const QString accountKeys = QStringLiteral("账号只支持英文字母和数字！");
    const QString passwordKeys = QStringLiteral("密码只支持英文字母和数字！");
    InstallKeyFilter(edt_user, lbl_info, QString(), accountKeys);
    InstallKeyFilter(edt_vcode, lbl_info, QString(), accountKeys);
    InstallKeyFilter(edt_pwd, lbl_info, QString(), passwordKeys);
    InstallKeyFilter(edt_Repwd, lbl_info, QString(), passwordKeys);
    EnterMovesTo(edt_user, edt_phone);
    EnterMovesTo(edt_vcode, edt_pwd);
    EnterMovesTo(edt_pwd, edt_Repwd);
    // click() does nothing on a disabled button, so Enter in the last field cannot submit while
    // consent is off.
    connect(edt_Repwd, &QLineEdit::returnPressed, btn_login, &QPushButton::click);
    for (QLineEdit* e : {edt_user, edt_phone, edt_vcode, edt_pwd, edt_Repwd}) {
        HideInputErrorOnEdit(lbl_info, e);
        // Brings the focus changes of the fields to eventFilter below, which runs the checks on
        // leaving.
        e->installEventFilter(this);
    }

    connect(btn_sendVercode, &QPushButton::clicked, this, &TfrmRegNewUser::btn_sendVercodeClick);
    connect(img_check, &TRegCheck::clicked, this, &TfrmRegNewUser::img_checkClick);
    // The tag selects the text to show: 1 for the user agreement, 0 for the privacy policy.
    OnGuardedClick(btn1, this, [this]() { ShowPact(1); });
    OnGuardedClick(btn2, this, [this]() { ShowPact(0); });
    OnGuardedClick(btn_login, this, [this]() { btn_loginClick(); });
    connect(btn_reg, &QPushButton::clicked, this, [this]() { emit ShowTabIndex(0); });
    CheckDisplayConnection(QStringLiteral("TfrmRegNewUser"));
}

void TfrmRegNewUser::init()
{
    for (QLineEdit* e : {edt_user, edt_pwd, edt_phone, edt_vcode, edt_Repwd})
        e->clear();
}

void TfrmRegNewUser::ShowInfo(const QString& msg)
{
    ShowInputError(lbl_info, msg);
}

bool TfrmRegNewUser::eventFilter(QObject* watched, QEvent* event)
{
    // The checks only show messages. The event still goes on to the base, so the field handles its
    // loss of focus as usual.
    if (event->type() == QEvent::FocusOut) {
        if (watched == edt_user)
            edt_userExit();
        else if (watched == edt_vcode)
            edt_vcodeExit();
        else if (watched == edt_pwd)
            edt_pwdExit();
        else if (watched == edt_Repwd)
            edt_RepwdExit();
    }
    return TLoginSubFrame::eventFilter(watched, event);
}

void TfrmRegNewUser::edt_userExit()
{
    const QString account = edt_user->text().trimmed();
    // 2 stands for found in the local table, 1 for not found. Submit sets the tag to 0 and works
    // it out again, so nothing there depends on this value.
    LocalUpdateTag = LocalHas("login_name", account) ? 2 : 1;
    if (AccountExists(QString(), account))
        ShowInfo(QStringLiteral("您输入的账号已存在，请重输！"));
}

void TfrmRegNewUser::edt_vcodeExit()
{
    // On an untouched form both comparisons are between empty texts, so merely passing through the
    // field shows no message.
    if (edt_vcode->text().trimmed() != msgCode || edt_phone->text().trimmed() != msgphone)
        ShowInfo(QStringLiteral("请输入正确的验证码！"));
}

void TfrmRegNewUser::edt_pwdExit()
{
    const QString rule = CheckOnePassword(edt_pwd->text(), false);
    if (!rule.isEmpty())
        ShowInfo(rule);
}

void TfrmRegNewUser::edt_RepwdExit()
{
    QString rule = CheckOnePassword(edt_Repwd->text(), true);
    // The two entries are compared only when the second keeps the rule by itself, so a broken rule
    // is not hidden by the message about the difference.
    if (rule.isEmpty() && edt_Repwd->text().trimmed() != edt_pwd->text().trimmed())
        rule = QStringLiteral("两次输入的密码不一致，请重输");
    if (!rule.isEmpty())
        ShowInfo(rule);
}

void TfrmRegNewUser::img_checkClick()
{
    // On() is read twice on purpose: here it is the state before the click, on the next line the
    // state after it, which the submit button follows.
    img_check->SetImageIndex(img_check->On() ? TRegCheck::GlyphOff : TRegCheck::GlyphOn);
    btn_login->setEnabled(img_check->On());
}

void TfrmRegNewUser::ShowPact(int tag)
{
    delete pactForm().data();
    auto form = std::make_unique<TfrmRegPact>(this);
    // The unique_ptr destroys the form when this method ends, and the shared pointer then clears
    // itself, so no stale address is left for the next call.
    pactForm() = form.get();
    form->SetTag(tag);
    ExecModal(form.get());
}

bool TfrmRegNewUser::CheckPhone(const QString& phone)
{
    // Shared by the send button and Submit. On false the message is already shown, so callers just
    // stop.
    if (phone.isEmpty()) {
        ShowInfo(QStringLiteral("请输入手机号！"));
        return false;
    }
    if (phone.size() != 11 || !IsMobile(phone)) {
        ShowInfo(QStringLiteral("请输入正确的手机号！"));
        return false;
    }
    return true;
}

void TfrmRegNewUser::btn_sendVercodeClick()
{
    // Disabled before any check, as the lookups take time. Every refusal below must enable it
    // again, or the user could not ask for another code.
    countdown->Disable();
    const QString phone = edt_phone->text().trimmed();
    if (!CheckPhone(phone)) {
        edt_phone->setFocus();
        countdown->Enable();
        return;
    }
    LocalUpdateTag = LocalHas("user_phone", phone) ? 2 : 1;
    if (AccountExists(phone, QString())) {
        ShowInfo(QStringLiteral("您输入的手机号码已存在，请重输！"));
        countdown->Enable();
        return;
    }
    // The last two arguments are the members that Submit later compares with the typed number and
    // code.
    RequestSmsCode(phone, lbl_info, countdown, msgphone, msgCode);
}

void TfrmRegNewUser::btn_loginClick()
{
    // Keeps a second click, or Enter in the last field, from starting another registration while
    // Submit runs. Afterwards the button follows the consent switch instead of simply being
    // enabled.
    btn_login->setEnabled(false);
    Submit();
    btn_login->setEnabled(img_check->On());
}

void TfrmRegNewUser::LoadInstitution()
{
    auto q = DataVisit()->OpenQuery(QStringLiteral(
        "SELECT Institution_id, institution_code, institution_name FROM tb_dict_institution LIMIT 1"));
    // Without a row the values already in RunConfig stay as they are. A blank InstitutionId has a
    // meaning later on: the new account then gets every right.
    if (!q || !q->next())
        return;
    RunConfig.InstitutionId = q->value(0).toString();
    RunConfig.InstitutionCode = q->value(1).toString();
    RunConfig.InstitutionName = q->value(2).toString();
    DataVisit()->CloseDataSet(q.get());
}

void TfrmRegNewUser::Submit()
{
    LocalUpdateTag = 0;
    NetUpdateTag = 0;
    const QString account = edt_user->text().trimmed();
    if (account.isEmpty()) {
        ShowInfo(QStringLiteral("请输入账号！"));
        edt_user->setFocus();
        return;
    }
    // Account names are held to the test written for passwords; as the message tells, a name of
    // letters alone such as "abcdef" is refused.
    if (!IsValidPassword(account)) {
        ShowInfo(QStringLiteral("账号必须同时包含字母和数字，4-18位！"));
        edt_user->setFocus();
        return;
    }
    // Has to run before the request is built and before CopyCloudAccount, since both paths read
    // RunConfig.InstitutionId.
    LoadInstitution();

    const bool accountLocal = LocalHas("login_name", account);
    const bool accountNet = PlatformKnows("account", account);
    // Refused only when both places know the account. Known to the platform alone, it may be
    // copied further down; known locally alone, it goes on to the registration.
    if (accountLocal && accountNet) {
        ShowInfo(QStringLiteral("您输入的账号已存在，请重输！"));
        return;
    }
    const QString phone = edt_phone->text().trimmed();
    if (!CheckPhone(phone))
        return;
    const QString code = edt_vcode->text().trimmed();
    if (code.isEmpty()) {
        ShowInfo(QStringLiteral("请输入验证码！"));
        return;
    }
    // The number is compared as well, so a code obtained for one number cannot register another.
    if (code != msgCode || phone != msgphone) {
        ShowInfo(QStringLiteral("请输入正确的验证码！"));
        return;
    }
    const auto check = ValidateCode(msgCode, msgphone);
    if (!check || check->code != 0) {
        ShowInfo(check ? check->msg : QStringLiteral("验证码校验不成功，请重试！"));
        edt_vcode->setFocus();
        return;
    }
    // As with the account, only a number found in both places is refused. Found on the platform
    // alone, the tags are 1 and 2 and the sign-up goes on.
    LocalUpdateTag = LocalHas("user_phone", phone) ? 2 : 1;
    NetUpdateTag = PlatformKnows("accPhone", phone) ? 2 : 1;
    if (LocalUpdateTag == 2 && NetUpdateTag == 2) {
        ShowInfo(QStringLiteral("您输入的手机号码已存在，请重输！"));
        return;
    }
    // true means that the copy has dealt with the sign-up and told the user. false means that
    // nothing was copied, and the normal registration continues.
    if (accountNet && !accountLocal && NetUpdateTag == 2 && CopyCloudAccount(account, phone))
        return;

    // Checked only after the copy, which takes the password stored on the platform and needs none
    // from this form.
    const QString rule = CheckPasswordPair(edt_pwd->text(), edt_Repwd->text());
    if (!rule.isEmpty()) {
        ShowInfo(rule);
        return;
    }
    // The same digest goes into the request and into the local row, so both hold an equal value
    // and the typed password itself is not sent. Blanks around it are cut off first.
    const QString digest = GetSHA256Str(edt_pwd->text().trimmed());
    const QJsonObject body{{QStringLiteral("accName"), QString()},
                           {QStringLiteral("accPhone"), phone},
                           {QStringLiteral("account"), account},
                           {QStringLiteral("belongInstitutionId"), RunConfig.InstitutionId},
                           {QStringLiteral("password"), digest},
                           {QStringLiteral("verifyCode"), code}};
    const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/account/save"), RunConfig.Token.get(),
                                   QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    const QJsonObject o = objectOf(reply);
    const QJsonValue data = o.value(QStringLiteral("data"));
    const QString refusal = QStringLiteral("注册失败！") + GetJsonValue(o, QStringLiteral("message"));
    // A reply with a code other than "0" is shown with the platform's reason. Silence or a reply
    // without a data object has no reason to show and gets the plain message below.
    if (!reply.isEmpty() && GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0")) {
        ShowFrameMsg(refusal);
        return;
    }
    if (reply.isEmpty() || !data.isObject()) {
        ShowFrameMsg(QStringLiteral("注册失败！"));
        return;
    }
    const QString userId = RemoveQuotes(GetJsonValue(data, QStringLiteral("accountId")));
    // Without an id there is no key for the local row, so the sign-up stops before anything is
    // stored here.
    if (userId.isEmpty()) {
        ShowFrameMsg(refusal);
        return;
    }
    // Comes after the platform's acceptance because the row needs its id. If the insert fails, the
    // account still exists on the platform; a new attempt with the same account and number then
    // finds accountNet true, accountLocal false and NetUpdateTag 2, and takes the copy path.
    if (!InsertLocalRow(userId, edt_user->text(), edt_phone->text(), digest)) {
        ShowFrameMsg(QStringLiteral("注册失败！"));
        return;
    }
    // Only an installation without an institution gives a new account every right; with one, none
    // are granted here.
    if (RunConfig.InstitutionId.trimmed().isEmpty())
        GrantAllRights(userId);
    ShowFrameMsg(QStringLiteral("注册成功！"));
    emit ShowTabIndex(0);
}

bool TfrmRegNewUser::InsertLocalRow(const QString& userId, const QString& account, const QString& phone,
                                    const QString& digest)
{
    return Ttb_dict_operatorDao().InsertSignUp(userId, account, phone, digest);
}

// Returns false while nothing has been written, which lets Submit go on registering. Once the
// record was usable it returns true even if saving failed, because the user has already seen a
// message.
bool TfrmRegNewUser::CopyCloudAccount(const QString& account, const QString& phone)
{
    const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/account/queryObjectByCode?")
                                      + EncodeQuery({{QStringLiteral("account"), account},
                                                     {QStringLiteral("accPhone"), phone}}),
                                  RunConfig.Token.get());
    const QJsonObject o = objectOf(reply);
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (reply.isEmpty() || GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0") || !data.isObject())
        return false;
    auto value = [&data](const char* name) { return RemoveQuotes(GetJsonValue(data, QString::fromLatin1(name))); };
    const QString userId = value("accountId");
    if (userId.isEmpty())
        return false;
    // The row takes the platform's password value, not the one typed in this form. That is why the
    // closing message sends the user to the password reset.
    const bool saved = Ttb_dict_operatorDao().InsertCopiedAccount(userId, value("account"), edt_phone->text(),
                                                                  value("password"), value("createTime"),
                                                                  value("accName"), value("accEmail"));
    if (!saved) {
        ShowFrameMsg(QStringLiteral("注册失败！"));
        return true;
    }
    // As for a new account: every right only on an installation without an
    // institution.
    if (RunConfig.InstitutionId.trimmed().isEmpty())
        GrantAllRights(userId);
    ShowFrameMsg(QStringLiteral("你已注册过该账号，请执行密码重置操作找回密码！"));
    return true;
}
