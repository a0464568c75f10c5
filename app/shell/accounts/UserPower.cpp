/*
 * Shows the accounts of an institution and lets the rights of the selected one be edited in a
 * check tree. Selecting an account rebuilds the tree with InitMenu and then ticks it from the
 * database with ReadPower; saving writes every node through SavePower and reads the table back.
 * The caption of a node is also the name of the right in the table, so changing a caption detaches
 * it from stored rights. user_id and user_name carry the selection from tv_empClick to saveRights,
 * and m_cascade and m_cascading decide when a changed tick spreads to other nodes.
 */
#include "UserPower.h"

#include "uInstitutionHead.h"
#include "utb_dict_operatorDao.h"

#include "uRightsCatalogue.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uLogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

std::function<void()>& loadSysMenuHook()
{
    // One hook serves all instances of the form. It is empty until SetLoadSysMenu is called, so it
    // must be tested before use.
    static std::function<void()> hook;
    return hook;
}

const QString kCaption = QStringLiteral("操作提示");
const QString kAccountRight = QStringLiteral("账号管理");

void message(const QString& text)
{
    ShowMsgBox(text, kCaption, mbOk, miInfo);
}

// The first column of every row, or nothing when the query fails.
QStringList column(const QString& sql, const QVariantList& params)
{
    QStringList out;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q)
        return out;
    while (q->next())
        out << q->value(0).toString();
    return out;
}

} // namespace

void TfrmUserPower::SetLoadSysMenu(std::function<void()> loadSysMenu)
{
    loadSysMenuHook() = std::move(loadSysMenu);
}

TfrmUserPower::TfrmUserPower(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmUserPower"));
    setWindowTitle(QStringLiteral("权限管理"));

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    title->Title()->setText(QStringLiteral("权限设置"));
    connect(title->CloseButton(), &QAbstractButton::clicked, this, &TBorderlessDialog::CloseForm);

    tv_emp = new QTreeWidget(this);
    tv_emp->setObjectName(QStringLiteral("tv_emp"));
    tv_emp->setHeaderHidden(true);
    tv_emp->setEditTriggers(QAbstractItemView::NoEditTriggers);

    tv_main = new QTreeWidget(this);
    tv_main->setObjectName(QStringLiteral("tv_main"));
    tv_main->setHeaderHidden(true);

    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));

    SetHouseRole(this, "form");
    SetHouseRole(btn_save, "button");
    SetHouseRole(btn_exit, "button");

    auto* trees = new QHBoxLayout;
    trees->addWidget(tv_emp, 1);
    trees->addWidget(tv_main, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbl1, 1);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_exit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(title);
    layout->addLayout(trees, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    connect(tv_emp, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { tv_empClick(item); });
    // itemChanged is emitted for ticks set by code as well as by the user, which is why filling
    // the tree blocks signals and the handler guards itself.
    connect(tv_main, &QTreeWidget::itemChanged, this, &TfrmUserPower::onItemChanged);
    OnGuardedClick(btn_save, this, [this] { btn_saveClick(); });
    OnGuardedClick(btn_exit, this, [this] { btn_exitClick(); });
}

void TfrmUserPower::showEvent(QShowEvent* event)
{
    TBorderlessDialog::showEvent(event);
    // A show event can come again after the form was hidden. Filling the account list only the
    // first time keeps the selection and unsaved ticks.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmUserPower::InitMenu(QTreeWidget* tree, bool includeInstitution, int leaveOut)
{
    // Keeps onItemChanged from running for each node while the tree is being built.
    const QSignalBlocker block(tree);
    tree->clear();
    const QList<TRightGroup>& groups = RightsCatalogue();
    // The last groups are cut off by index before visibility is looked at, so hidden groups count
    // among them. With 8 groups and leaveOut 2, indexes 0 to 5 remain; a negative leaveOut removes
    // none, and one above the group count gives an empty tree.
    const int count = groups.size() - qMax(0, leaveOut);
    for (int g = 0; g < count; ++g) {
        const TRightGroup& group = groups[g];
        if (!group.visible)
            continue;
        if (!includeInstitution && group.caption == QString::fromUtf8(InstitutionGroupCaption))
            continue;
        auto* root = new QTreeWidgetItem(tree, {group.caption});
        // Automatic three-state handling is not requested here; the state of a group is set by
        // ReadPower and onItemChanged.
        root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        root->setCheckState(0, Qt::Unchecked);
        for (const TRightEntry& e : group.entries) {
            if (!e.visible || e.caption == QLatin1String("-"))
                continue;
            auto* child = new QTreeWidgetItem(root, {e.caption});
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            child->setCheckState(0, Qt::Unchecked);
        }
    }
    tree->expandAll();
}

void TfrmUserPower::ReadPower(QTreeWidget* tree, const QString& userId)
{
    // Not limited to one institution: a right the account holds anywhere is shown as ticked.
    const QStringList held = column(
        QStringLiteral("SELECT DISTINCT authority_name FROM tb_sys_authority WHERE user_id = ?"),
        {userId});
    // Without this, setting an entry could trigger the cascade and overwrite group states that are
    // read from the table.
    const QSignalBlocker block(tree);
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        group->setCheckState(0, held.contains(group->text(0)) ? Qt::Checked : Qt::Unchecked);
        // Counts the held entries to decide on the partly checked state. Of 5 entries, 3 held give
        // a partly checked group (3 < 4), while 4 held leave the state read from the group's own
        // right.
        int checked = 0;
        for (int e = 0; e < group->childCount(); ++e) {
            QTreeWidgetItem* entry = group->child(e);
            const bool on = held.contains(entry->text(0));
            entry->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            checked += on ? 1 : 0;
        }
        // A group shows partly checked only while fewer than all but one of
        // its entries are held; with all but one it keeps its own state.
        if (checked >= 1 && checked < group->childCount() - 1)
            group->setCheckState(0, Qt::PartiallyChecked);
    }
}

bool TfrmUserPower::SavePower(QTreeWidget* tree, const QString& userId)
{
    // Collects just the nodes the tree shows. Rights whose group or entry was left out, such as
    // the institution group for an account that is not the head, are neither granted nor revoked.
    QList<QTreeWidgetItem*> nodes;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        nodes << group;
        for (int e = 0; e < group->childCount(); ++e)
            nodes << group->child(e);
    }
    for (QTreeWidgetItem* node : nodes) {
        // A partly checked group falls into the grant branch, so the group's own right is stored
        // as soon as some of its entries are ticked.
        if (node->checkState(0) == Qt::Unchecked)
            RevokeAuthority(node->text(0), userId);
        else
            GrantAuthority(node->text(0), userId);
    }

    // A grant that finds the right already held and a write that failed
    // both answer false, so the result is read back: every granted right
    // must be held, no revoked one may remain in this institution.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT authority_name, institution_id FROM tb_sys_authority WHERE user_id = ?"), 0,
        {userId});
    // False here means that the result could not be confirmed; the writes above may already have
    // taken effect.
    if (!q)
        return false;
    // held spans all institutions and heldHere only the current one. A granted right may therefore
    // be satisfied by a row of another institution, and a revoked one may remain elsewhere without
    // counting as a failure.
    QSet<QString> held, heldHere;
    while (q->next()) {
        held.insert(q->value(0).toString());
        if (q->value(1).toString() == RunConfig.InstitutionId)
            heldHere.insert(q->value(0).toString());
    }
    for (QTreeWidgetItem* node : nodes) {
        const bool granted = node->checkState(0) != Qt::Unchecked;
        if (granted ? !held.contains(node->text(0)) : heldHere.contains(node->text(0)))
            return false;
    }
    return true;
}

void TfrmUserPower::onItemChanged(QTreeWidgetItem* item, int)
{
    // m_cascade is off until an account has been loaded. m_cascading stops recursion, since the
    // setCheckState calls below emit itemChanged again before they return.
    if (!m_cascade || m_cascading)
        return;
    m_cascading = true;
    if (!item->parent()) {
        const Qt::CheckState s = item->checkState(0);
        // Partly checked says nothing about single entries, so it is not passed down; only a full
        // tick or its removal is copied to the entries.
        if (s != Qt::PartiallyChecked)
            for (int e = 0; e < item->childCount(); ++e)
                item->child(e)->setCheckState(0, s);
    } else {
        QTreeWidgetItem* group = item->parent();
        // The group follows its entries: of 4, none ticked gives unchecked, 1 to 3 partly checked
        // and 4 checked.
        int checked = 0;
        for (int e = 0; e < group->childCount(); ++e)
            checked += group->child(e)->checkState(0) == Qt::Checked ? 1 : 0;
        group->setCheckState(0, checked == 0                      ? Qt::Unchecked
                                : checked == group->childCount() ? Qt::Checked
                                                                 : Qt::PartiallyChecked);
    }
    m_cascading = false;
}

QString TfrmUserPower::legalAccount()
{
    const QStringList v = column(
        QStringLiteral("SELECT legal_account FROM tb_dict_institution WHERE institution_code = ? LIMIT 1"),
        {RunConfig.InstitutionCode});
    // An empty text stands for no institution row, an empty column or a failed query alike;
    // callers treat it as having no head.
    return v.isEmpty() ? QString() : v.first();
}

void TfrmUserPower::FormShow()
{
    tv_emp->clear();
    auto* root = new QTreeWidgetItem(tv_emp, {QStringLiteral("账号列表")});
    const QStringList names = Ttb_dict_operatorDao().LoginNamesOfInstitution(RunConfig.InstitutionCode);
    for (const QString& n : names)
        new QTreeWidgetItem(root, {n.trimmed()});
    root->setExpanded(true);
    // With no accounts the root itself is selected, and its caption is then looked up like an
    // account name.
    QTreeWidgetItem* first = root->childCount() ? root->child(0) : root;
    tv_emp->setCurrentItem(first);
    // setCurrentItem does not emit itemClicked, so the click handler is called directly to load
    // the first account.
    tv_empClick(first);
}

void TfrmUserPower::tv_empClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->text(0).trimmed();
    // Must be known before InitMenu, which builds the institution group only for the head.
    bFZR = IsInstitutionHead(legalAccount(), name);
    InitMenu(tv_main, bFZR, 0);

    // Cleared before the lookup so that nothing of the previous account survives when this one is
    // not found; saveRights refuses an empty user_id.
    user_id.clear();
    user_name.clear();
    lbl1->clear();
    if (Ttb_dict_operatorDao().FindInInstitution(name, RunConfig.InstitutionCode, user_id, user_name))
        lbl1->setText(QStringLiteral("当前选择：") + user_name);
    if (!user_id.isEmpty()) {
        m_cascade = false;
        ReadPower(tv_main, user_id);
    }
    // The ticks have been loaded, so from here on the user's clicks spread between groups and
    // entries.
    m_cascade = true;
}

void TfrmUserPower::btn_saveClick()
{
    saveRights();
    // Runs however saveRights ended, including a refused or failed save.
    if (loadSysMenuHook())
        loadSysMenuHook()();
}

void TfrmUserPower::saveRights()
{
    if (user_id.isEmpty()) {
        message(QStringLiteral("请选择要设置权限的账号！"));
        return;
    }
    // Without an institution row (or a head named in it) nobody is the head.
    const QString legal = legalAccount();
    const bool selectedIsHead = IsInstitutionHead(legal, user_name);
    // The rights of the head can be changed only while the head is the one signed in; everyone
    // else is stopped before anything is written.
    if (selectedIsHead && !IsInstitutionHead(legal, RunConfig.NowDoctor_loginName)) {
        message(QStringLiteral("不能修改机构负责人权限！"));
        return;
    }
    // The new rights are already stored when the checks below run, which is why those undo a loss
    // by granting again.
    if (!SavePower(tv_main, user_id)) {
        message(QStringLiteral("给账户“") + user_name + QStringLiteral("”设置权限失败，请重试！"));
        return;
    }
    lbl1->setText(QStringLiteral("给账户“") + user_name + QStringLiteral("”设置权限完成！"));

    // Who of the institution can still manage accounts.
    QString holders;
    for (const QString& n :
         Ttb_dict_operatorDao().HoldersOfRight(RunConfig.InstitutionCode, kAccountRight))
        holders += n + QLatin1Char('|');

    // The signed-in user's rights as loaded before this save.
    const bool userManagesAccounts = HasAuthority(kAccountRight, RunConfig.NowDoctor_loginName);
    // Gives the account management rights back to the signed-in user, not to the account selected
    // in the list.
    auto regrant = [] {
        for (const char* r : {"机构管理", "账号管理", "账户管理"})
            GrantAuthority(QString::fromUtf8(r), RunConfig.NowLoginUserID);
    };
    if (!userManagesAccounts) {
        if (selectedIsHead) {
            regrant();
            message(QStringLiteral("不能取消机构负责人[账号管理]权限！"));
            return;
        }
        // With no holder left in the institution, nobody there could restore the right, so it is
        // granted again without asking.
        if (holders.isEmpty()) {
            regrant();
            message(QStringLiteral("注意：取消账号管理权限后你将无法进入账号管理，目前本机构所有账号均无此权限！"));
            return;
        }
        if (ShowMsgBox(QStringLiteral("注意：取消账号管理权限后你将无法进入账号管理，目前本机构以下账号:") +
                           holders + QStringLiteral("拥有此权限，是否继续？"),
                       kCaption, mbYesNo, miQuestion) != mrYes)
            return;
    }
    // Reached only when no branch above has returned; it loads the user's rights anew after the
    // change.
    LoadUserAuthority();
    message(QStringLiteral("权限设置成功！"));
}

void TfrmUserPower::btn_exitClick()
{
    CloseForm();
}
