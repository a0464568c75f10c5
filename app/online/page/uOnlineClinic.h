#pragma once
// The order list page (在线问诊): the consultation orders of a time range
// and state, newest first; a double click opens an order (the page's own
// form of the acceptance). While the page lists, its refresh thread cancels
// here the waiting orders the platform withdrew and ends the consultations
// whose time is up; the page queries again when the thread says an order
// changed. The page owns the thread: each query restarts it, opening an
// order and closing the page stop it (joined).
#include "uRefreshVisitOrderThread.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

// What the consultation window is opened with.
struct TOnlineVisitOpening {
    QString patient_orderNo;
    QString outpatient_no;
    QString basic_info_id;
    QString FTbVisitsOrderOvid;
    int Tag = 0;
};
// The consultation window, created and shown modally by its own library
// (which frees a left-over window first). Without it nothing opens.
std::function<void(const TOnlineVisitOpening&)>& OnlineVisitsOpener();

class TOnlineClinicModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Runs the statement; false when it failed (the list is then empty).
    bool Load(const QString& Sql, const QVariantList& Params);
    // A column of a row by its name ("" when none).
    QString Value(int Row, const QString& Column) const;
    // The text a cell shows.
    QString Text(int Row, int Column) const;

private:
    QHash<QString, int> m_columns;
    QVector<QStringList> m_rows;
};

class TfrmOnlineClinic : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmOnlineClinic(QWidget* parent = nullptr);
    ~TfrmOnlineClinic() override;

    // Intervals of the refresh threads of pages created afterwards (tests).
    static TRefreshIntervals& RefreshIntervals();

    bool bFZR = false;
    QString beginTime, endTime;

    QComboBox* cbb_orderState;
    QDateEdit* dtp_sdate;
    QDateEdit* dtp_edate;
    QTimeEdit* tedt_stime;
    QTimeEdit* tedt_etime;
    QPushButton* btn_find;
    QPushButton* btn_go;
    QTableView* cxgrdbtblvwTasks;
    TOnlineClinicModel* fdqry_list;

    void btn_findClick();
    void btn_goClick();
    void cxgrdbtblvwTasksCellDblClick(int Row);
    void StartRefreshVisitOrderThread();
    void StopRefreshVisitOrderThread();
    // The running refresh thread (none while stopped).
    TRefreshVisitOrderThread* RefreshThread() const { return FRefreshVisitOrderThread.get(); }

public slots:
    void init();
    // WM_RefreshVisitOrder: the thread changed an order.
    void RefreshVisitOrder();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The checks before a normal consultation is taken; false after the
    // refusal was shown (or the page closed meanwhile).
    bool CheckCanTake(const QString& DoctorIdNumber);
    void OpenVisitsWindow(const TOnlineVisitOpening& Opening);

    std::unique_ptr<TRefreshVisitOrderThread> FRefreshVisitOrderThread;
    // Counts the threads stopped: what a stopped thread had queued is dropped.
    quint64 FThreadGeneration = 0;
};
