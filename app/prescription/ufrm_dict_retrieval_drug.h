#pragma once
// The drug lookup (常用药品查询): the doctor or pharmacist picks one Western
// or patent drug. The list asks the database again on every keystroke and
// holds at most 50 drugs (prefix of code, name, pinyin or Wubi initials),
// so it stays fast on a large catalogue; herbs never appear.
//
//   auto* dlg = new Tfrm_dict_retrieval_drug;        // no owner
//   dlg->js_name = edt_drug_name->text();
//   dlg->dict_sqlstr = DrugStatementFor(local_flag);  // uDrugDosing.h
//   dlg->ts3_caption = "规格"; dlg->ts3_FieldName = "specification"; dlg->ts3_visble = true;
//   dlg->ShowLoadingWindow(QString(), true);
//   ExecModal(dlg);
//   if (!dlg->js_name.trimmed().isEmpty() && !dlg->js_code.trimmed().isEmpty()) ... dlg->js_id ...
//   delete dlg;
//
// Column 5, when shown, is the stock text of the row built from columns 6
// to 9 (packs, pack unit, pieces, piece unit): 3盒, 12片, 3盒,12片, 0盒,0片.
#include "uDecimal.h"
#include "uFormBase.h"
#include "uIDataVisit.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class TDictGridView;
class TDictRetrievalModel;

// The drug being added by the older editors and the retail sale: one
// process-wide record (DrugInfo()); its users reset it before filling it.
struct Tdrug_info {
    QString drug_state;
    QString drug_code;
    QString drug_name;
    QString drug_batch_no;
    QString drug_repertory_id;
    QString drug_dispensing_unit;
    QString drug_form_name;
    TDecimal drug_unit_price;
    TDecimal drug_once_dose;
    TDecimal drug_overall_count;
    TDecimal drug_overall_dose;
    QString drug_measure_unit;
    TDecimal durg_unit_measure;
    TDecimal drug_stock;
    TDecimal drug_once_count;
    TDecimal drug_count;
    int durg_grouping_no = 0;
    QString drug_id;
    QString cost_name;
    QString drug_type;
    int is_piece = 0;
    TDecimal retail_price;
    TDecimal retail_sell_price;

    void Reset() { *this = Tdrug_info(); }
};
// The process-wide record (window thread only).
Tdrug_info& DrugInfo();

class Tfrm_dict_retrieval_drug : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit Tfrm_dict_retrieval_drug(QWidget* parent = nullptr);

    // Set by the caller: the base statement (no condition; its rows carry
    // drug_id, drug_code, drug_name, py_code, wb_code, type_code and
    // is_prescription of tb_dict_drug), "否" for over-the-counter drugs only.
    QString dict_sqlstr;
    QString is_prescription;
    // The optional columns 3 to 9: header, column name, shown.
    QString ts3_caption, ts3_FieldName;
    bool ts3_visble = false;
    QString ts4_caption, ts4_FieldName;
    bool ts4_visble = false;
    QString ts5_caption, ts5_FieldName;
    bool ts5_visble = false;
    QString ts6_caption, ts6_FieldName;
    bool ts6_visble = false;
    QString ts7_caption, ts7_FieldName;
    bool ts7_visble = false;
    QString ts8_caption, ts8_FieldName;
    bool ts8_visble = false;
    QString ts9_caption, ts9_FieldName;
    bool ts9_visble = false;
    // The chosen drug (js_name may be preset by the caller).
    QString js_code, js_name, js_id;

    // Shows the loading overlay with Title (blank: "正在加载数据中，请稍候......")
    // centred in the dialog, or hides it.
    void ShowLoadingWindow(const QString& Title, bool showflag);

    // The condition appended to the base statement for a search text, with
    // its bound values (the text a prefix, its %, _ and \ taken literally),
    // and the limit of 50 rows.
    static QString Condition(const QString& isPrescription, const QString& text, TSqlParams* params);
    // The text as a LIKE prefix pattern: %, _ and \ escaped, then "%".
    static QString PrefixPattern(const QString& text);
    // The stock text of column 5 from columns 6 to 9.
    static QString StockText(const QString& packs, const QString& packUnit, const QString& pieces,
                             const QString& pieceUnit);

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_js;
    TDictGridView* cxgrdbtblvwTasks;
    TDictRetrievalModel* fdqry_dict_diagnose;
    QLabel* lbl_info;
    QFrame* pnl_waiting;
    QLabel* lbl_wait;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare();
    void openList(const QString& text, bool withText);
    void takeRow();
    void clearChoice();
    void focusList();

    TQuery m_query;
    bool m_prepared = false;
    QStringList m_fields;  // the view's field of each column (empty: none)
};
