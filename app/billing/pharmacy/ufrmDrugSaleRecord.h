#pragma once
// The pharmacy's page (药房发药): the paid visits of a time range with their
// amounts and payment kind; the entry to dispensing or taking back their
// drugs while automatic dispensing is off ("发药/退药", or a double click)
// and to printing their prescriptions (the "打印" cells).
//
// Selecting a visit (focus or click on a row) reads its prescriptions; for
// a circulated visit the platform is asked about each of them every time.
#include "uDrugSaleRecordController.h"

#include <QAbstractTableModel>
#include <QWidget>

class QDateEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

class TSaleRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colOutpatientNo, colPatientName, colDiagnosis, colRegTime, colReceivable, colActual, colDiscount, colPayment,
        colState, colWesternPrint, colChinesePrint, colInType, colDrugType, colCount_
    };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : colCount_; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(QVector<TSaleRecordRow> rows);
    const TSaleRecordRow& Row(int row) const { return m_rows.at(row); }
    // The text a cell shows ("打印" in a print cell that offers a print).
    QString Text(int row, int column) const;
    // Whether the row's visit kind offers prints at all (线下就诊, 处方流转).
    static bool Printable(const TSaleRecordRow& r);

private:
    QVector<TSaleRecordRow> m_rows;
};

class TfrmDrugSaleRecord : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmDrugSaleRecord(QWidget* parent = nullptr);

    // The selected visit.
    QString outpatient_no;
    int histag = 0;
    QString pay_state;
    QString Flocal_flag;
    QString in_type;
    QString recipe_no_list;         // 'R1','R2'
    QString recipe_collect_id_list; // 'C1','C2'
    QStringList wdRecipeList;       // Western and patent-medicine prescriptions
    QStringList cnRecipeList;       // herbal prescriptions

    QDateEdit* dtp_start;
    QTimeEdit* tm_start;
    QDateEdit* dtp_end;
    QTimeEdit* tm_end;
    QPushButton* btn_query;
    QPushButton* btn_dispensing;
    QTableView* cxgrd_sale;
    TSaleRecordModel* fdqry_sale;

    // 查询.
    void btn_queryClick();
    // 发药/退药.
    void btn_dispensingClick();
    // Selects the visit of a row (its prescriptions, the two print lists).
    void SelectRow(int row);
    // A click on a cell: selects its row, then a print cell prints.
    void CellClick(int row, int column);
    void CellDblClick(int row);
    // The Western (false) or herbal (true) print of the selected visit.
    void PrintRecipe(bool chinese);

public slots:
    void init();
    // Selects the visit with that number when it is listed.
    void getSelectData(const QString& outpatientNo);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void clearSelection();
    bool m_initialised = false;
};
