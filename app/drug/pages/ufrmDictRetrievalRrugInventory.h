#pragma once
// The stock picker of the stock-out editor: stock rows (one batch of one
// drug each) of the caller's statement, searched by a prefix of the drug's
// code, name, pinyin or Wubi initials. Every statement, the first one
// included, reads at most 50 rows; each change of the search text runs a
// new one, the text bound and matched literally.
//
//   TfrmDictRetrievalRrugInventory p(this);
//   p.dict_sqlstr = TBillsEditController::InventoryPickerSql();
//   ExecModal(&p);
//   if (!p.js_inventoryId.isEmpty()) ... the stock row picked ...
#include "uFormBase.h"
#include "uIDataVisit.h"

#include <QAbstractTableModel>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

// The rows of the last statement, by field name.
class TPickerRows : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TColumn {
        QString caption;
        QString field;
        bool hidden;
    };
    explicit TPickerRows(QObject* parent);
    static const QVector<TColumn>& Columns();
    void Load(TQuery& q);
    void Clear();
    QString Text(int row, const QString& field) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    std::vector<QVector<QString>> m_rows;
};

class TfrmDictRetrievalRrugInventory : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmDictRetrievalRrugInventory(QWidget* parent = nullptr);

    // Set by the caller: the base statement (its drug table as d).
    QString dict_sqlstr;
    // The pick.
    QString js_code, js_name, js_inventoryId, js_unit, js_id;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_js;
    QTableView* cxgrdbtblvwTasks;
    TPickerRows* fdqry_dict_diagnose_rows;
    TQuery fdqry_dict_diagnose;
    QLabel* lbl_info;
    QFrame* pnl_waiting;
    QLabel* lbl_wait;

    // Shows (showflag) or hides the waiting panel; a blank Title shows
    // "正在加载数据中，请稍候......".
    void ShowLoadingWindow(const QString& Title, bool showflag);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void takeRow();
    void clearPick();
    bool m_prepared = false;
};
