/*
 * Builds the main window and runs its navigation: menu groups on the left, a pop-up of entries
 * beside them and the pages as tabs. LoadSysMenu fills fdmtbl_SysMenu from the database, filtered
 * by run mode, certification and rights, and both lists are drawn from those rows. A menu click
 * ends in MenuClick, which brings an open tab forward and runs its init method or lets AddTabs
 * create the page by class name. FOpenWndList holds a record per tab, matched by caption, so both
 * must change together. TMainLife, created late in the constructor, is shut down first in the
 * destructor.
 */
#include "ufrmMain.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uFormRegistry.h"
#include "uFormWait.h"
#include "uIDataVisit.h"
#include "uMainLifecycle.h"
#include "uMainUserPanel.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmConfigParam.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

TfrmMain* frmMain = nullptr;

namespace {

const QString kCaptionTip = QStringLiteral("操作提示");
const QString kNoRight = QStringLiteral("对不起，您没有执行此操作的权限，请与管理员联系！");
const QString kConnectFailed = QStringLiteral("连接失败，请稍后再试！");
// The database checks name what failed: the database (the old text blamed the
// network and came with the information icon).
const QString kDatabaseDown = QStringLiteral("数据库连接中断，请检查！");

// Pages that only certified institutions and doctors may open.
const QStringList& CertifiedClasses()
{
    static const QStringList names{
        QStringLiteral("TfrmNowClinicRecord"),   QStringLiteral("TfrmOnlineClinic"),
        QStringLiteral("TfrmClinicRecord"),      QStringLiteral("Tfrm_clinic_transaction_detail"),
        QStringLiteral("TfrmClinicIncomeStatD"), QStringLiteral("TfrmClinicIncomeStatYM"),
        QStringLiteral("TfrmInfoMaintenance"),   QStringLiteral("TdrugForm"),
        QStringLiteral("Tfrmdict_medical")};
    return names;
}

// Account pages that need the platform.
const QStringList& OnlineOnlyClasses()
{
    static const QStringList names{QStringLiteral("TfrmDoctorAuth"), QStringLiteral("TfrmInstitutionAuth"),
                                   QStringLiteral("TfrmAccountSecurity")};
    return names;
}

// Brings a certification state to the values the checks compare with: an empty state and 2 both
// count as 1, not certified. So a blank text or " 2 " gives 1, " 0 " gives 0, and other values are
// only trimmed.
QString NormalisedState(const QString& s)
{
    const QString t = s.trimmed();
    return (t.isEmpty() || t == QLatin1String("2")) ? QStringLiteral("1") : t;
}

// Institution first, doctor second: 01 means the institution is certified and the doctor is not.
// The comparisons with 00, 10 and 11 depend on this order.
QString CertificationPair()
{
    return RunConfig.InstitutionCertificationState + RunConfig.DoctorCertificationState;
}

// Looks at the first digit in effect: 10 and 11 match, 01 and 00 do not, so a missing doctor
// certification alone does not shorten the menu.
bool InstitutionNotCertified(const QString& pair)
{
    return pair.compare(QLatin1String("10"), Qt::CaseInsensitive) == 0 ||
           pair.compare(QLatin1String("11"), Qt::CaseInsensitive) == 0;
}

// The column order is a contract with ReadMenuRows, which reads by position 0 to 11; a column
// added or moved here must be changed there too. The trailing space lets callers append the WHERE
// clause directly.
const char* const kMenuColumns =
    "SELECT menu_id, menu_caption, menu_level, menu_parent_id, menu_order_index, menu_is_visable, "
    "menu_class_name, menu_tag, menu_ico_normal_index, menu_ico_focus_index, menu_offline_mode, "
    "menu_not_certificate FROM tb_sys_menu ";

// The DEBUG line of an operation of the main window that failed.
void LogFailure(const char* operation, const std::exception& e)
{
    Logger()->DebugFmt(QStringLiteral("function TfrmMain.%s error. errorMessage=%s"),
                       {QString::fromLatin1(operation), QString::fromUtf8(e.what())});
}

QToolButton* GlyphButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 30);
    return b;
}

} // namespace

// The order of construction matters. The widgets come first, because the life's view places its
// panel beside btn_mail and shows its texts in them; then the window registration and the life;
// then the home tab and the menu, which need the sign-in state the life has read.
TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    frmMain = this;
    InstallHouseStyle();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(MainCaption());
    resize(1366, 768);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnl_title = new QFrame(this);
    pnl_title->setObjectName(QStringLiteral("pnl_title"));
    pnl_title->setFixedHeight(40);
    SetHouseRole(pnl_title, "titleBar");
    auto* tl = new QHBoxLayout(pnl_title);
    tl->setContentsMargins(16, 0, 4, 0);
    lbl_title = new QLabel(MainCaption(), pnl_title);
    lbl_title->setObjectName(QStringLiteral("lbl_title"));
    SetHouseRole(lbl_title, "title");
    tl->addWidget(lbl_title);
    tl->addStretch(1);
    btn_mail = GlyphButton(QStringLiteral("btn_mail"), QStringLiteral("✉"), QStringLiteral("消息中心"), pnl_title);
    btn_config = GlyphButton(QStringLiteral("btn_config"), QStringLiteral("⚙"), QStringLiteral("系统参数设置"), pnl_title);
    btn_min = GlyphButton(QStringLiteral("btn_min"), QStringLiteral("—"), QString(), pnl_title);
    btn_max = GlyphButton(QStringLiteral("btn_max"), QStringLiteral("□"), QString(), pnl_title);
    btn_close = GlyphButton(QStringLiteral("btn_close"), QStringLiteral("✕"), QString(), pnl_title);
    for (QToolButton* b : {btn_mail, btn_config, btn_min, btn_max, btn_close})
        tl->addWidget(b);
    lbl_mailBadge = new QLabel(btn_mail);
    lbl_mailBadge->setObjectName(QStringLiteral("lbl_mailBadge"));
    lbl_mailBadge->setAlignment(Qt::AlignCenter);
    lbl_mailBadge->setGeometry(18, 1, 18, 14);
    lbl_mailBadge->setStyleSheet(QStringLiteral("background:#FF3B30;color:white;border-radius:7px;font-size:9px;"));
    lbl_mailBadge->hide();
    TFormDragger::Attach(pnl_title);
    connect(btn_mail, &QToolButton::clicked, this, &TfrmMain::btn_mailClick);
    connect(btn_config, &QToolButton::clicked, this, &TfrmMain::btn_configClick);
    // The consultation settings come with the online consultation pages: until
    // a version has them, the button is not offered.
    btn_config->setHidden(!ShellSeams().ShowConsultationSettings);
    connect(btn_min, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(btn_max, &QToolButton::clicked, this, &TfrmMain::ToggleMaximised);
    // FLife is read when the button is clicked, not here, where the life does not exist yet.
    connect(btn_close, &QToolButton::clicked, this, [this] { FLife->btn_closeClick(); });
    root->addWidget(pnl_title);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    lst_left = new QListWidget(this);
    lst_left->setObjectName(QStringLiteral("lst_left"));
    lst_left->setFixedWidth(150);
    lst_left->setFrameShape(QFrame::NoFrame);
    lst_left->setUniformItemSizes(true);
    lst_left->setStyleSheet(QStringLiteral(
        "QListWidget#lst_left{background:#2B3A4F;color:#E8EDF3;font-size:15px;outline:0;}"
        "QListWidget#lst_left::item{padding-left:18px;}"
        "QListWidget#lst_left::item:selected{background:#3A9CF6;color:white;}"));
    connect(lst_left, &QListWidget::itemClicked, this, [this] { lst_leftClick(); });
    body->addWidget(lst_left);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    pnl_Certification = new QFrame(this);
    pnl_Certification->setObjectName(QStringLiteral("pnl_Certification"));
    pnl_Certification->setStyleSheet(QStringLiteral("QFrame#pnl_Certification{background:#FFF4E0;}"));
    auto* cl = new QHBoxLayout(pnl_Certification);
    cl->setContentsMargins(10, 0, 10, 0);
    lbl2 = new QLabel(pnl_Certification);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setStyleSheet(QStringLiteral("color:#E6781E;font-size:14px;"));
    cl->addWidget(lbl2);
    pnl_Certification->setFixedHeight(0);
    pnl_Certification->hide();
    right->addWidget(pnl_Certification);

    pnl_roborder = new QFrame(this);
    pnl_roborder->setObjectName(QStringLiteral("pnl_roborder"));
    pnl_roborder->setStyleSheet(QStringLiteral("QFrame#pnl_roborder{background:#FFF8E6;border-bottom:1px solid #F0D9A8;}"));
    pnl_roborder->setFixedHeight(64);
    auto* gl = new QHBoxLayout(pnl_roborder);
    gl->setContentsMargins(30, 0, 20, 0);
    gl->setSpacing(12);
    img3 = new QLabel(QStringLiteral("★"), pnl_roborder);
    img3->setObjectName(QStringLiteral("img3"));
    img3->setFixedSize(51, 27);
    img3->setAlignment(Qt::AlignCenter);
    img3->setStyleSheet(QStringLiteral("font-size:22px;color:#FF8A00;"));
    gl->addWidget(img3);
    lbl_RobOrderInfo = new QLabel(pnl_roborder);
    lbl_RobOrderInfo->setObjectName(QStringLiteral("lbl_RobOrderInfo"));
    lbl_RobOrderInfo->setStyleSheet(QStringLiteral("font-size:18px;color:#333333;"));
    gl->addWidget(lbl_RobOrderInfo, 1);
    btn_RobOrder = new QToolButton(pnl_roborder);
    btn_RobOrder->setObjectName(QStringLiteral("btn_RobOrder"));
    btn_RobOrder->setText(QStringLiteral("抢单"));
    btn_RobOrder->setFixedSize(159, 50);
    btn_RobOrder->setCursor(Qt::PointingHandCursor);
    btn_RobOrder->setProperty("Tag", 6);
    // BlinkGrabButton switches only between 1 and 2, so the button has to start with one of them
    // to blink.
    btn_RobOrder->setProperty("ImageIndex", 1);
    gl->addWidget(btn_RobOrder);
    pnl_roborder->hide();
    right->addWidget(pnl_roborder);

    Pctrl_main = new QTabWidget(this);
    Pctrl_main->setObjectName(QStringLiteral("Pctrl_main"));
    Pctrl_main->setTabsClosable(true);
    Pctrl_main->setProperty("Tag", 0);
    connect(Pctrl_main, &QTabWidget::tabCloseRequested, this, [this](int i) { Pctrl_mainClose(i); });
    connect(Pctrl_main, &QTabWidget::currentChanged, this, &TfrmMain::Pctrl_mainChangePage);
    connect(Pctrl_main->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this] { Pctrl_mainDblClick(); });
    Pctrl_main->tabBar()->installEventFilter(this);
    right->addWidget(Pctrl_main, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    // The pop-up of a group's entries, floating beside the left list.
    pnl_tree1 = new QFrame(this);
    pnl_tree1->setObjectName(QStringLiteral("pnl_tree1"));
    pnl_tree1->setStyleSheet(QStringLiteral("QFrame#pnl_tree1{background:white;border:1px solid #DBDBDD;}"));
    pnl_tree1->setProperty("Tag", 0);
    auto* pl = new QVBoxLayout(pnl_tree1);
    pl->setContentsMargins(1, 1, 1, 1);   // inside the panel's edge
    pl->setSpacing(0);
    lbl_MenuTitle = new QLabel(pnl_tree1);
    lbl_MenuTitle->setObjectName(QStringLiteral("lbl_MenuTitle"));
    lbl_MenuTitle->setFixedHeight(40);
    lbl_MenuTitle->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;padding-left:12px;"));
    pl->addWidget(lbl_MenuTitle);
    lst_tree1 = new QListWidget(pnl_tree1);
    lst_tree1->setObjectName(QStringLiteral("lst_tree1"));
    lst_tree1->setFrameShape(QFrame::NoFrame);
    lst_tree1->setUniformItemSizes(true);
    lst_tree1->setStyleSheet(QStringLiteral("QListWidget#lst_tree1{font-size:14px;outline:0;}"));
    lst_tree1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_tree1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(lst_tree1, &QListWidget::itemClicked, this, [this] { lst_tree1Click(); });
    pl->addWidget(lst_tree1);
    pnl_tree1->setFixedWidth(190);
    pnl_tree1->hide();
    // The children are watched as well as the panel because the pointer enters and leaves each of
    // them separately. eventFilter also reads Pctrl_main, so filters are installed only after the
    // tab control exists.
    for (QWidget* w : {static_cast<QWidget*>(pnl_tree1), static_cast<QWidget*>(lbl_MenuTitle),
                       static_cast<QWidget*>(lst_tree1)})
        w->installEventFilter(this);

    // The waiting panel of ShowWaiting.
    pnl_waiting = new QFrame(this);
    pnl_waiting->setObjectName(QStringLiteral("pnl_waiting"));
    pnl_waiting->resize(260, 60);
    pnl_waiting->setStyleSheet(QStringLiteral("QFrame#pnl_waiting{background:white;border:1px solid #DBDBDD;}"));
    lbl_wait = new QLabel(pnl_waiting);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    lbl_wait->setAlignment(Qt::AlignCenter);
    lbl_wait->setGeometry(10, 20, 240, 20);
    pnl_waiting->hide();

    auto* configParam = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11), this);
    configParam->setContext(Qt::WindowShortcut);
    connect(configParam, &QShortcut::activated, this, &TfrmMain::OpenServerSettings);

    // Double-clicking the title toggles maximised, as the maximise button does.
    pnl_title->installEventFilter(this);
    lbl_title->installEventFilter(this);

    // Registered before the life, which AttachMainLife gives the window's handle. A message that
    // arrives in between finds no life and is answered with 0 by WndProc.
    FRegistration.reset(this, [this](const platform::WindowMessage& m) { return WndProc(m); });
    RunConfig.MainWindowHandle = FRegistration.handle();

    // Timers, run mode, sign-in checks and the ways out. Its creation reads
    // the account row with the certification states, which the navigation
    // below is filtered by.
    FLife = AttachMainLife(this);
    FLife->FormCreate();

    // The home page is always tab 0.
    AddTabs(QStringLiteral("首页"), QStringLiteral("TfrmShortcutLauncher"), 0, false);
    LoadSysMenu();
}

// The limit itself counts as small: 1366 and 1440 start maximised, 1920 starts at the size set in
// the constructor.
bool TfrmMain::MaximisedAtStart(int ScreenWidth)
{
    return ScreenWidth <= 1440;
}

void TfrmMain::ShowAtStart()
{
    const QScreen* s = screen();
    if (s && MaximisedAtStart(s->geometry().width()))
        showMaximized();
    else
        show();
    btn_max->setText(isMaximized() ? QStringLiteral("❐") : QStringLiteral("□"));
}

void TfrmMain::ToggleMaximised()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    btn_max->setText(isMaximized() ? QStringLiteral("❐") : QStringLiteral("□"));
}

void TfrmMain::OpenServerSettings()
{
    // The platform address moves every workstation: only online, and only
    // for a user holding 系统设置 or the head of the institution.
    if (RunConfig.RunMode != 1) {
        ShowMsgBox(kConnectFailed, kCaptionTip, mbOk, miInfo);
        return;
    }
    if (!HasAuthority(QStringLiteral("系统设置")) && !RunConfig.isLegalPerson) {
        ShowMsgBox(kNoRight, kCaptionTip, mbOk, miInfo);
        return;
    }
    TFormWait wait(this);
    OpenConfigParamDialog(0, this);
}

TfrmMain::~TfrmMain()
{
    // Timers and threads stop before any child goes: none of them may reach
    // a page or a label that is already freed.
    if (FLife)
        FLife->Shutdown();
    FRegistration.release();
    if (RunConfig.MainWindowHandle == FRegistration.handle())
        RunConfig.MainWindowHandle = 0;
    try {
        // The pages go with the page control; their records go with the list.
        FOpenWndList.clear();
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("frmMain.FormDestroy") + QString::fromUtf8(e.what()));
    }
    if (frmMain == this)
        frmMain = nullptr;
}

QString TfrmMain::MainCaption()
{
    return QStringLiteral("Qirun云医疗 Ver ") + QStringLiteral(CLINIC_VERSION);
}

qintptr TfrmMain::WndProc(const platform::WindowMessage& Msg)
{
    qintptr result = 0;
    if (FLife)
        FLife->HandleMessage(Msg, &result);
    return result;
}

// The life decides whether the window may close; a refusal ignores the event and the window stays
// open. spontaneous() tells it whether the window system or the program asked.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!FLife->CloseEvent(event->spontaneous())) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Waits still open in this window drop their work; a window deleted on
    // close goes only once the last of them has returned.
    if (testAttribute(Qt::WA_DeleteOnClose)) {
        // Cleared before Qt looks at it after this handler; otherwise Qt would also schedule the
        // deletion that DeleteFormLater is to time.
        setAttribute(Qt::WA_DeleteOnClose, false);
        DeleteFormLater(this);
    } else {
        MarkFormClosed(this);
    }
}

QList<const TWndPropertyEntity*> TfrmMain::OpenWndList() const
{
    QList<const TWndPropertyEntity*> list;
    for (const auto& r : FOpenWndList)
        list.append(r.get());
    return list;
}

// Returns the rows in the order of the query. A query that could not be opened gives an empty
// list, which callers cannot tell from a query without rows. Sql must select kMenuColumns, as the
// values are read by position.
QList<Ttb_sys_menuEntity> TfrmMain::ReadMenuRows(const QString& Sql, const QVariantList& Params)
{
    QList<Ttb_sys_menuEntity> rows;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(Sql, 0, Params);
    if (!q)
        return rows;
    while (q->next()) {
        Ttb_sys_menuEntity e;
        e.menu_id = q->value(0).toString();
        e.menu_caption = q->value(1).toString();
        e.menu_level = q->value(2).toString();
        e.menu_parent_id = q->value(3).toString();
        e.menu_order_index = q->value(4).toString();
        e.menu_is_visable = q->value(5).toString();
        e.menu_class_name = q->value(6).toString();
        e.menu_tag = q->value(7).toString();
        e.menu_ico_normal_index = q->value(8).toString();
        e.menu_ico_focus_index = q->value(9).toString();
        e.menu_offline_mode = q->value(10).toString();
        e.menu_not_certificate = q->value(11).toString();
        e.menu_select_flag = 0;
        rows.append(e);
    }
    return rows;
}

// Rebuilds the menu in two passes: permitted groups and entries are collected into fdmtbl_SysMenu,
// then the left list is filled from its level 1 rows. Rights are reloaded and the certification
// states normalised first, since the filters and the banner rely on them. The life can call it
// again through its view, so it has to replace what an earlier call left.
void TfrmMain::LoadSysMenu()
{
    LoadUserAuthority();
    Logger()->DebugFmt(QStringLiteral("TfrmMain.LoadSysMenu 机构认证状态=%s"), {RunConfig.InstitutionCertificationState});
    Logger()->DebugFmt(QStringLiteral("TfrmMain.LoadSysMenu 医生认证状态=%s"), {RunConfig.DoctorCertificationState});
    RunConfig.InstitutionCertificationState = NormalisedState(RunConfig.InstitutionCertificationState);
    RunConfig.DoctorCertificationState = NormalisedState(RunConfig.DoctorCertificationState);
    const QString pair = CertificationPair();
    const bool offline = RunConfig.RunMode == 2;
    const bool instOnly = InstitutionNotCertified(pair);

    QMutexLocker lock(&FMenuLock);
    QString groupSql = QString::fromLatin1(kMenuColumns) +
                       QStringLiteral("WHERE menu_level = 1 AND menu_is_visable = '1'");
    QVariantList groupParams;
    if (offline)
        groupSql += QStringLiteral(" AND menu_offline_mode = 1");
    // Without institution certification the menu shrinks to the group 机构管理 and, further down, to
    // its entry 机构认证.
    if (instOnly) {
        groupSql += QStringLiteral(" AND menu_caption = ?");
        groupParams << QStringLiteral("机构管理");
    }
    groupSql += QStringLiteral(" ORDER BY menu_order_index");
    const QList<Ttb_sys_menuEntity> groups = ReadMenuRows(groupSql, groupParams);

    // With no groups read, whether none match or the query failed, the rows of the previous load
    // stay and the list is rebuilt from them.
    if (!groups.isEmpty()) {
        fdmtbl_SysMenu.clear();
        auto hasId = [this](const QString& id) {
            for (const auto& r : fdmtbl_SysMenu)
                if (r.menu_id == id)
                    return true;
            return false;
        };
        for (const Ttb_sys_menuEntity& g : groups) {
            // Keeps the window painting and timers running between the queries. User input is held
            // back, so no click can enter lst_leftClick while FMenuLock is held and the rows are
            // half built.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!HasAuthority(g.menu_caption.trimmed()))
                continue;
            if (!hasId(g.menu_id))
                fdmtbl_SysMenu.append(g);
            QString entrySql = QString::fromLatin1(kMenuColumns) +
                               QStringLiteral("WHERE menu_level = 2 AND menu_parent_id = ? AND menu_is_visable = '1'");
            QVariantList entryParams{g.menu_id};
            if (offline)
                entrySql += QStringLiteral(" AND menu_offline_mode = 1");
            if (instOnly) {
                entrySql += QStringLiteral(" AND menu_caption = ?");
                entryParams << QStringLiteral("机构认证");
            }
            entrySql += QStringLiteral(" ORDER BY menu_order_index");
            const QList<Ttb_sys_menuEntity> entries = ReadMenuRows(entrySql, entryParams);
            int appended = 0;
            for (const Ttb_sys_menuEntity& e : entries) {
                if (!HasAuthority(e.menu_caption.trimmed()) || hasId(e.menu_id))
                    continue;
                fdmtbl_SysMenu.append(e);
                ++appended;
            }
            // A group whose entries were all filtered out goes again: three entries read and none
            // permitted leaves appended at 0. If it stayed, a click would take it for a group
            // without entries. A group that had none in the first place is kept, because
            // lst_leftClick opens its own page directly.
            if (!entries.isEmpty() && appended == 0)
                RemoveMenuRows(g.menu_id, QString());
        }
    }

    // Compares as numbers, so 9 comes before 10, and text that is not a number counts as 0. Groups
    // and entries end up mixed by index, which does not matter because the lists pick by level or
    // parent. The stable sort keeps rows with equal indexes in reading order.
    std::stable_sort(fdmtbl_SysMenu.begin(), fdmtbl_SysMenu.end(),
                     [](const Ttb_sys_menuEntity& a, const Ttb_sys_menuEntity& b) {
                         return a.menu_order_index.toInt() < b.menu_order_index.toInt();
                     });
    setUpdatesEnabled(false);
    lst_left->clear();
    const int h = ListItemHeight();
    int groupCount = 0, withEntries = 0;
    for (const Ttb_sys_menuEntity& r : fdmtbl_SysMenu) {
        if (r.menu_level.trimmed() != QLatin1String("1") || r.menu_caption.isEmpty())
            continue;
        auto* item = new QListWidgetItem(r.menu_caption, lst_left);
        item->setSizeHint(QSize(lst_left->width(), h));
        item->setData(Qt::UserRole, r.menu_ico_normal_index.toInt());
        item->setData(Qt::UserRole + 1, r.menu_level.toInt()); // indent
        ++groupCount;
        if (std::any_of(fdmtbl_SysMenu.cbegin(), fdmtbl_SysMenu.cend(),
                        [&r](const Ttb_sys_menuEntity& e) { return e.menu_parent_id == r.menu_id; }))
            ++withEntries;
    }
    Logger()->DebugFmt(QStringLiteral("TfrmMain.LoadSysMenu menu groups=%d with-entries=%d"), {groupCount, withEntries});
    RefreshCertificationInfo();
    setUpdatesEnabled(true);
}

// Removes the row with MenuId and, if ParentId is given, the rows below that parent. The test for
// an empty ParentId is needed because rows without a parent would otherwise match it and go too.
void TfrmMain::RemoveMenuRows(const QString& MenuId, const QString& ParentId)
{
    fdmtbl_SysMenu.erase(std::remove_if(fdmtbl_SysMenu.begin(), fdmtbl_SysMenu.end(),
                                        [&](const Ttb_sys_menuEntity& r) {
                                            return r.menu_id == MenuId ||
                                                   (!ParentId.isEmpty() && r.menu_parent_id == ParentId);
                                        }),
                         fdmtbl_SysMenu.end());
}

// One height for both lists. lst_leftClick computes the pop-up's position and height from it, so a
// different real row height would misplace the pop-up and could cut its last entry.
int TfrmMain::ListItemHeight() const
{
    return 44;
}

// The checks run in order and a later one overrides an earlier one: with 1 and 1 the text is set
// three times and the combined one remains, with 1 and 0 the institution text remains, with 0 and
// 0 the banner hides. Other values match no check and leave the banner as it was.
void TfrmMain::RefreshCertificationInfo()
{
    const QString inst = RunConfig.InstitutionCertificationState;
    const QString doc = RunConfig.DoctorCertificationState;
    auto show = [this](const QString& text) {
        lbl2->setText(text);
        pnl_Certification->setFixedHeight(50);
        pnl_Certification->show();
    };
    auto hide = [this] {
        pnl_Certification->setFixedHeight(0);
        pnl_Certification->hide();
    };
    if (inst == QLatin1String("1"))
        show(QStringLiteral("　你尚未通过机构认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"));
    if (doc == QLatin1String("1"))
        show(QStringLiteral("　你尚未通过医生认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"));
    if (inst == QLatin1String("1") && doc == QLatin1String("1"))
        show(QStringLiteral("　你尚未通过机构认证和医生认证，系统将锁定部分功能，若使用全部功能，请进行实名认证 ！"));
    if (inst == QLatin1String("0") && doc == QLatin1String("0"))
        hide();
    // Comes last so that it wins over the texts above: a user with neither right sees no banner,
    // whatever the states are.
    if (!HasAuthority(QStringLiteral("医生门诊")) && !HasAuthority(QStringLiteral("在线问诊")))
        hide();
}

// Marks the clicked group, finds its id by caption and fills the pop-up with the rows that have
// that id as parent. A group without entries gets no pop-up and goes straight to MenuClick as a
// page of its own. The caption is the only key between list and rows, so group captions have to be
// unique.
void TfrmMain::lst_leftClick()
{
    if (IsRepeatClick())
        return;
    QListWidgetItem* current = lst_left->currentItem();
    if (!current)
        return;
    const QString caption = current->text();
    QMutexLocker lock(&FMenuLock);
    setUpdatesEnabled(false);
    QString menuId;
    for (const Ttb_sys_menuEntity& r : fdmtbl_SysMenu) {
        const bool hit = r.menu_caption == caption;
        if (hit)
            menuId = r.menu_id;
        for (int i = 0; i < lst_left->count(); ++i)
            if (lst_left->item(i)->text() == r.menu_caption)
                lst_left->item(i)->setData(Qt::UserRole,
                                           hit ? r.menu_ico_focus_index.toInt() : r.menu_ico_normal_index.toInt());
    }
    LoadUserAuthority();
    lbl_MenuTitle->setText(caption);
    lst_tree1->clear();
    if (!menuId.isEmpty()) {
        const int h = ListItemHeight();
        for (const Ttb_sys_menuEntity& r : fdmtbl_SysMenu) {
            if (r.menu_parent_id != menuId)
                continue;
            // The leading spaces only indent; lst_tree1Click trims them off before it looks the
            // caption up.
            auto* item = new QListWidgetItem(QStringLiteral("     ") + r.menu_caption, lst_tree1);
            item->setSizeHint(QSize(lst_tree1->width(), h));
        }
        // Sized to its entries: every entry shows whole and nothing scrolls.
        // (Heights of 33 and 90 less one entry, as the old layout had them,
        // cut the last entry and made a one-entry pop-up scroll.)
        const int listHeight = lst_tree1->count() * h + 2 * lst_tree1->frameWidth();
        // Three entries give 3 * 44 = 132 plus the list's frame; the panel then adds the title's
        // 40 and the margins.
        lst_tree1->setFixedHeight(listHeight);
        const QMargins m = pnl_tree1->contentsMargins() + pnl_tree1->layout()->contentsMargins();
        pnl_tree1->setFixedHeight(m.top() + lbl_MenuTitle->height() + listHeight + m.bottom());
    }
    if (lst_tree1->count() > 0) {
        int top = ListItemHeight() * lst_left->currentRow() + lst_left->geometry().top() + pnl_title->height() - 8;
        // Kept inside the window when the group sits low.
        top = qMin(top, height() - pnl_tree1->height());
        // qMax comes after qMin: in a window 768 high a pop-up of 300 starts at 468 at the lowest,
        // and one taller than the window starts at 0, so its title stays in view.
        pnl_tree1->move(lst_left->geometry().right() + 1, qMax(top, 0));
        pnl_tree1->raise();
        pnl_tree1->show();
        LogPopupFit(menuId);
    } else {
        MenuClick(caption);
    }
    setUpdatesEnabled(true);
}

// A line of the debug log on how the shown pop-up fits: its entries, those
// shown whole, and whether the pop-up lies inside the window.
void TfrmMain::LogPopupFit(const QString& menuId)
{
    // The layout may not have run yet for a pop-up just filled; without activating it the
    // rectangles read below could still be those of the previous group.
    if (pnl_tree1->layout())
        pnl_tree1->layout()->activate();
    const QRect view = lst_tree1->viewport()->rect();
    int whole = 0;
    for (int i = 0; i < lst_tree1->count(); ++i)
        if (view.contains(lst_tree1->visualItemRect(lst_tree1->item(i))))
            ++whole;
    const bool inside = rect().contains(pnl_tree1->geometry())
                        && pnl_tree1->rect().contains(lst_tree1->geometry())
                        && lst_tree1->verticalScrollBar()->maximum() == 0;
    Logger()->DebugFmt(QStringLiteral("TfrmMain.lst_leftClick menu pop-up %s entries=%d whole=%d inside=%d"),
                       {menuId, lst_tree1->count(), whole, int(inside)});
}

void TfrmMain::lst_tree1Click()
{
    if (IsRepeatClick())
        return;
    QListWidgetItem* item = lst_tree1->currentItem();
    if (!item)
        return;
    QMutexLocker lock(&FMenuLock);
    MenuClick(item->text().trimmed());
}

void TfrmMain::HidePopup()
{
    pnl_tree1->hide();
}

// Serves three uses: hiding the pop-up when the pointer leaves it, maximising by the title and
// closing a tab with the middle button. Tag is 1 while the pointer is inside the pop-up.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnl_tree1 || watched == lbl_MenuTitle || watched == lst_tree1) {
        if (event->type() == QEvent::Enter) {
            pnl_tree1->setProperty("Tag", 1);
        } else if (event->type() == QEvent::Leave) {
            // Leave also comes when the pointer passes from one child to another, so its real
            // position decides. The Tag test keeps the pop-up open until the pointer has entered
            // it.
            const QPoint p = pnl_tree1->mapFromGlobal(QCursor::pos());
            if (!pnl_tree1->rect().contains(p) && pnl_tree1->property("Tag").toInt() == 1)
                HidePopup();
            pnl_tree1->setProperty("Tag", 0);
        }
    } else if ((watched == pnl_title || watched == lbl_title) && event->type() == QEvent::MouseButtonDblClick) {
        ToggleMaximised();
        // Consumed here: a double click the label did not take would travel on to pnl_title and
        // toggle the window straight back.
        return true;
    } else if (watched == Pctrl_main->tabBar() && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            Pctrl_mainDblClick(); // the middle button closes the active tab as a double click does
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the page behind a caption. A false result means the caption was empty, the database
// unreachable or the right missing. True does not promise a page: a caption with no tab and no
// menu row does nothing, and AddTabs may refuse with a message of its own.
bool TfrmMain::MenuClick(const QString& Caption)
{
    if (Caption.isEmpty())
        return false;
    if (!DataVisit()->CheckConnectionStatus()) {
        ShowMsgBox(kDatabaseDown, kCaptionTip, 0, 1);
        return false;
    }
    const QString caption = Caption.trimmed();
    if (!HasAuthority(caption)) {
        ShowMsgBox(kNoRight, kCaptionTip, 0, 0);
        return false;
    }
    const Ttb_sys_menuEntity* row = nullptr;
    for (const Ttb_sys_menuEntity& r : fdmtbl_SysMenu)
        if (r.menu_caption.trimmed() == caption) {
            // Points into fdmtbl_SysMenu, so the rows must not be reloaded before AddTabs has
            // taken its values.
            row = &r;
            break;
        }
    HidePopup();
    if (ActiveTabs(caption))
        ReLoadTabs(caption);
    else if (row)
        AddTabs(caption, row->menu_class_name.trimmed(), row->menu_tag.toInt(), true);
    return true;
}

// Blocking the tab control's signals keeps Pctrl_mainChangePage from running, so Tag is set here
// by hand. The page itself still changes, as the tab bar's own signals are not blocked.
void TfrmMain::SetCurrentTab(int Index)
{
    // Selected by the program, not by the user: no re-initialisation.
    const QSignalBlocker block(Pctrl_main);
    Pctrl_main->setCurrentIndex(Index);
    Pctrl_main->setProperty("Tag", Index);
}

// Selects the tab with this caption and tells whether there was one. Callers follow a hit with
// ReLoadTabs, because the silent selection does not run init.
bool TfrmMain::ActiveTabs(const QString& Caption)
{
    try {
        for (int i = 0; i < Pctrl_main->count(); ++i)
            if (Pctrl_main->tabText(i).trimmed() == Caption.trimmed()) {
                SetCurrentTab(i);
                return true;
            }
    } catch (const std::exception& e) {
        LogFailure("ActiveTabs", e);
    }
    return false;
}

bool TfrmMain::ReLoadTabs(const QString& Caption)
{
    try {
        for (const auto& r : FOpenWndList)
            if (r->CaptionName.trimmed() == Caption.trimmed() && r->Aform)
                ExecFormMethod(r->Aform, QStringLiteral("init"));
    } catch (const std::exception& e) {
        LogFailure("ReLoadTabs", e);
    }
    return true;
}

// A class that is not registered and one whose constructor throws both give null and a log line,
// so AddTabs can show its note instead of failing.
QWidget* TfrmMain::CreateAClass(const QString& AClassName)
{
    try {
        QWidget* form = CreateRegisteredForm(AClassName);
        if (!form)
            Logger()->DebugFmt(QStringLiteral("function TfrmMain.%s error. errorMessage=%s"),
                               {QStringLiteral("CreateAClass"), QStringLiteral("Class %1 not found").arg(AClassName)});
        return form;
    } catch (const std::exception& e) {
        LogFailure("CreateAClass", e);
        return nullptr;
    }
}

// Erases the newest record with exactly this caption and leaves tab and form alone. CloseTab does
// that part, and only after this has succeeded.
bool TfrmMain::DeleteTabs(const QString& Caption)
{
    try {
        for (auto it = FOpenWndList.rbegin(); it != FOpenWndList.rend(); ++it)
            if ((*it)->CaptionName == Caption) {
                FOpenWndList.erase(std::next(it).base());
                return true;
            }
    } catch (const std::exception& e) {
        Logger()->DebugFmt(QStringLiteral("function TfrmMain.DeleteTabs error. TabName=%s,errorMessage=%s"),
                           {Caption, QString::fromUtf8(e.what())});
    }
    return false;
}

// Finds a method by name at run time, so the pages need no common base class for it. Only what
// Qt's meta object lists can be found, such as slots and Q_INVOKABLE methods; a form without the
// method is left alone. Counting down from the last index tries the most derived class first, so a
// page's own init wins over an inherited one.
void TfrmMain::ExecFormMethod(QObject* Form, const QString& MethodName)
{
    if (!Form)
        return;
    const QMetaObject* mo = Form->metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.parameterCount() != 0 || m.methodType() == QMetaMethod::Signal ||
            m.methodType() == QMetaMethod::Constructor)
            continue;
        if (QString::fromLatin1(m.name()).compare(MethodName, Qt::CaseInsensitive) == 0) {
            m.invoke(Form, Qt::DirectConnection);
            return;
        }
    }
}

// Opens a page as a new last tab and selects it. True also covers the two refusals, where the user
// has seen a message and no tab was made; false means an exception, which was logged. It does not
// look for an open tab with the same caption: MenuClick and btn_mailClick ask ActiveTabs first,
// and captions must stay unique because records are found by them.
bool TfrmMain::AddTabs(const QString& Caption, const QString& AClassName, int ATag, bool ShowCloseBtn)
{
    Pctrl_main->setUpdatesEnabled(false);
    // Turns painting on again on every way out, the early returns and exceptions included.
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{Pctrl_main};
    try {
        if (RunConfig.RunMode == 2 && OnlineOnlyClasses().contains(AClassName)) {
            ShowMsgBox(kConnectFailed, kCaptionTip, 0, 1);
            return true;
        }
        if (CertifiedClasses().contains(AClassName, Qt::CaseInsensitive) &&
            CertificationPair().compare(QLatin1String("00"), Qt::CaseInsensitive) != 0) {
            ShowMsgBox(QStringLiteral("您尚未通过机构或者医生认证！"), kCaptionTip, 0, 1);
            return true;
        }
        HidePopup();
        auto* page = new QWidget;
        const int index = Pctrl_main->count();
        auto record = std::make_unique<TWndPropertyEntity>();
        record->CaptionName = Caption;
        record->TabIndex = index;
        // TfrmMsgList opened as the second tab gives page_1_TfrmMsgList. Index and name are those
        // at opening and are not renumbered when another tab closes.
        record->PageControlName = QStringLiteral("page_%1_%2").arg(index).arg(AClassName);
        record->ShowCloseBtn = ShowCloseBtn;
        record->AClassName = AClassName;
        page->setObjectName(record->PageControlName);
        {
            // The first page added becomes current by itself and would report a change before its
            // record exists.
            const QSignalBlocker block(Pctrl_main);
            Pctrl_main->addTab(page, Caption);
        }
        if (!ShowCloseBtn) {
            // The style decides on which side the close button sits, so both are cleared.
            Pctrl_main->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
            Pctrl_main->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
        }
        SetCurrentTab(index);
        QWidget* form = CreateAClass(AClassName);
        record->Aform = form;
        // Recorded even without a form: Pctrl_mainClose closes only tabs that have a record, and
        // the note page must be closable too.
        FOpenWndList.push_back(std::move(record));
        if (form) {
            auto* l = new QVBoxLayout(page);
            l->setContentsMargins(0, 0, 0, 0);
            // Qt::Widget drops the window flags, so the form docks in the page instead of floating
            // on its own. setParent also hides it, hence the show below.
            form->setParent(page, Qt::Widget);
            l->addWidget(form);
            form->setProperty("Tag", ATag);
            form->show();
        } else {
            // A page of a later version: the tab says so instead of staying blank.
            auto* l = new QVBoxLayout(page);
            auto* note = new QLabel(QStringLiteral("“%1”在此版本中尚不可用。").arg(Caption), page);
            note->setObjectName(QStringLiteral("lbl_unavailable"));
            note->setAlignment(Qt::AlignCenter);
            l->addWidget(note);
        }
        return true;
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("添加选项卡时发生错误，错误原因：") + QString::fromUtf8(e.what()));
        return false;
    }
}

// removeTab only takes the page out of the control, so it is deleted here. The signals are blocked
// so that the neighbour that becomes current is not initialised again, and Tag is then set by hand
// to the new current index. The page's record must already be gone, as it points to the form freed
// here.
void TfrmMain::CloseTab(int Index)
{
    QWidget* page = Pctrl_main->widget(Index);
    {
        const QSignalBlocker block(Pctrl_main);
        Pctrl_main->removeTab(Index);
    }
    delete page; // frees the docked form too
    Pctrl_main->setProperty("Tag", Pctrl_main->currentIndex());
}

// Index 0, the home page, and indexes out of range are refused. The tab's record goes before the
// page: the other way round ReLoadTabs could call init on a freed form. A tab without a record
// stays open and gives false.
bool TfrmMain::Pctrl_mainClose(int Index)
{
    try {
        if (Index <= 0 || Index >= Pctrl_main->count())
            return false;
        HidePopup();
        SetCurrentTab(Index);
        if (!DeleteTabs(Pctrl_main->tabText(Index)))
            return false;
        CloseTab(Index);
        return true;
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("Pctrl_mainClick ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TfrmMain::Pctrl_mainDblClick()
{
    try {
        const int i = Pctrl_main->currentIndex();
        if (i > 0)
            Pctrl_mainClose(i);
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("TMouseButton mbMiddle ") + QString::fromUtf8(e.what()));
    }
}

// Runs when the user changes tabs; changes made through SetCurrentTab or CloseTab are blocked. Tag
// is set before the repeat check, so it follows the selection even when the re-initialisation is
// skipped.
void TfrmMain::Pctrl_mainChangePage(int Index)
{
    Pctrl_main->setProperty("Tag", Index);
    if (IsRepeatClick())
        return;
    HidePopup();
    if (Index >= 0)
        ReLoadTabs(Pctrl_main->tabText(Index));
}

void TfrmMain::btn_mailClick()
{
    if (IsRepeatClick())
        return;
    const QString caption = QStringLiteral("消息中心");
    if (ActiveTabs(caption))
        ReLoadTabs(caption);
    else
        AddTabs(caption, QStringLiteral("TfrmMsgList"), 0, true);
}

// The checks go from run mode to database, doctor certification and right, and the first that
// fails gives the only message. The certification state has to be exactly 0 to pass.
void TfrmMain::btn_configClick()
{
    if (IsRepeatClick())
        return;
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(kConnectFailed, kCaptionTip, 0, 1);
        return;
    }
    if (!DataVisit()->CheckConnectionStatus()) {
        ShowMsgBox(kDatabaseDown, kCaptionTip, 0, 1);
        return;
    }
    if (RunConfig.DoctorCertificationState != QLatin1String("0")) {
        ShowMsgBox(QStringLiteral("对不起，您尚未通过医生认证,不能执行此操作，请先认证！"), kCaptionTip, 0, 0);
        return;
    }
    if (!HasAuthority(QStringLiteral("系统设置"))) {
        ShowMsgBox(kNoRight, kCaptionTip, 0, 0);
        return;
    }
    // The hook may be unset; the constructor then hides the button, and the test here keeps an
    // empty hook from being called.
    if (ShellSeams().ShowConsultationSettings)
        ShellSeams().ShowConsultationSettings(this);
}
