/*
 * Provides the common part of the list pages: a time range, a query button, a consent button and a
 * grid over one table. The derived class supplies the query and the names of the time, state and
 * selection fields. BuildLayout must run before init, because it creates the buttons and the grid
 * that init switches on or off. init then sets the current month, decides from the host whether
 * the page works, and queries if it does. Selection, consent states and the pending check share
 * the cells of fdmtbl_list.
 */
#include "uHealthListPage.h"

#include "CommUiStyle.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

THealthListPage::THealthListPage(int authType, const QStringList& fields, QWidget* parent)
    : THealthPageBase(authType, parent)
{
    fdmtbl_list = new THealthTable(fields, this);
    fdmtbl_list->setObjectName(QStringLiteral("fdmtbl_list"));
    dtp_sdate = new QDateEdit(this);
    dtp_sdate->setObjectName(QStringLiteral("dtp_sdate"));
    tedt_stime = new QTimeEdit(this);
    tedt_stime->setObjectName(QStringLiteral("tedt_stime"));
    dtp_edate = new QDateEdit(this);
    dtp_edate->setObjectName(QStringLiteral("dtp_edate"));
    tedt_etime = new QTimeEdit(this);
    tedt_etime->setObjectName(QStringLiteral("tedt_etime"));
    for (QDateEdit* d : {dtp_sdate, dtp_edate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {tedt_stime, tedt_etime}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        t->setMinimumWidth(100); // the whole time beside the arrows
    }
    for (QDateEdit* d : {dtp_sdate, dtp_edate}) d->setMinimumWidth(120);
    tedt_stime->setTime(QTime(0, 0, 0));
    tedt_etime->setTime(QTime(23, 59, 59));
}

void THealthListPage::BuildLayout(const QString& queryCaption, const QString& queryName, const QString& applyName)
{
    btn_query = new QPushButton(queryCaption, this);
    btn_query->setObjectName(queryName);
    btn_apply = new QPushButton(QStringLiteral("申请授权"), this);
    btn_apply->setObjectName(applyName);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    auto* from = new QLabel(QStringLiteral("查询时间"), this);
    auto* to = new QLabel(QStringLiteral("至"), this);
    for (QLabel* l : {from, to}) l->setFont(HouseFont());
    bar->addWidget(from);
    bar->addWidget(dtp_sdate);
    bar->addWidget(tedt_stime);
    bar->addWidget(to);
    bar->addWidget(dtp_edate);
    bar->addWidget(tedt_etime);
    bar->addSpacing(10);
    // data() yields a plain pointer, which gives both list elements the same type.
    for (QPushButton* b : {btn_query, btn_apply.data()}) {
        b->setFixedSize(110, 32);
        b->setFont(HouseFont());
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }
    bar->addStretch(1);
    cxgrd_list = NewListGrid(this, fdmtbl_list);
    cxgrd_list->setObjectName(QStringLiteral("cxgrd_list"));
    cxgrd_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);
    root->addLayout(bar);
    root->addWidget(cxgrd_list, 1);
    StyleFrameDateEdits(this);
    StyleFrameTimeEdits(this);

    connect(btn_query, &QPushButton::clicked, this, [this] { Query(); });
    connect(btn_apply, &QPushButton::clicked, this, [this] { RequestConsent(); });
    connect(cxgrd_list, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The clicked row becomes the current record before the handler runs. value() returns an
        // empty name for a column beyond the field list, where at() would assert.
        fdmtbl_list->SetRecNo(i.row());
        cxgrdbtblvw_listCellClick(i.row(), fdmtbl_list->Fields().value(i.column()));
    });
    // Qt reports the first click of a double click through clicked as well, so the single click
    // handler has already run for the cell.
    connect(cxgrd_list, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        fdmtbl_list->SetRecNo(i.row());
        cxgrdbtblvw_listCellDblClick(i.row());
    });
}

QString THealthListPage::Text(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime THealthListPage::RangeStart() const
{
    return QDateTime(dtp_sdate->date(), tedt_stime->time());
}

QDateTime THealthListPage::RangeEnd() const
{
    return QDateTime(dtp_edate->date(), tedt_etime->time());
}

QDateTime THealthListPage::ParseTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return QDateTime();
    // Cutting to 19 characters drops fractions and zone marks, so "2024-05-06T07:08:09.500" fits
    // the third format. The result is taken as local time.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime t = QDateTime::fromString(s.left(19), QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    // The length test accepts a bare date as midnight but keeps a longer text with an unreadable
    // time from passing as that day.
    if (d.isValid() && (s.size() == 10))
        return QDateTime(d, QTime(0, 0));
    bool number = false;
    const qint64 ms = s.toLongLong(&number);
    // A positive whole number counts as milliseconds since the epoch: 1700000000000 falls in
    // November 2023. Zero, negative numbers and other text give an invalid time.
    if (number && ms > 0)
        return QDateTime::fromMSecsSinceEpoch(ms);
    return QDateTime();
}

bool THealthListPage::InRange(const QVariant& time) const
{
    const QDateTime t = ParseTime(time);
    // Both bounds belong to the range. A time that cannot be read is outside every range.
    return t.isValid() && RangeStart() <= t && t <= RangeEnd();
}

void THealthListPage::SetWorking(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{dtp_sdate, tedt_stime, dtp_edate, tedt_etime, btn_query,
                                                      btn_apply.data(), cxgrd_list})
        w->setEnabled(enabled);
    // Polling follows the enabled state, so a locked page leaves no timer running.
    if (enabled)
        StartPolling();
    else
        tmr_poll->stop();
}

void THealthListPage::init()
{
    const QDate today = Now().date();
    dtp_sdate->setDate(QDate(today.year(), today.month(), 1));
    // The range runs to the month's last day, 1 to 29 in a leap year's February.
    dtp_edate->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    tedt_stime->setTime(QTime(0, 0, 0));
    tedt_etime->setTime(QTime(23, 59, 59));
    fdmtbl_list->Close();
    fdmtbl_list->Open();
    IHealthPageHost* host = Host();
    // Without a host the first branch applies for Tag 0 and the page works. A combination that
    // fits neither branch, or a value other than 1 and 2, leaves the controls as they were.
    if (Tag == 0 && !(host && host->IsConsultationWindow())) {
        SetWorking(!(host && host->LegalShowMode()));
    } else if (Tag == 1 && host && host->IsConsultationWindow()) {
        if (host->IsEnable() == 1)
            SetWorking(true);
        else if (host->IsEnable() == 2)
            SetWorking(false);
    }
    // The button carries the decision made above, so a locked page opens with an empty table and
    // sends no query.
    if (btn_query->isEnabled())
        Query();
}

bool THealthListPage::cxgrdbtblvw_listCellClick(int row, const QString& field)
{
    if (field != SelectField() || !fdmtbl_list->Active() || fdmtbl_list->RecordCount() == 0)
        return true;
    const QString state = fdmtbl_list->Text(row, StateField());
    // Rows already requested or authorised cannot be selected; a refused row can be, for a new
    // request.
    if (state != QStringLiteral("未授权") && state != QStringLiteral("已拒绝"))
        return true;
    // Any text other than "是" counts as not selected, an empty cell included, so the first click
    // writes "是".
    const bool selected = fdmtbl_list->Text(row, SelectField()) == QStringLiteral("是");
    fdmtbl_list->SetValue(row, SelectField(), selected ? QStringLiteral("否") : QStringLiteral("是"));
    fdmtbl_list->SetRecNo(row);
    return true;
}

void THealthListPage::ApplyAuthState(const QString& key, const QString& state)
{
    SetAuthState(fdmtbl_list, key, state);
}

bool THealthListPage::HasPendingRequest() const
{
    for (int row = 0; row < fdmtbl_list->RecordCount(); ++row) {
        // A row counts only if it is requested, lies in the range now set in the editors and
        // passes the derived class's own test. Moving the range can therefore change the answer
        // without a new query.
        if (fdmtbl_list->Text(row, StateField()) == QStringLiteral("已申请") &&
            InRange(fdmtbl_list->Value(row, TimeField())) && RowPending(row))
            return true;
    }
    return false;
}
