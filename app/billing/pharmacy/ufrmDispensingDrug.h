#pragma once
// 药房发药 / 药房退药: the pharmacy hands out the drugs of a paid visit's
// prescriptions or takes them back. The mode is decided when the dialog is
// shown: dispensing while any paid line of the prescriptions is still
// issued, else returns. A clinic visit (local flag "1") works on whole
// prescriptions; any other kind of visit shows the "选择" column and works
// on the lines the user ticks.
//
//   auto* f = new TfrmDispensingDrug(this);
//   f->RecipeNoList = "'R1','R2'"; f->histag = 0; f->local_flag = "1";
//   ExecModal(f); f->deleteLater();
#include "uDispensingDrugController.h"
#include "uFormBase.h"

#include <QAbstractTableModel>
#include <QPointer>

class QPushButton;
class QTableView;

// The lines of the dialog's grid.
class TDispensingLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colSelect, colStatus, colCode, colName, colCount, colUnit, colPrice, colMoney, colSize, colCount_ };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : colCount_; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetLines(QVector<TDispensingLine> lines);
    const TDispensingLine& Line(int row) const { return m_lines.at(row); }
    // The text a cell shows.
    QString Text(int row, int column) const;

private:
    QVector<TDispensingLine> m_lines;
};

class TfrmDispensingDrug : public TBorderlessDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmDispensingDrug(QWidget* parent = nullptr);
    ~TfrmDispensingDrug() override;

    // The opening values.
    QString RecipeNoList;         // 'R1','R2'
    int histag = 0;               // 1: the history tables
    QString local_flag;           // the visit's kind; limits the lines when not empty
    QString recipe_collect_id_list; // kept for the opener
    QString OutpatientNo;           // kept for the opener

    // True in dispensing mode, false in returns mode (fixed when shown).
    bool IsFaYao = false;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QTableView* cxgrd_detail;
    TDispensingLineModel* fdqry_detail;
    QPushButton* btn_in;
    QPushButton* btn_cancel;

    // The action button: dispenses or takes back.
    void btn_inClick();
    // A click on a cell: on a "选择" cell the line's choice flips.
    void CellClick(int row, int column);
    // Re-reads the grid of the mode.
    void LoadGrid();

    // The dialog that exists now, if any (cleared when it is destroyed).
    static TfrmDispensingDrug* Current();

protected:
    void showEvent(QShowEvent* e) override;

private:
    dispensing::TTableSet tableSet() const { return dispensing::TableSetOfHistag(histag); }
    void Dispense();
    void TakeBack();
    bool m_prepared = false;
};
