/*
 * Resets a password by three security questions. init() reads the account's question sets and puts
 * the questions on the labels. Submit wants every answer, the account and a valid password pair,
 * then reads the sets afresh and looks for one whose three answers all match. The user id of that
 * set is what FinishPasswordReset gets, so the labels play no part in the decision.
 */
#include "ForgetPassWord_issue.h"

#include "utb_user_encryptedDao.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uIDataVisit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


TfrmForgetPassWord_issue::TfrmForgetPassWord_issue(QWidget* parent)
    : TForgetFrameBase(QStringLiteral("TfrmForgetPassWord_issue"), parent)
{
    auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    // These captions stay on the page when init() finds no question set for the account.
    lbl_issue_one = label("lbl_issue_one", QStringLiteral("您的小学老师叫什么"));
    lbl_issue_tow = label("lbl_issue_tow", QStringLiteral("您的母亲叫什么"));
    lbl_issue_three = label("lbl_issue_three", QStringLiteral("您的爱人叫什么"));
    edt_answer_one = NewEdit("edt_answer_one", 20, QString(), this);
    edt_answer_tow = NewEdit("edt_answer_tow", 20, QString(), this);
    edt_answer_three = NewEdit("edt_answer_three", 20, QString(), this);
    // Each question takes two rows: its label alone under an empty caption, then the answer field.
    // Typing in a field is tied to lbl_info, which shows the errors.
    for (auto [l, e] : {std::pair{lbl_issue_one, edt_answer_one}, std::pair{lbl_issue_tow, edt_answer_tow},
                        std::pair{lbl_issue_three, edt_answer_three}}) {
        AddRow(QString(), l);
        AddRow(QStringLiteral("答案"), e);
        HideInputErrorOnEdit(lbl_info, e);
    }
    FinishLayout();
    // The new password takes the same keys as on the other two ways.
    FilterPasswordKeys();

    EnterMovesTo(edt_answer_one, edt_answer_tow);
    EnterMovesTo(edt_answer_tow, edt_answer_three);
    EnterMovesTo(edt_answer_three, edt_pwd);
    connect(edt_Repwd, &QLineEdit::returnPressed, btn_login, &QPushButton::click);
}

void TfrmForgetPassWord_issue::init()
{
    InitCommon();
    // The account is read from edt_user, so that field must be filled before this line for the
    // questions to appear.
    const QList<TAccountQuestions> sets = Ttb_user_encryptedDao().QuestionsOf(edt_user->text().trimmed());
    if (sets.isEmpty())
        return;
    lbl_issue_one->setText(QStringLiteral("问题一:") + sets.first().issues[0]);
    lbl_issue_tow->setText(QStringLiteral("问题二:") + sets.first().issues[1]);
    lbl_issue_three->setText(QStringLiteral("问题三:") + sets.first().issues[2]);
}

void TfrmForgetPassWord_issue::Submit()
{
    // The order of this table is the order of set.answers: entry i is compared with stored answer
    // i below, so both must be changed together.
    const struct {
        QLineEdit* edit;
        const char* msg;
    } answers[] = {{edt_answer_one, "请输入问题一答案！"},
                   {edt_answer_tow, "请输入问题二答案！"},
                   {edt_answer_three, "请输入问题三答案！"}};
    // Stops at the first blank answer and puts the cursor there. After this loop no typed answer
    // is blank, so a set with a blank stored answer cannot match.
    for (const auto& a : answers)
        if (a.edit->text().trimmed().isEmpty()) {
            ShowInfo(QString::fromUtf8(a.msg));
            a.edit->setFocus();
            return;
        }
    const QString account = edt_user->text().trimmed();
    if (account.isEmpty()) {
        ShowInfo(QStringLiteral("请输入用户名！"));
        return;
    }
    // The result is the text of the broken rule; empty means that the pair passed.
    const QString rule = CheckPasswordPair(edt_pwd->text(), edt_Repwd->text());
    if (!rule.isEmpty()) {
        ShowInfo(rule);
        return;
    }
    // Answers count trimmed on both sides; letter case counts.
    QString userId, loginName;
    // An account may have several sets. The first with three matching answers ends the search; two
    // right answers out of three leave same false and the next set is tried.
    for (const TAccountQuestions& set : Ttb_user_encryptedDao().QuestionsOf(account)) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && set.answers[i].trimmed() == answers[i].edit->text().trimmed();
        if (same) {
            // Id and login name come from the same set, so the reset concerns the row whose
            // answers were given.
            userId = set.user_id.trimmed();
            loginName = set.login_name;
            break;
        }
    }
    // Reached with an empty id when no set matched, and also when the matching set holds only
    // blanks as its id.
    if (userId.isEmpty()) {
        ShowFrameMsg(QStringLiteral("问题答案不正确，请检查重新填写答案！"), 1);
        return;
    }
    const QString failMsg = QStringLiteral("重置密码失败，请使用新密码登录！");
    const TResetResult result = FinishPasswordReset(account, userId, edt_pwd->text(), QString(), loginName, failMsg);
    // The platform has the new password once the local step is reached: the
    // sign-in page comes back whether the local row followed or not.
    if (result != TResetResult::PlatformFailed)
        emit ShowTabIndex(0);
}
