#pragma once
// The record viewer (电子病历预览): the items of one record document of a
// patient on the platform (outpatient record, prescriptions, results,
// inpatient documents, costs) in a tree, and the record site's page of the
// selected item in the browser. The items the platform reports for the
// record are looked up in tb_case_history_function, which gives each its
// caption, its order and the template of its address.
#include "uBrowserForm.h"

#include <QStringList>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// One item of the tree: a row of tb_case_history_function.
struct TFunctionObject {
    int function_id = 0;
    QString function_caption;
    QString function_url;
    int function_sort = 0;
    QString function_engname;
};

class TfrmCaseHistory : public TBrowserForm {
    Q_OBJECT
public:
    explicit TfrmCaseHistory(QWidget* parent = nullptr);
    ~TfrmCaseHistory() override;

    // Set by the opener.
    QString case_history_id; // mainInfoId
    QString record_no;       // emrNo
    QString institution_code;
    QString institution_type;
    QString visits_type;     // emrType
    // Set by the viewer: the record site's base address and the address shown.
    QString caseHistoryUrl;
    QString gURL;

    QTreeWidget* tv1;

    // The platform's item names, in the order they are tested.
    static const QStringList& ItemNames();
    // The item names the platform reports for the record, each in single
    // quotes, separated by ","; empty when none.
    QString AvailableItems() const { return m_items; }
    // The template filled with the values: each "%s" takes the next value;
    // every value after the first (the base address) is percent-encoded. A
    // template asking for more values than it is given gives nothing.
    static QString FillTemplate(const QString& functionUrl, const QStringList& values);
    // The address of an item: the values chosen by the count of "%" in its
    // template (4: base, record number, institution code and type; 3: base,
    // record id, institution type; otherwise base and record id).
    QString ItemAddress(const TFunctionObject& item) const;

    // The tree under the root "电子病历" from the available items.
    void BuildTree();
    // A node was selected: its page is loaded (not offline, not the root).
    void tv1Change(QTreeWidgetItem* node);

    QString Address() const override { return gURL; }

    static void Open(QWidget* opener, const QString& caseHistoryId, const QString& recordNo,
                     const QString& institutionCode, const QString& institutionType, const QString& visitsType);

protected:
    void FormShow() override;
    bool HideOnClose() const override { return true; }

private:
    void ReadAvailableItems();
    QString m_items;
    std::vector<std::unique_ptr<TFunctionObject>> m_objects;
    QTreeWidgetItem* m_selected = nullptr;
};
