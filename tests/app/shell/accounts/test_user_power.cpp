// The rights form, offscreen, on a fresh clinic schema.
#include "UserPower.h"
#include "uRightsCatalogue.h"

#include "TestDb.h"
#include "commfun.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"

#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The group caption is itself the name of a right. A user can hold it without any of its entries,
// or hold entries without it, and the tests rely on both combinations.
const QString kOutpatient = QStringLiteral("门诊就诊");
// Tests take prefixes with mid(0, n), so n entries means the first n captions here; five is the
// full group.
const QStringList kOutpatientEntries = {"门诊挂号", "医生门诊", "划价收费", "药房发药", "在线问诊"};

// Each test gets a new schema with institution I1, its head "boss" and the signed-in account
// "sub". RunConfig is shared by the whole process, so SetUp fills it and TearDown clears it.
class UserPowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.InstitutionId = "I1";
        RunConfig.InstitutionCode = "C1";
        RunConfig.NowLoginUserID = "U_SUB";
        RunConfig.NowDoctor_loginName = "sub";
        exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account) VALUES ('I1', 'C1', 'boss')");
        // The login name boss equals legal_account above, and that match is what makes this
        // account the head. U_OTHER has another institution, so the account tree must leave it
        // out.
        exec("INSERT INTO tb_dict_operator (user_id, login_name, institution_code, institution_id) VALUES "
             "('U_BOSS', 'boss', 'C1', 'I1'), ('U_SUB', 'sub', 'C1', 'I1'), ('U_OTHER', 'other', 'C9', 'I9')");
    }
    void TearDown() override { RunConfig.Clear(); }

    // A result of zero passes, because a DELETE on an empty table is fine; a negative result is
    // the failure.
    void exec(const QString& sql) { ASSERT_GE(DataVisit()->ExecuteSQL(sql, true, false), 0) << sql.toStdString(); }
    void hold(const QString& user, const QStringList& rights)
    {
        for (const QString& r : rights)
            ASSERT_TRUE(GrantAuthority(r, user)) << r.toStdString();
    }
    QStringList held(const QString& user)
    {
        QStringList out;
        auto q = DataVisit()->OpenQuery("SELECT authority_name FROM tb_sys_authority WHERE user_id = ?", 0, {user});
        while (q && q->next())
            out << q->value(0).toString();
        // The query has no ORDER BY, so the list is sorted to make comparisons independent of row
        // order.
        out.sort();
        return out;
    }
    // Returns the first item with exactly this caption at any depth, or nullptr, which the tests
    // use to show that an entry is absent.
    static QTreeWidgetItem* node(QTreeWidget* tree, const QString& caption)
    {
        const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens the form and selects the account.
    std::unique_ptr<TfrmUserPower> open(const QString& login)
    {
        auto f = std::make_unique<TfrmUserPower>();
        // FormShow has to run first, because the account is looked up in tv_emp straight after it.
        f->FormShow();
        QTreeWidgetItem* item = node(f->tv_emp, login);
        EXPECT_TRUE(item);
        f->tv_empClick(item);
        return f;
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    TModalScript script;
};

// Without the group right, 1 or 3 entries show a partial mark, while 0, 4 and 5 show none. With
// it, 2 entries show partial, and 0, 4 and 5 show checked.
TEST_F(UserPowerTest, GroupShowsPartlyCheckedOnlyBelowAllButOneEntry)
{
    struct Case { int entries; bool group; Qt::CheckState shown; };
    const Case cases[] = {
        {0, false, Qt::Unchecked},     {1, false, Qt::PartiallyChecked}, {3, false, Qt::PartiallyChecked},
        {4, false, Qt::Unchecked},     {5, false, Qt::Unchecked},        {0, true, Qt::Checked},
        {2, true, Qt::PartiallyChecked}, {4, true, Qt::Checked},         {5, true, Qt::Checked},
    };
    TfrmUserPower form;
    // One tree serves all cases, so ReadPower must also take back earlier marks: going from 3
    // entries to 4 turns partial into unchecked.
    TfrmUserPower::InitMenu(form.tv_main, false, 0);
    for (const Case& c : cases) {
        // Rights would pile up otherwise: the case of 0 entries with the group would still hold
        // the five entries of the case before it.
        exec("DELETE FROM tb_sys_authority");
        QStringList rights = kOutpatientEntries.mid(0, c.entries);
        if (c.group)
            rights << kOutpatient;
        hold("U_SUB", rights);
        form.ReadPower(form.tv_main, "U_SUB");
        EXPECT_EQ(node(form.tv_main, kOutpatient)->checkState(0), c.shown)
            << c.entries << " entries, group " << c.group;
    }
}

TEST_F(UserPowerTest, OnlyTheHeadsTreeHasTheInstitutionGroup)
{
    // The signed-in user stays sub for both forms, so the difference in the trees comes from the
    // account selected, not from who is signed in.
    auto sub = open("sub");
    EXPECT_FALSE(sub->bFZR);
    EXPECT_EQ(sub->user_id, "U_SUB");
    EXPECT_EQ(sub->lbl1->text(), QStringLiteral("当前选择：sub"));
    EXPECT_FALSE(node(sub->tv_main, "机构管理"));
    EXPECT_EQ(sub->tv_main->topLevelItemCount(), 7);

    auto head = open("boss");
    EXPECT_TRUE(head->bFZR);
    ASSERT_TRUE(node(head->tv_main, "机构管理"));
    EXPECT_TRUE(node(head->tv_main, "账户管理"));
    EXPECT_FALSE(node(head->tv_main, "药剂师管理"));   // hidden entry
    EXPECT_EQ(head->tv_emp->topLevelItem(0)->childCount(), 2);   // other institutions' accounts are not listed
}

TEST_F(UserPowerTest, CheckingCascadesAfterTheAccountIsRead)
{
    auto f = open("sub");
    QTreeWidgetItem* group = node(f->tv_main, kOutpatient);
    // Changing the check state in code emits the same item change as a click, so the form's
    // cascade runs without a mouse event.
    group->setCheckState(0, Qt::Checked);
    for (int i = 0; i < group->childCount(); ++i)
        EXPECT_EQ(group->child(i)->checkState(0), Qt::Checked);
    // Four of five entries give a partial group here. The live cascade thus differs from
    // ReadPower, which shows four stored entries as unchecked or checked, depending on the group
    // right.
    group->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    group->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < group->childCount(); ++i)
        EXPECT_EQ(group->child(i)->checkState(0), Qt::Unchecked);
}

TEST_F(UserPowerTest, SavingAPartlyCheckedGroupGrantsIt)
{
    // With this right in memory the save ends in the plain success message; without it the account
    // management safeguards answer, as later tests show.
    RunConfig.authority.insert(QStringLiteral("账号管理"), true);
    hold("U_SUB", kOutpatientEntries.mid(0, 3));
    auto f = open("sub");
    f->btn_saveClick();
    // Three of five entries loaded the group as partly checked, and the save stored it as a right
    // of its own although nobody ticked it.
    EXPECT_TRUE(held("U_SUB").contains(kOutpatient));
    EXPECT_EQ(script.MessageTexts().last(), QStringLiteral("权限设置成功！"));
    EXPECT_EQ(f->lbl1->text(), QStringLiteral("给账户“sub”设置权限完成！"));

    // Four of five and not the group: shown unchecked, nothing held is revoked.
    exec("DELETE FROM tb_sys_authority");
    hold("U_SUB", kOutpatientEntries.mid(0, 4));
    RunConfig.authority.insert(QStringLiteral("账号管理"), true);   // the reload above cleared it
    auto g = open("sub");
    g->btn_saveClick();
    QStringList expected = kOutpatientEntries.mid(0, 4);
    expected.sort();
    EXPECT_EQ(held("U_SUB"), expected);
}

TEST_F(UserPowerTest, NoAccountSelectedAsksForOne)
{
    auto f = std::make_unique<TfrmUserPower>();
    f->FormShow();
    f->tv_empClick(f->tv_emp->topLevelItem(0));   // the root "账号列表"
    EXPECT_TRUE(f->user_id.isEmpty());
    f->btn_saveClick();
    // Comparing the whole list also proves that exactly one box was raised.
    EXPECT_EQ(script.MessageTexts(), QStringList{QStringLiteral("请选择要设置权限的账号！")});
    EXPECT_TRUE(held("U_SUB").isEmpty());
}

TEST_F(UserPowerTest, ANonHeadCannotChangeTheHead)
{
    auto f = open("boss");
    // Gives the save something to write, so that the empty rights at the end show that the refusal
    // came before any write.
    node(f->tv_main, kOutpatient)->setCheckState(0, Qt::Checked);
    f->btn_saveClick();
    EXPECT_EQ(script.MessageTexts(), QStringList{QStringLiteral("不能修改机构负责人权限！")});
    EXPECT_TRUE(held("U_BOSS").isEmpty());
}

TEST_F(UserPowerTest, TheHeadIsMatchedTrimmedAndWithoutRegardToCase)
{
    // The institution names its head in another letter case, with blanks.
    exec("UPDATE tb_dict_institution SET legal_account = ' BOSS ' WHERE Institution_id = 'I1'");
    // The signed-in account has the account management row here, and the change to the head is
    // refused all the same.
    hold("U_SUB", {QStringLiteral("账号管理")});
    auto f = open("boss");
    EXPECT_TRUE(f->bFZR);
    EXPECT_TRUE(node(f->tv_main, "机构管理"));
    node(f->tv_main, kOutpatient)->setCheckState(0, Qt::Checked);
    f->btn_saveClick();
    EXPECT_EQ(script.MessageTexts(), QStringList{QStringLiteral("不能修改机构负责人权限！")});
    EXPECT_TRUE(held("U_BOSS").isEmpty());
}

TEST_F(UserPowerTest, WithoutAnInstitutionRowNobodyIsTheHead)
{
    // The row's legal_account is what names the head, so without it bFZR stays false.
    exec("DELETE FROM tb_dict_institution");
    auto self = open("sub");
    EXPECT_FALSE(self->bFZR);
    EXPECT_FALSE(node(self->tv_main, "机构管理"));
    // Saving one's own rights is no change of the head's: the safeguard of
    // an institution without any account manager answers instead.
    LoadUserAuthority();
    node(self->tv_main, kOutpatient)->setCheckState(0, Qt::Checked);
    self->btn_saveClick();
    EXPECT_EQ(script.MessageTexts(),
              QStringList{QStringLiteral("注意：取消账号管理权限后你将无法进入账号管理，目前本机构所有账号均无此权限！")});
    // The safeguard's message does not undo the save: the ticked group is already stored.
    EXPECT_TRUE(held("U_SUB").contains(kOutpatient));
}

TEST_F(UserPowerTest, SafeguardsOfAccountManagement)
{
    // The head edits without holding account management itself (as loaded).
    RunConfig.NowLoginUserID = "U_BOSS";
    RunConfig.NowDoctor_loginName = "boss";
    // Saving the head without these rights puts them back, as case a checks one by one.
    const QStringList regranted = {"机构管理", "账号管理", "账户管理"};

    // a. The selected account is the head.
    {
        auto f = open("boss");
        f->btn_saveClick();
        EXPECT_EQ(script.MessageTexts().last(), QStringLiteral("不能取消机构负责人[账号管理]权限！"));
        for (const QString& r : regranted)
            EXPECT_TRUE(held("U_BOSS").contains(r)) << r.toStdString();
    }
    // b. Another account, and nobody of the institution can manage accounts.
    exec("DELETE FROM tb_sys_authority");
    {
        // sub holds nothing after the DELETE, so nobody could manage accounts; the save then
        // grants the right to the signed-in head.
        auto f = open("sub");
        f->btn_saveClick();
        EXPECT_EQ(script.MessageTexts().last(),
                  QStringLiteral("注意：取消账号管理权限后你将无法进入账号管理，目前本机构所有账号均无此权限！"));
        EXPECT_TRUE(held("U_BOSS").contains(QStringLiteral("账号管理")));
    }
    // c. Someone else can: the user is asked; "否" stops before the reload.
    exec("DELETE FROM tb_sys_authority");
    hold("U_SUB", {"账号管理"});
    {
        auto f = open("sub");
        // The answer is set before the click, because the box opens and closes inside
        // btn_saveClick.
        script.Answer(mrNo);
        f->btn_saveClick();
        EXPECT_EQ(script.Messages.last().Buttons, int(mbYesNo));
        EXPECT_EQ(script.MessageTexts().last(),
                  QStringLiteral("注意：取消账号管理权限后你将无法进入账号管理，目前本机构以下账号:sub|拥有此权限，是否继续？"));
        EXPECT_TRUE(held("U_SUB").contains(QStringLiteral("账号管理")));   // the save stays
        // The reload did not run, so the rights in memory still lack account management.
        EXPECT_FALSE(HasAuthority(QStringLiteral("账号管理")));
        // Unlike in case b, the head is granted nothing, since sub can still manage accounts.
        EXPECT_TRUE(held("U_BOSS").isEmpty());

        // The same form is saved a second time; with yes it runs on to the success message.
        script.Answer(mrYes);
        f->btn_saveClick();
        EXPECT_EQ(script.MessageTexts().last(), QStringLiteral("权限设置成功！"));
    }
}

} // namespace
