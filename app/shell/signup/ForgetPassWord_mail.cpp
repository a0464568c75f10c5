/*
 * Resets a password by a code mailed to the account's address. CheckMail tests the address on
 * leaving the field and before sending. The send button fetches a code into res_ver, mails it from
 * a worker thread while a local event loop keeps the window alive, and notes the address in
 * res_mail once the mail has gone. Submit accepts only that pair of code and address, has
 * CheckVerificationCode confirm the code and ends in ResetWithCode.
 */
#include "ForgetPassWord_mail.h"

#include "uFormWait.h"
#include "uILogger.h"
#include "utb_dict_operatorDao.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uIDataVisit.h"

#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <QPushButton>

TfrmForgetPassWord_mail::TfrmForgetPassWord_mail(QWidget* parent)
    : TCodeFrameBase(QStringLiteral("TfrmForgetPassWord_mail"),
                     NewEdit("edt_mail", 32, QStringLiteral("请输入邮箱地址"), nullptr), QStringLiteral("邮箱"), 4, parent)
{
    // Created in the base's argument list, so the pointer is fetched by object name afterwards.
    edt_mail = findChild<QLineEdit*>(QStringLiteral("edt_mail"));
    EnterMovesTo(edt_mail, edt_vcode);
    connect(edt_Repwd, &QLineEdit::returnPressed, btn_login, &QPushButton::click);
}

bool TfrmForgetPassWord_mail::AccountRow(QString& userId, QString& email)
{
    QString phone;
    return Ttb_dict_operatorDao().FindByLoginName(edt_user->text().trimmed(), userId, phone, email);
}

bool TfrmForgetPassWord_mail::EmailKnown(const QString& email)
{
    return Ttb_dict_operatorDao().EmailKnown(email);
}

bool TfrmForgetPassWord_mail::CheckMail()
{
    const QString mail = edt_mail->text().trimmed();
    QString userId, rowMail;
    // The tests of the text come before those that read the database. AccountRow has to precede
    // the last test, which needs rowMail; that comparison is exact, letter case included.
    if (mail.isEmpty())
        ShowInfo(QStringLiteral("请输入邮箱地址！"));
    else if (!IsEmail(mail))
        ShowInfo(QStringLiteral("您输入的邮箱地址不正确，请重输！"));
    else if (!AccountRow(userId, rowMail))
        ShowInfo(QStringLiteral("您输入的账号不存在，请重输！"));
    else if (!EmailKnown(mail))
        ShowInfo(QStringLiteral("您输入的邮箱不存在，请重输！"));
    else if (mail != rowMail)
        ShowInfo(QStringLiteral("您输入的邮箱不正确，请重输！"));
    else
        return true;
    return false;
}

void TfrmForgetPassWord_mail::btn_sendVercodeClick()
{
    if (!CheckMail())
        return;
    const QString mail = edt_mail->text().trimmed();
    countdown->Start();
    // The former code is dropped before a new one is fetched; Submit refuses as long as res_ver is
    // empty.
    res_ver.clear();
    TFormWait wait(this);
    res_ver = GetVerificationCode();
    // Asked again after each stretch in which the window can be closed, so that a click whose
    // window has gone ends without a message.
    if (wait.Closed())
        return;
    if (res_ver.isEmpty() || !IsAllDigits(res_ver)) {
        // Nothing to mail: a mail without a code would only confuse the user.
        Logger()->Error(QStringLiteral("SendVerifyCodeMail: 未取得验证码，邮件未发送"));
        ShowInfo(QStringLiteral("发送失败！"));
        return;
    }
    // The mail server may take up to a minute: the mail goes from a worker
    // thread while the window keeps working and says that it waits.
    lbl_info->setText(QStringLiteral("正在加载中，请稍候......"));
    lbl_info->show();
    // Settings and code are copied here, on the window's thread, so the worker reads neither
    // RunConfig nor members that the user's next action could change.
    const TSmtpSettings smtp = TSmtpSettings::FromRunConfig();
    const QString code = res_ver;
    QString error;
    TMailResult result = TMailResult::Failed;
    {
        QEventLoop loop;
        std::unique_ptr<QThread> worker(
            QThread::create([&result, &error, smtp, mail, code] { result = SendCodeMail(smtp, mail, code, error); }));
        // Connected before the start so that the signal is not missed. It comes from the worker's
        // thread and is queued, so even a worker that ends before exec() still stops the loop.
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        // finished is emitted shortly before the thread has really ended, and a QThread must not
        // be destroyed while running. Waiting also makes result and error, which the worker writes
        // by reference, ready to read.
        worker->wait();
    }
    if (wait.Closed())
        return;
    ReportMailResult(result, error);
    if (wait.Closed())
        return;
    if (result == TMailResult::Sent) {
        // Set only after a successful sending, so Submit refuses an address to which no mail went.
        res_mail = mail;
        lbl_info->setText(QString::fromUtf8(SentNoticeHtml));
        SetHouseRole(lbl_info, "success");
        lbl_info->show();
    } else {
        ShowInfo(QStringLiteral("发送失败！"));
    }
}

void TfrmForgetPassWord_mail::Submit()
{
    QString userId, rowMail;
    const QString mail = edt_mail->text().trimmed();
    if (edt_user->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请输入账号！"));
        return;
    }
    if (!AccountRow(userId, rowMail)) {
        ShowInfo(QStringLiteral("您输入的账号不存在，请重输！"));
        return;
    }
    if (mail.isEmpty()) {
        ShowInfo(QStringLiteral("请输入邮箱！"));
        return;
    }
    if (!EmailKnown(mail)) {
        ShowInfo(QStringLiteral("您输入的邮箱不存在，请重输！"));
        return;
    }
    if (mail != rowMail) {
        ShowInfo(QStringLiteral("您输入的邮箱不正确，请重输！"));
        return;
    }
    const QString code = edt_vcode->text().trimmed();
    // The empty test is needed: with no code fetched, an empty entry would equal an empty res_ver.
    if (res_ver.isEmpty() || code != res_ver || mail != res_mail) {
        ShowInfo(QStringLiteral("验证码不正确！"));
        return;
    }
    QString message;
    if (!CheckVerificationCode(res_ver, message)) {
        ShowInfo(message + QStringLiteral("！"));
        return;
    }
    // The account's own row is the one reset (another row may share the
    // address).
    ResetWithCode(userId, code);
}
