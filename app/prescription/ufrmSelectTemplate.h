#pragma once
// The template picker: the templates of one type (Tag 1 case history, 2
// Western prescription, 3 Chinese-medicine prescription) that the signed-in
// user may see, searched by name, with a one-line preview of each.
//
//   TfrmSelectTemplate dlg(this);
//   dlg.SetTag(1);
//   ExecModal(&dlg);
//   if (!dlg.ResultJsonStr().isEmpty()) ... // or dlg.NowSelectId
//
// A single click or the mouse wheel makes the current row the choice and
// leaves the dialog open; a double click or Enter in the list chooses and
// closes; Esc clears the choice and closes; the title bar's close button
// closes and keeps whatever was chosen.
#include "ufrm_dict_retrieval_general.h"

#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

// The rows of the picker; the first column is the row's position in the
// shown list, counting from 1.
class TTemplateListModel : public TDictRetrievalModel {
    Q_OBJECT
public:
    using TDictRetrievalModel::TDictRetrievalModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class TfrmSelectTemplate : public TBorderlessDialog {
    Q_OBJECT
    Q_PROPERTY(QString ResultJsonStr READ ResultJsonStr)
public:
    Q_INVOKABLE explicit TfrmSelectTemplate(QWidget* parent = nullptr);

    // template_id of the current choice, empty when none.
    QString NowSelectId;
    // template_content of the current choice (Base64, CR LF pairs removed),
    // empty when none.
    QString ResultJsonStr() const { return FResultJsonStr; }

    // The one-line preview of a stored content of that type; empty when the
    // content cannot be decoded.
    static QString PreviewText(int template_type, const QString& template_content);

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_js;
    TDictGridView* cxgrdbtblvwList;
    TTemplateListModel* fdmtbl_list;
    QLabel* lbl_info;

public slots:
    // Loads the list again and puts the focus into the search box.
    void init();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTag();
    void filterChanged(const QString& text);
    void takeRow();
    void clearChoice();
    void choose();
    void cancel();
    void focusListDown();

    QString FResultJsonStr;
    bool m_shown = false;
};
