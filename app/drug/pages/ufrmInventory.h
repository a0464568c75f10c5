#pragma once
// The stock balance page (menu 当前库存): one row per batch with what is
// left of it, its expiry and its warning thresholds; two switches narrow the
// rows already loaded to the batches in expiry or quantity warning; 打印
// prints the list as shown. The page changes nothing in the database.
#include "reportEngine.h"
#include "reportPrint.h"
#include "uIDataVisit.h"
#include "uDecimal.h"
#include "uInventoryMgrController.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

// The rules of one balance row, for the grid and its tests.
namespace inventorybalance {

// "剩余数量": pack count P with unit U, preparation count Q with unit V.
QString BalanceText(const QString& P, const QString& U, const QString& Q, const QString& V);
// A number in its shortest decimal form: 3, 2.5, -0.25.
QString shortest(const TDecimal& d);
// 有效期 in warning: the days left are not more than the warning days
// (a missing value counts 0).
bool IndateWarning(const QVariant& indate_days, const QVariant& item_warning_days);
// 剩余数量 in warning: the warning quantity exceeds the packs left (both
// rounded to whole numbers; a missing value counts 0).
bool NumWarning(const QVariant& pack_num, const QVariant& item_warning_num);

} // namespace inventorybalance

// The balance's rows as loaded: the shown text (DisplayRole) and the value
// as read (UserRole) of every column of TfrmInventory::Columns().
class TInventoryRows : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Every row of the open query, in one reset.
    void Load(TQuery& q);
    void Clear();
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TRow {
        QVector<QVariant> values;
        QString balance;
    };
    std::vector<TRow> m_rows;
};

// The loaded rows narrowed by the two switches and the find panel's text.
class TInventoryFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The filter of the switches: expiry warning, quantity warning, or both.
    void SetSwitches(bool itemIndate, bool warningNum);
    void SetFindText(const QString& text);
    bool ItemIndate() const { return m_indate; }
    bool WarningNum() const { return m_num; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    bool m_indate = false;
    bool m_num = false;
    QString m_find;
};

class TfrmInventory : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmInventory(QWidget* parent = nullptr);
    ~TfrmInventory() override;

    // The columns of the balance every row keeps (the grid's eight, then the
    // hidden ones the rules read).
    static const QStringList& Columns();

    TInventoryMgrController* FInventoryMgrController;
    TQuery fdqry_inventory;                 // the balance query on the display connection
    TInventoryRows* fdqry_inventory_view;   // its rows as loaded
    TInventoryFilter* fdqry_inventory_filter; // the rows as the switches and the find panel leave them
    QTableView* cxgrdbtblvw_inventory;
    QLineEdit* FindPanel;
    QCheckBox* sw_ItemIndate;               // 有效期预警
    QCheckBox* sw_WarningNum;               // 库存预警
    QPushButton* btn_query;                 // hidden
    QPushButton* btn_print;

    // The rows as filtered, as the report reads them ("frxDBDataset1").
    report::TReportDataSet FilteredDataSet() const;
    // The template the print loads.
    QString TemplateFile() const;
    // The report of the last print and where it went.
    report::TReport frxReport1;
    report::TPrintResult LastPrint;

    void sw_ItemIndateChangeState();
    void btn_printClick();

public slots:
    // Loads the balance again (the switches' filter stays).
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_shown = false;
    void printPrepared();
    void layoutColumns();
};
