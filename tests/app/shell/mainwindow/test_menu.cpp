// The navigation filter, the pages in their tabs and the gates of the main window.
#include "ShellFixture.h"
#include "ufrmMain.h"

#include <QLabel>
#include <QToolButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Groups and entries come back in one flat list in the order of SysMenu(), so one comparison
// checks which rows were kept and also where each entry sits under its group.
QStringList Captions(const TfrmMain& w)
{
    QStringList c;
    for (const Ttb_sys_menuEntity& r : w.SysMenu())
        c << r.menu_caption;
    return c;
}

// Reads the texts from the widget rather than from the row list, so a row that SysMenu() holds but
// the list does not show is noticed.
QStringList LeftList(const TfrmMain& w)
{
    QStringList c;
    for (int i = 0; i < w.lst_left->count(); ++i)
        c << w.lst_left->item(i)->text();
    return c;
}

// An empty literal has to become an empty list. QString::split turns an empty string into a list
// with one empty element, and that would never equal the empty navigation some cases expect. "a,b"
// gives two captions.
QStringList Split(const char* s)
{
    return s[0] ? QString::fromUtf8(s).split(QLatin1Char(',')) : QStringList();
}

// Each source line holds a group caption followed by its entries. The literals are joined into one
// string, so every line but the last needs its trailing comma; without it two captions would merge
// into one.
const char* const kAllOnline =
    "门诊就诊,门诊挂号,医生门诊,划价收费,药房发药,在线问诊,"
    "查询统计,就诊记录,交易记录,日收入统计,月收入统计,年收入统计,"
    "基础设置,西成药维护,其他费用维护,中草药维护,实验室检查维护,辅助检查维护,挂号费维护,"
    "库存管理,入库管理,出库管理,当前库存,库存盘点,"
    "个人中心,基本信息,医生认证,安全设置,"
    "模板维护,病历模板维护,西药处方模板维护,中药处方模板维护,"
    "机构管理,机构认证,账号管理,账户管理,诊所设置";
// Against the online list this one lacks 在线问诊, 交易记录, the three income reports and three entries of
// 机构管理. The group 个人中心 is gone altogether, because none of its entries is an offline row.
const char* const kAllOffline =
    "门诊就诊,门诊挂号,医生门诊,划价收费,药房发药,"
    "查询统计,就诊记录,"
    "基础设置,西成药维护,其他费用维护,中草药维护,实验室检查维护,辅助检查维护,挂号费维护,"
    "库存管理,入库管理,出库管理,当前库存,库存盘点,"
    "模板维护,病历模板维护,西药处方模板维护,中药处方模板维护,"
    "机构管理,诊所设置";

// One combination of conditions and the navigation it must produce. The certification states are
// the raw texts handed to SetCertification: "0" is certified, and the table below treats "1", "2"
// and an empty text as not certified.
struct MenuCase {
    const char* name;
    const char* denied;     // rights left out of the catalogue
    bool offline;
    const char* institution;
    const char* doctor;
    const char* expected;   // navigation captions in order
};

// The institution's state narrows the menu to 机构管理 and 机构认证, while the doctor's state changes
// nothing here. The filters combine: offline also takes away 机构认证, which leaves the group alone. A
// group emptied by denied rights, such as 库存管理, disappears instead. An entry also needs its
// group's right: with 门诊就诊 denied, 门诊挂号 is not shown although its own right is held.
const MenuCase kMenuCases[] = {
    {"all rights online certified", "", false, "0", "0", kAllOnline},
    {"doctor not certified keeps the whole menu", "", false, "0", "1", kAllOnline},
    {"offline keeps the offline rows", "", true, "0", "0", kAllOffline},
    {"institution not certified", "", false, "1", "0", "机构管理,机构认证"},
    {"institution and doctor not certified", "", false, "1", "1", "机构管理,机构认证"},
    {"institution state 2 counts as not certified", "", false, "2", "0", "机构管理,机构认证"},
    {"empty institution state counts as not certified", "", false, "", "0", "机构管理,机构认证"},
    {"offline and institution not certified: the group alone", "", true, "1", "0", "机构管理"},
    {"institution group without its right", "机构管理", false, "1", "0", ""},
    {"group whose entries are all denied disappears", "入库管理,出库管理,当前库存,库存盘点", false, "0", "0",
     "门诊就诊,门诊挂号,医生门诊,划价收费,药房发药,在线问诊,"
     "查询统计,就诊记录,交易记录,日收入统计,月收入统计,年收入统计,"
     "基础设置,西成药维护,其他费用维护,中草药维护,实验室检查维护,辅助检查维护,挂号费维护,"
     "个人中心,基本信息,医生认证,安全设置,"
     "模板维护,病历模板维护,西药处方模板维护,中药处方模板维护,"
     "机构管理,机构认证,账号管理,账户管理,诊所设置"},
    {"entries without their group's right are not shown", "门诊就诊,查询统计,基础设置,库存管理,个人中心,模板维护", false,
     "0", "0", "机构管理,机构认证,账号管理,账户管理,诊所设置"},
    {"some entries denied", "在线问诊,交易记录,账户管理", true, "0", "0", kAllOffline},
};

} // namespace

// The parameter interface is added in a derived class, so that ShellFixture itself stays usable
// for the plain TEST_F tests below.
class MenuFilter : public ShellFixture, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuFilter, NavigationFollowsRightsRunModeAndCertification)
{
    const MenuCase& c = GetParam();
    // Rights, run mode and certification must be in place before the window is constructed.
    // Captions() is read straight after the constructor, so nothing set later would reach the
    // navigation it checks.
    SetRights(AllRightsBut(Split(c.denied)));
    RunConfig.RunMode = c.offline ? 2 : 1;
    SetCertification(c.institution, c.doctor);
    TfrmMain w;
    EXPECT_EQ(Captions(w), Split(c.expected)) << c.name;
    // The left list shows the groups only.
    QStringList groups;
    // The expected groups are taken from the rows just checked. The level is a text column, hence
    // the comparison with "1" and not with a number.
    for (const Ttb_sys_menuEntity& r : w.SysMenu())
        if (r.menu_level == QLatin1String("1"))
            groups << r.menu_caption;
    EXPECT_EQ(LeftList(w), groups);
    // The states are normalised in the run configuration.
    for (const QString& s : {RunConfig.InstitutionCertificationState, RunConfig.DoctorCertificationState})
        EXPECT_TRUE(s == QLatin1String("0") || s == QLatin1String("1")) << s.toStdString();
}

// GoogleTest allows only letters, digits and underscores in these names, so the index is used and
// the descriptive name goes into the failure message. Inserting a case in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Cases, MenuFilter, ::testing::ValuesIn(kMenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& i) { return "case" + std::to_string(i.index); });

// Ties the shipped table to the code: a caption has to exist as a right, and a level 2 row also
// has to name a page class known to PageClassNames(). Level 1 rows are not asked for a class.
TEST_F(ShellFixture, EveryShippedMenuRowNamesAKnownPageAndARight)
{
    SetRights(AllRights());
    TfrmMain w;
    // Without rows the loop would check nothing and the test would pass.
    ASSERT_FALSE(w.SysMenu().isEmpty());
    for (const Ttb_sys_menuEntity& r : w.SysMenu()) {
        EXPECT_TRUE(AllRights().contains(r.menu_caption)) << r.menu_caption.toStdString();
        if (r.menu_level == QLatin1String("2"))
            EXPECT_TRUE(PageClassNames().contains(r.menu_class_name)) << r.menu_class_name.toStdString();
    }
}

TEST_F(ShellFixture, NoRowsKeepsThePreviousNavigation)
{
    SetRights(AllRights());
    TfrmMain w;
    // A copy taken before the table is emptied. LoadSysMenu() on an empty result must leave the
    // rows already loaded untouched instead of clearing the navigation.
    const QStringList before = Captions(w);
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_menu"), false, false), 0);
    w.LoadSysMenu();
    EXPECT_EQ(Captions(w), before);
}

TEST_F(ShellFixture, HomePageIsTabZeroAndNeverCloses)
{
    SetRights(AllRights());
    TfrmMain w;
    ASSERT_EQ(w.Pctrl_main->count(), 1);
    EXPECT_EQ(w.Pctrl_main->tabText(0), QStringLiteral("首页"));
    // The object name is built from the tab index at opening and the class name, as in page_0_
    // here and page_2_TfrmClincRegFee further below.
    EXPECT_EQ(w.Pctrl_main->widget(0)->objectName(), QStringLiteral("page_0_TfrmShortcutLauncher"));
    EXPECT_EQ(w.Pctrl_main->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    ASSERT_TRUE(w.MenuClick(QStringLiteral("门诊挂号")));
    ASSERT_EQ(w.Pctrl_main->count(), 2);
    // The double click handler takes no index, so the home page has to be the current tab for the
    // attempts below to be aimed at it.
    w.Pctrl_main->setCurrentIndex(0);

    EXPECT_FALSE(w.Pctrl_mainClose(0));   // the close button
    w.Pctrl_mainDblClick();               // a double click on the strip
    // The same event at (5, 5) is sent twice. The first time tab 0 is current and nothing closes,
    // the second time tab 1 is current and goes, so the current tab decides and not the position
    // of the pointer.
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(w.Pctrl_main->tabBar(), &middle);
    EXPECT_EQ(w.Pctrl_main->count(), 2);
    EXPECT_EQ(w.Pctrl_main->tabText(0), QStringLiteral("首页"));

    // Any other tab closes, by the middle button too, and its record goes.
    w.Pctrl_main->setCurrentIndex(1);
    QCoreApplication::sendEvent(w.Pctrl_main->tabBar(), &middle);
    EXPECT_EQ(w.Pctrl_main->count(), 1);
    // The list counts the home page too, so one record remains.
    EXPECT_EQ(w.OpenWndList().size(), 1);
}

TEST_F(ShellFixture, PagesOpenOnceAndReselectionCallsInit)
{
    SetRights(AllRights());
    // The probe is reached through a second pointer because the page does not exist yet; the inner
    // pointer is checked once the menu has opened the page. Registration has to come before that
    // opening.
    TProbePage** reg = RegisterProbe(QStringLiteral("TfrmClincReg"));
    TProbePage** fee = RegisterProbe(QStringLiteral("TfrmClincRegFee"));
    TfrmMain w;
    ASSERT_TRUE(w.MenuClick(QStringLiteral("门诊挂号")));
    ASSERT_TRUE(*reg);
    EXPECT_EQ((*reg)->inits, 0) << "the first opening does not call init";
    EXPECT_EQ((*reg)->property("Tag").toInt(), 0);
    ASSERT_TRUE(w.MenuClick(QStringLiteral("挂号费维护")));
    EXPECT_EQ(w.Pctrl_main->count(), 3);
    EXPECT_EQ(w.Pctrl_main->widget(2)->objectName(), QStringLiteral("page_2_TfrmClincRegFee"));

    // The user selects the first page again.
    AfterClickGuard();
    w.Pctrl_main->setCurrentIndex(1);
    // Only the page that becomes current is initialised again: its counter goes from 0 to 1 while
    // the other page stays at 0. The tab control's Tag follows the new index.
    EXPECT_EQ((*reg)->inits, 1);
    EXPECT_EQ(w.Pctrl_main->property("Tag").toInt(), 1);
    EXPECT_EQ((*fee)->inits, 0);

    // The navigation on an open page activates it and re-initialises it; no second tab.
    AfterClickGuard();
    // The blanks around the caption are deliberate: MenuClick has to find the open page in spite
    // of them, otherwise the tab count would not stay at 3.
    ASSERT_TRUE(w.MenuClick(QStringLiteral(" 挂号费维护 ")));
    EXPECT_EQ(w.Pctrl_main->count(), 3);
    EXPECT_EQ(w.Pctrl_main->currentIndex(), 2);
    EXPECT_EQ((*fee)->inits, 1);
}

TEST_F(ShellFixture, TwoClicksWithin100msOpenOnePage)
{
    SetRights(AllRights());
    TProbePage** reg = RegisterProbe(QStringLiteral("TfrmClincReg"));
    TfrmMain w;
    // isVisible() is false for a child of a window that is not shown, so the pop-up checks need
    // the window on screen.
    w.show();
    AfterClickGuard();
    w.lst_left->setCurrentRow(0); // 门诊就诊
    w.lst_leftClick();
    ASSERT_TRUE(w.pnl_tree1->isVisible());
    EXPECT_EQ(w.lbl_MenuTitle->text(), QStringLiteral("门诊就诊"));
    ASSERT_EQ(w.lst_tree1->count(), 5);
    // The entry's text carries five leading blanks as indentation, yet clicking it still has to
    // open 门诊挂号.
    EXPECT_EQ(w.lst_tree1->item(0)->text(), QStringLiteral("     门诊挂号"));
    AfterClickGuard();
    w.lst_tree1->setCurrentRow(0);
    w.lst_tree1Click();
    w.lst_tree1Click(); // within 100 ms: ignored
    EXPECT_EQ(w.Pctrl_main->count(), 2);
    ASSERT_TRUE(*reg);
    // The tab count alone would not reveal an accepted second click, since that would find the
    // page open and add no tab. It would call init, though, and raise the counter to 1.
    EXPECT_EQ((*reg)->inits, 0) << "the second click re-initialised the page";
    EXPECT_FALSE(w.pnl_tree1->isVisible());
}

// Every entry of a pop-up shows whole: nothing scrolls, nothing is cut by
// the list or by the panel, and the panel stays inside the window.
void ExpectPopupFitsItsEntries(TfrmMain& w, const QString& group)
{
    // A failing ASSERT leaves only this helper. The calling test goes on, so its loop still hides
    // the pop-up and tries the next group.
    ASSERT_TRUE(w.pnl_tree1->isVisible()) << group.toStdString();
    ASSERT_GT(w.lst_tree1->count(), 0);
    // Lets pending layout and resize events finish before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.lst_tree1->verticalScrollBar()->maximum(), 0) << group.toStdString();
    const QRect viewport = w.lst_tree1->viewport()->rect();
    for (int i = 0; i < w.lst_tree1->count(); ++i) {
        // visualItemRect() is given in viewport coordinates, so it can be compared with the
        // viewport's own rectangle directly. The height check below catches rows that fit only
        // because they were squeezed under the font's height.
        const QRect r = w.lst_tree1->visualItemRect(w.lst_tree1->item(i));
        EXPECT_TRUE(viewport.contains(r)) << group.toStdString() << " entry " << i;
        EXPECT_GE(r.height(), w.lst_tree1->fontMetrics().height()) << group.toStdString();
    }
    // geometry() is relative to the parent widget. Both checks therefore rely on the list being a
    // direct child of the panel, and the panel of the window.
    EXPECT_TRUE(w.pnl_tree1->rect().contains(w.lst_tree1->geometry())) << group.toStdString();
    EXPECT_TRUE(w.rect().contains(w.pnl_tree1->geometry())) << group.toStdString();
}

TEST_F(ShellFixture, EveryMenuPopupIsSizedToItsEntries)
{
    SetRights(AllRights());
    TfrmMain w;
    w.resize(1366, 768);
    w.show();
    int popups = 0;
    for (int row = 0; row < w.lst_left->count(); ++row) {
        AfterClickGuard();
        w.lst_left->setCurrentRow(row);
        w.lst_leftClick();
        if (!w.pnl_tree1->isVisible())
            continue;   // a group without entries opens its own page
        ++popups;
        ExpectPopupFitsItsEntries(w, w.lst_left->item(row)->text());
        // The next round tells a group with entries from one without by the panel's visibility, so
        // this pop-up must be gone by then.
        w.HidePopup();
    }
    // Guards against a loop that skipped nearly every row and so checked nothing.
    EXPECT_GT(popups, 2);

    // A one-entry pop-up: the institution's group while it is not certified.
    SetCertification("1", "1");
    // Certification is applied when a window is built, so the changed state needs a second window;
    // the first keeps its full navigation.
    TfrmMain locked;
    locked.resize(1366, 768);
    locked.show();
    ASSERT_EQ(locked.lst_left->count(), 1);
    AfterClickGuard();
    locked.lst_left->setCurrentRow(0);
    locked.lst_leftClick();
    ASSERT_EQ(locked.lst_tree1->count(), 1);
    ExpectPopupFitsItsEntries(locked, locked.lst_left->item(0)->text());
}

TEST_F(ShellFixture, GatesRefusePagesWithTheirTexts)
{
    struct Gate {
        const char* caption;
        bool offline;
        const char* institution;
        const char* doctor;
        const char* denied;
        bool result;         // MenuClick's answer
        const char* message; // empty: the page opens
    };
    // The certification gate belongs to the page: with doctor state "1" 医生门诊 is refused but 门诊挂号
    // opens. The offline gate works the same way, refusing 安全设置 and letting 门诊挂号 through.
    // MenuClick answers true even when one of these two gates refuses; false is left for a denied
    // right and an empty caption.
    const Gate gates[] = {
        {"医生门诊", false, "0", "1", "", true, "您尚未通过机构或者医生认证！"},
        {"就诊记录", false, "0", "2", "", true, "您尚未通过机构或者医生认证！"},
        {"医生门诊", false, "0", "0", "", true, ""},
        {"门诊挂号", false, "0", "1", "", true, ""},
        {"安全设置", true, "0", "0", "", true, "连接失败，请稍后再试！"},
        {"门诊挂号", true, "0", "0", "", true, ""},
        {"医生认证", false, "0", "0", "", true, ""},
        {"门诊挂号", false, "0", "0", "门诊挂号", false, "对不起，您没有执行此操作的权限，请与管理员联系！"},
        {"", false, "0", "0", "", false, ""},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.caption);
        // The navigation of a certified online user; then the conditions
        // change (a shortcut may still ask for any page).
        RunConfig.RunMode = 1;
        SetCertification("0", "0");
        SetRights(AllRights());
        // Built while everything is permitted, so the navigation has a row for each page. The
        // refusals that follow then come from MenuClick's own checks and not from the filter.
        TfrmMain w;
        SetRights(AllRightsBut(Split(g.denied)));
        RunConfig.RunMode = g.offline ? 2 : 1;
        SetCertification(g.institution, g.doctor);
        script->Messages.clear();
        EXPECT_EQ(w.MenuClick(QString::fromUtf8(g.caption)), g.result);
        // The empty caption is the one case with neither a message nor a page, so an empty message
        // alone does not mean that a tab was added.
        const bool opens = !g.message[0] && g.caption[0];
        if (g.message[0]) {
            ASSERT_EQ(script->Messages.size(), 1);
            EXPECT_EQ(script->Messages[0].Msg, QString::fromUtf8(g.message));
            EXPECT_EQ(script->Messages[0].Caption, QStringLiteral("操作提示"));
        } else {
            EXPECT_TRUE(script->Messages.isEmpty());
        }
        EXPECT_EQ(w.Pctrl_main->count(), opens ? 2 : 1);
    }
}

TEST_F(ShellFixture, AClassNotBuiltGivesAPageSayingSo)
{
    SetRights(AllRights());
    TfrmMain w;
    // A precondition: with a registered class the real page would open and the fallback would not
    // be reached.
    ASSERT_FALSE(IsFormClassRegistered(QStringLiteral("TfrmInBills")));
    testenv::CaptureLogger log;
    ASSERT_TRUE(w.MenuClick(QStringLiteral("入库管理")));
    ASSERT_EQ(w.Pctrl_main->count(), 2);
    EXPECT_EQ(w.Pctrl_main->tabText(1), QStringLiteral("入库管理"));
    ASSERT_EQ(w.OpenWndList().size(), 2);
    // The record exists although no form could be created, so every reader of Aform has to expect
    // null. ReLoadTabs and Pctrl_mainClose below are both run on such a record.
    EXPECT_EQ(w.OpenWndList()[1]->Aform, nullptr);
    EXPECT_EQ(w.OpenWndList()[1]->PageControlName, QStringLiteral("page_1_TfrmInBills"));
    EXPECT_EQ(log.count(QStringLiteral("function TfrmMain.CreateAClass error. errorMessage=")), 1);
    // The page says that it is not in this version.
    const auto* note = w.Pctrl_main->widget(1)->findChild<QLabel*>(QStringLiteral("lbl_unavailable"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("“入库管理”在此版本中尚不可用。"));
    // Selecting it again has nothing to initialise.
    EXPECT_TRUE(w.ReLoadTabs(QStringLiteral("入库管理")));
    EXPECT_TRUE(w.Pctrl_mainClose(1));
    EXPECT_EQ(w.OpenWndList().size(), 1);
}

TEST_F(ShellFixture, MessageCentreOpensWithoutARightOrRow)
{
    SetRights({});
    TProbePage** msg = RegisterProbe(QStringLiteral("TfrmMsgList"));
    TfrmMain w;
    AfterClickGuard();
    // With no rights at all the mail button still opens its page, so it does not pass the rights
    // check that MenuClick makes. The second click finds the page open and only calls its init.
    w.btn_mailClick();
    ASSERT_EQ(w.Pctrl_main->count(), 2);
    EXPECT_EQ(w.Pctrl_main->tabText(1), QStringLiteral("消息中心"));
    AfterClickGuard();
    w.btn_mailClick();
    EXPECT_EQ(w.Pctrl_main->count(), 2);
    EXPECT_EQ((*msg)->inits, 1);
}

TEST_F(ShellFixture, ConsultationSettingsGates)
{
    struct Case {
        bool offline;
        const char* doctor;
        bool right;
        const char* message;
    };
    const Case cases[] = {
        {true, "0", true, "连接失败，请稍后再试！"},
        {false, "1", true, "对不起，您尚未通过医生认证,不能执行此操作，请先认证！"},
        {false, "0", false, "对不起，您没有执行此操作的权限，请与管理员联系！"},
        {false, "0", true, ""},
    };
    SetRights(AllRights());
    TfrmMain w;
    int opened = 0;
    // The hook replaces the real dialog and counts the openings. It holds references to locals of
    // this test, so it is taken out again at the end.
    ShellSeams().ShowConsultationSettings = [&](QWidget* owner) {
        EXPECT_EQ(owner, &w);
        ++opened;
    };
    for (const Case& c : cases) {
        SetRights(c.right ? AllRights() : AllRightsBut({QStringLiteral("系统设置")}));
        RunConfig.RunMode = c.offline ? 2 : 1;
        // The window already exists, so the state is set directly; the button has to read it at
        // the moment of the click.
        RunConfig.DoctorCertificationState = QString::fromLatin1(c.doctor);
        script->Messages.clear();
        AfterClickGuard();
        w.btn_configClick();
        if (c.message[0]) {
            ASSERT_EQ(script->Messages.size(), 1) << c.message;
            EXPECT_EQ(script->Messages[0].Msg, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(script->Messages.isEmpty());
        }
    }
    // Of the four cases only the last passes every gate, so one opening proves that the refusals
    // did not reach the hook.
    EXPECT_EQ(opened, 1);
    ShellSeams().ShowConsultationSettings = nullptr;
}

TEST_F(ShellFixture, TheSettingsButtonIsOfferedOnlyWithTheConsultationSettings)
{
    SetRights(AllRights());
    ShellSeams().ShowConsultationSettings = nullptr;
    {
        // The button's visibility is settled in the constructor, hence a new window for each state
        // of the hook. isHidden() works here because it reports an explicit hide even while the
        // window itself is not shown.
        TfrmMain w;
        EXPECT_TRUE(w.btn_config->isHidden());
    }
    ShellSeams().ShowConsultationSettings = [](QWidget*) {};
    {
        TfrmMain w;
        EXPECT_FALSE(w.btn_config->isHidden());
    }
    ShellSeams().ShowConsultationSettings = nullptr;
}

TEST_F(ShellFixture, CertificationBanner)
{
    struct Case {
        const char* institution;
        const char* doctor;
        bool rights; // holds 医生门诊 and 在线问诊
        const char* text; // empty: hidden
    };
    // The text names whichever party is not certified, or both. In the last case neither is, yet
    // no banner appears, because the user holds neither of the two rights.
    const Case cases[] = {
        {"1", "0", true, "　你尚未通过机构认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"},
        {"0", "2", true, "　你尚未通过医生认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"},
        {"", "1", true, "　你尚未通过机构认证和医生认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"},
        {"0", "0", true, ""},
        {"1", "1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetRights(c.rights ? AllRights() : AllRightsBut({QStringLiteral("医生门诊"), QStringLiteral("在线问诊")}));
        SetCertification(c.institution, c.doctor);
        TfrmMain w;
        const bool shown = c.text[0] != 0;
        // The window is never shown, so isVisibleTo() is used: it tells whether the panel would be
        // visible once the window is. A hidden banner also shrinks to height 0.
        EXPECT_EQ(w.pnl_Certification->isVisibleTo(&w), shown);
        EXPECT_EQ(w.pnl_Certification->height(), shown ? 50 : 0);
        if (shown)
            EXPECT_EQ(w.lbl2->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(ShellFixture, FormMethodsAreFoundWithoutRegardToCase)
{
    TProbePage page;
    TfrmMain::ExecFormMethod(&page, QStringLiteral("init"));
    TfrmMain::ExecFormMethod(&page, QStringLiteral("INIT"));
    TfrmMain::ExecFormMethod(&page, QStringLiteral("missing"));
    // Three calls, two increments: both spellings reach the slot, and an unknown name is passed
    // over without effect.
    EXPECT_EQ(page.inits, 2);
}

TEST_F(ShellFixture, ServerSettingsShortcutNeedsOnlineAndSystemSettingsOrTheHead)
{
    struct Case {
        bool offline;
        bool right;
        bool head;
        const char* message; // "" when the dialog opens
    };
    // Being offline refuses even a user with both the right and the head's role. Online, either of
    // the two is enough.
    const Case cases[] = {
        {true, true, true, "连接失败，请稍后再试！"},
        {false, false, false, "对不起，您没有执行此操作的权限，请与管理员联系！"},
        {false, true, false, ""},
        {false, false, true, ""},
    };
    TfrmMain w;
    QShortcut* shortcut = nullptr;
    // The shortcut is looked up by its key sequence, so the test does not depend on an object
    // name.
    for (QShortcut* s : w.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_F11))
            shortcut = s;
    ASSERT_NE(shortcut, nullptr);
    for (const Case& c : cases) {
        SetRights(c.right ? AllRights() : AllRightsBut({QStringLiteral("系统设置")}));
        RunConfig.RunMode = c.offline ? 2 : 1;
        RunConfig.isLegalPerson = c.head;
        script->Messages.clear();
        script->Dialogs.clear();
        // Emitting the signal skips the delivery of the key press, which would need an active
        // window with focus.
        emit shortcut->activated();
        if (c.message[0]) {
            EXPECT_TRUE(script->Dialogs.isEmpty()) << c.message;
            EXPECT_EQ(script->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_EQ(script->Dialogs, QStringList{"TfrmConfigParam"});
            EXPECT_TRUE(script->Messages.isEmpty());
        }
    }
}
