#pragma once
// The list page every fee-item catalogue shares: 添加, 修改 and 删除 over a
// read-only grid with a find panel at the bottom. A click keeps the row's
// item_id and is_edit; 修改 opens only a row whose is_edit is 1, 删除 only
// one whose is_edit is not 0 (a null reads as 0). What a page lists, which
// editor it opens and how it deletes are its own.
#include "uFeeItemPartition.h"
#include "uIDataVisit.h"

#include <QSortFilterProxyModel>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The find panel's filter: a row passes when one of its shown columns
// contains the text (any case).
class TFeeItemFindFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFindText(const QString& text);
    void SetHiddenColumns(const QList<int>& columns) { m_hidden = columns; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
    QList<int> m_hidden;
};

class TFeeItemPage : public QWidget {
    Q_OBJECT
public:
    TFeeItemPage(const QList<TFeeItemColumn>& columns, QWidget* parent);

    QPushButton* btn_add;
    QPushButton* btn_edit;
    QPushButton* btn_delete;
    QTableView* cxgrdbtblvw1;
    QLineEdit* edt_find;                 // the find panel
    QStandardItemModel* fdqry_view;      // the list's rows as shown
    TFeeItemFindFilter* fdqry_filter;    // the rows the find panel leaves
    TQuery fdqry1;

    QString select_medical_id;           // item_id of the row clicked last; empty: none
    int is_edit = 0;                     // is_edit of that row

    void btn_addClick();
    void btn_editClick();
    void btn_deleteClick();
    // A click on a row as the grid shows it.
    void RowClicked(int shownRow);
    // The item_id of a row as the grid shows it.
    QString ShownItemId(int shownRow) const;

    // A text as the grid shows it: the first n characters and "..." when longer.
    static QString CutText(const QString& text, int n);

public slots:
    // Clears the selection and loads the list again; called when the page is
    // shown or selected again.
    void init();

protected:
    void showEvent(QShowEvent* e) override;
    virtual bool loadList(TQuery* query) = 0;
    // The editor, modal: Tag 0 adds, 1 changes the item.
    virtual void openEditor(int tag, const QString& itemId) = 0;
    // Deletes the selected item; false when the page reports a failure.
    virtual bool deleteItem(const QString& itemId) = 0;

private:
    void fillGrid();
    QList<TFeeItemColumn> m_columns;
};

// A partition page: its partition's rows, deleted by item_id alone.
class TfrmFeeItemPartitionPage : public TFeeItemPage {
    Q_OBJECT
public:
    TfrmFeeItemPartitionPage(const TFeeItemPartition& partition, QWidget* parent);

protected:
    bool loadList(TQuery* query) override;
    bool deleteItem(const QString& itemId) override;
    const TFeeItemPartition& m_partition;
};

// 辅助检查维护.
class TfrmAccessoryExamination : public TfrmFeeItemPartitionPage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmAccessoryExamination(QWidget* parent = nullptr);

protected:
    void openEditor(int tag, const QString& itemId) override;
};

// 其他费用维护.
class TfrmOtherExpenses : public TfrmFeeItemPartitionPage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmOtherExpenses(QWidget* parent = nullptr);

protected:
    void openEditor(int tag, const QString& itemId) override;
};
