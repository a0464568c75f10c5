#pragma once
// The general lookup dialog: the user picks one row of a list that the
// caller describes by a statement (diseases, fee items, drugs...). Typing
// narrows the list to the rows whose code, name, pinyin or Wubi initials
// contain the text.
//
//   Tfrm_dict_retrieval_general dlg(this);
//   dlg.lbl_title->setText("疾病诊断查询");
//   dlg.dict_sqlstr = "select ... as js_id, ... as js_code, ... as js_name, "
//                     "... as py, ... as wb from tb_dict_icd where icd_type = ?";
//   dlg.dict_params = {1};
//   ExecModal(&dlg);
//   if (!dlg.js_code.isEmpty()) ... dlg.FieldValue("item_unit") ...
//
// The statement must deliver js_id, js_code, js_name, py and wb; further
// columns are kept and read with FieldValue. Values from the user are bound
// through dict_params, never written into dict_sqlstr.
#include "uFormBase.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QVariant>
#include <QVector>

class QLabel;
class QLineEdit;
class QSqlQuery;
class QToolButton;

// The rows of one lookup, loaded once, and the filter over them.
class TDictRetrievalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDictRetrievalModel(QObject* parent = nullptr);

    // Takes every row of an executed query (the previous rows are dropped).
    void Load(QSqlQuery& query);
    // Takes rows given directly (tests, benchmarks): field names, then rows.
    void SetRows(const QStringList& fields, const QVector<QVariantList>& rows);
    void Clear();

    // The columns shown: field name and header of each.
    void SetViewColumns(const QStringList& fields, const QStringList& headers);

    // The fields the filter searches (js_code, js_name, py and wb unless
    // set otherwise); set before the rows are loaded.
    void SetSearchFields(const QStringList& fields);

    // Keeps the rows where one of the searched fields contains the text,
    // without regard to case; an empty text keeps every row. The text is
    // taken literally: no character of it is a wildcard.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_filter; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A field of a shown row (by name, case-insensitive); invalid when the
    // row or the field does not exist.
    QVariant Value(int row, const QString& field) const;
    bool HasField(const QString& field) const;
    int LoadedRowCount() const { return m_rowCount; }

private:
    void rebuildKeys();
    void applyFilter();
    int fieldIndex(const QString& field) const;

    QStringList m_fields;
    QVector<QVariant> m_cells;   // row-major, m_fields.size() per row
    int m_rowCount = 0;
    QStringList m_searchFields{QStringLiteral("js_code"), QStringLiteral("js_name"), QStringLiteral("py"),
                               QStringLiteral("wb")};
    QVector<QString> m_keys;     // the searched fields of each row, upper case
    QVector<int> m_shown;        // loaded rows that pass the filter
    QString m_filter;
    QVector<int> m_viewFields;   // index into m_fields per shown column (-1: none)
    QStringList m_viewFieldNames;
    QStringList m_headers;
};

// The list of the lookup: draws a hint when it has no rows.
class TDictGridView : public QTableView {
    Q_OBJECT
public:
    explicit TDictGridView(QWidget* parent = nullptr);
    QString EmptyText;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class Tfrm_dict_retrieval_general : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit Tfrm_dict_retrieval_general(QWidget* parent = nullptr);

    // Set by the caller.
    QString dict_sqlstr;
    QVariantList dict_params;
    QString ts3_caption, ts3_FieldName;
    bool ts3_visble = false;
    QString ts4_caption, ts4_FieldName;
    bool ts4_visble = false;
    // The chosen row (js_name may be preset by the caller).
    QString js_code, js_name, js_id;

    // A field of the current row of the result set, by name; invalid when
    // there is no current row or no such field.
    QVariant FieldValue(const QString& field) const;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_js;
    TDictGridView* cxgrdbtblvwTasks;
    TDictRetrievalModel* fdqry_dict_diagnose;
    QLabel* lbl_info;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare();
    void openList();
    void takeRow();
    void clearChoice();
    void filterChanged(const QString& text);
    void focusList();

    bool m_prepared = false;
};
