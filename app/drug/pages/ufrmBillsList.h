#pragma once
// The three bill list pages (入库管理, 出库管理, 库存盘点): the bills of a
// date range (and type), with 新增, 修改, 审核, 删除 and 查询, and a view of
// a bill on a double click. One pattern, three kinds.
//
// The pages refuse an audited bill by its status in the database, read when
// the button is pressed (another workstation may have audited it since the
// click), and the audits and deletes re-check it under their lock.
#include "uIDataVisit.h"
#include "uInventoryMgrController.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The rows of a list page as shown: the texts of its columns, and on the
// first column the bill's id (Qt::UserRole) and status text (UserRole + 1).
class TBillsRows : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        QStringList texts;
        QString id;
        QString status;
    };
    TBillsRows(QStringList captions, QObject* parent) : QAbstractTableModel(parent), m_captions(std::move(captions)) {}
    // The rows in one reset.
    void SetRows(std::vector<TRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_captions.size()); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_captions;
    std::vector<TRow> m_rows;
};

class TfrmBillsList : public QWidget {
    Q_OBJECT
public:
    enum Kind { InBills, OutBills, CheckBills };

    // The editors (AddFlag 1 new, 2 change the bill of that id) are shown
    // modally through this; until it is set 新增 and 修改 only query again.
    using TEditorOpener = std::function<void(QWidget* parent, Kind kind, int AddFlag, const QString& billsId)>;
    static void SetEditorOpener(TEditorOpener opener);

    TfrmBillsList(Kind kind, QWidget* parent);
    ~TfrmBillsList() override;

    Kind PageKind() const { return m_kind; }

    TInventoryMgrController* FInventoryMgrController;
    TQuery fdqry_list;                  // the list query on the display connection
    TBillsRows* fdqry_list_view;        // its rows
    QSortFilterProxyModel* fdqry_list_filter; // the rows the find panel leaves
    QTableView* cxgrdbtblvw_list;
    QLineEdit* FindPanel;
    QComboBox* cbb_type;                // cbb_in_type / cbb_out_type; none on the stock-take page
    QDateEdit* dte_sdate;
    QDateEdit* dte_edate;
    QPushButton* btn_add;
    QPushButton* btn_edit;
    QPushButton* btn_check;
    QPushButton* btn_query;
    QPushButton* btn_delete;

    // The bill last clicked (empty: none) and its status then (2 audited).
    QString FNowSelectBillsId;
    int FNowCheckStatus = 0;

    // The type list the type box gives ("'1','2','3'" for 全部 on the
    // stock-in page).
    QString TypeList() const;
    // A status as the grid shows it, a remark as the grid cuts it.
    static QString StatusText(const QString& status);
    QString RemarkText(const QString& remark) const;

    void btn_queryClick();
    void btn_addClick();
    void btn_editClick();
    void btn_checkClick();
    void btn_deleteClick();
    void gridCellClick(const QModelIndex& index);
    // Opens the view of the selected bill (an empty one without selection).
    void gridDblClick();

public slots:
    // Clears the selection and queries again.
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void clearSelection();
    // The status of the selected bill as stored now (0 when blank or gone).
    int storedStatus() const;
    void layoutColumns();
    Kind m_kind;
    bool m_shown = false;
};

class TfrmInBills : public TfrmBillsList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmInBills(QWidget* parent = nullptr) : TfrmBillsList(InBills, parent) {}
};

class TfrmOutBills : public TfrmBillsList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmOutBills(QWidget* parent = nullptr) : TfrmBillsList(OutBills, parent) {}
};

class TfrmCheckBills : public TfrmBillsList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmCheckBills(QWidget* parent = nullptr) : TfrmBillsList(CheckBills, parent) {}
};
