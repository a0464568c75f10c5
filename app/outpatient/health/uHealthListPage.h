#pragma once
// What the checkup-report page and the medical-history page share: the range
// of dates and times, the query and request buttons, the grid over the
// page's table with its selection column, the enabling by host, and the
// consent states written into the rows.
#include "uHealthPage.h"

class QDateEdit;
class QTableView;
class QTimeEdit;

class THealthListPage : public THealthPageBase {
    Q_OBJECT
public:
    THealthListPage(int authType, const QStringList& fields, QWidget* parent = nullptr);

    QDateEdit* dtp_sdate;
    QTimeEdit* tedt_stime;
    QDateEdit* dtp_edate;
    QTimeEdit* tedt_etime;
    QPushButton* btn_query; // btn_find / btn_onlineEMR
    QTableView* cxgrd_list;
    THealthTable* fdmtbl_list;

    // The range of the edits: date and time, start and end.
    QDateTime RangeStart() const;
    QDateTime RangeEnd() const;
    // A stored time (text or date-time) within the range; a text that is no
    // time is not.
    bool InRange(const QVariant& time) const;
    // The time of a platform text: "yyyy-MM-dd HH:mm:ss", without seconds,
    // a date alone (midnight), or milliseconds since the epoch; invalid
    // otherwise.
    static QDateTime ParseTime(const QVariant& value);

    // The range of the month, the table emptied, the controls enabled or
    // disabled by the host and the poll started or stopped with them; the
    // query runs when it may.
    void init() override;
    // The query of the page.
    virtual void Query() = 0;

    // A click on a cell: the selection column toggles "否"/"是" while the
    // row is "未授权" or "已拒绝". Always handled.
    bool cxgrdbtblvw_listCellClick(int row, const QString& field);
    virtual void cxgrdbtblvw_listCellDblClick(int row) = 0;

protected:
    // The controls of the page's top bar and its grid, laid out.
    void BuildLayout(const QString& queryCaption, const QString& queryName, const QString& applyName);
    // Enables or disables the edits, the buttons and the grid.
    void SetWorking(bool enabled);
    void ApplyAuthState(const QString& key, const QString& state) override;
    // Rows whose state is "已申请" and whose time is in the range (and that
    // the page counts, RowPending).
    bool HasPendingRequest() const override;
    virtual bool RowPending(int row) const = 0;
    virtual QString TimeField() const = 0;
    // "yyyy-MM-dd HH:mm:ss" of the range ends.
    static QString Text(const QDateTime& t);
};
