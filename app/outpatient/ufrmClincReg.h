#pragma once
// The registration page (menu 挂号): the registrations of a time range, and
// 挂号, 退费 and 修改 of a registration in the registration dialog.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <array>

class QDateEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

// The rows of the list: each registration's shown texts and the values the
// page remembers of a clicked row.
class TClincRegListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The hidden values of a row, in this order.
    enum THidden { OutpatientNo, BasicInfoId, PatientId, IdNumber, RegisterId, ClinicState, IsBackNo, HiddenCount };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Runs the list's statement for the range and shows its rows; false when
    // the query failed (the list is then empty).
    bool Load(const QString& start, const QString& end);
    QString Hidden(int row, THidden field) const;
    // The shown text of a cell.
    QString Text(int row, int column) const;

private:
    // The statement's values of a row as stored (texts); the grid shows its
    // columns from them when painted.
    struct TRow {
        static constexpr int kValues = 13;
        std::array<QString, kValues> values;
    };
    QVector<TRow> m_rows;
};

class TfrmClincReg : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmClincReg(QWidget* parent = nullptr);

    QDateEdit* dtp_sdate;
    QTimeEdit* tedt_stime;
    QDateEdit* dtp_edate;
    QTimeEdit* tedt_etime;
    QPushButton* btn_find;
    QPushButton* btn_reg;
    QPushButton* btn_back;
    QPushButton* btn_regedit;
    QTableView* cxgrdTasks;
    TClincRegListModel* fdqry_ClincReg;

    // Of the row clicked last.
    QString outpatient_no;
    QString BaseInfoId;
    QString patient_id;
    QString id_number;
    QString register_id;
    int clinicState = 0;
    int isBackNo = 0;

    void btn_findClick();
    void btn_regClick();
    void btn_backClick();
    void btn_regeditClick();
    void cxgrdbtblvwTasksCellClick(int row);

public slots:
    // Today from 00:00:00 to 23:59:59, then the list.
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Opens the registration dialog for the remembered row (or a new one).
    void openDialog(int tag);
};
