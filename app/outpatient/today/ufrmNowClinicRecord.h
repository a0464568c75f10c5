#pragma once
// The doctor's list of today's visits (医生门诊): the offline visits
// registered in the last 24 hours. A double click opens a visit in the visit
// form (Tag 0) or in the finished-visit viewer (Tag 1); 快速就诊 starts a
// visit without registration, 快速售药 the retail sale. Each init moves one
// day-old visit to the history tables and, online, uploads the finished
// visits not uploaded yet.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableView;

class TNowClinicListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The values the page reads of a row besides the shown ones.
    enum THidden { IdNumber, OutpatientNo2, PatientId, BasicInfoId, OperatorCode, DoctorCode, IsBackNo, ClinicState2,
                   HiddenCount };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list of the signed-in user; false when the query failed (the list
    // is then empty).
    bool Load();
    QString Hidden(int row, THidden field) const;
    // The text a cell shows (the address shortened).
    QString Text(int row, int column) const;

private:
    struct TRow {
        QStringList shown;
        QStringList hidden;
    };
    QVector<TRow> m_rows;
};

// The retail-sale window (快速售药) is opened through this hook; the
// charging subsystem sets it. Without it the button only refreshes the list.
std::function<void(QWidget* owner)>& NowClinicDrugSaleHook();

class TfrmNowClinicRecord : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    Q_INVOKABLE explicit TfrmNowClinicRecord(QWidget* parent = nullptr);
    ~TfrmNowClinicRecord() override;

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    QPushButton* btn_quick;
    QPushButton* btn_drugsale;
    QTableView* cxgrdTasks;
    TNowClinicListModel* fdqry_clinic_cost;
    int isBackNo = 0;

    // The day-old move, then (online) the upload. A call while a move or an
    // upload of this page is still running (its request keeps the window
    // working) starts nothing.
    void btn_24hClick();
    void btn_refClick();
    void btn_quickClick();
    void btn_drugsaleClick();
    void cxgrdbtblvwTasksCellDblClick(int row);
    // True while the move or the upload runs.
    bool Busy() const { return m_running; }

public slots:
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Upload24hCaseHistory();
    int m_tag = 0;
    bool m_running = false;
};
