/*
 * Shows the examination charge lines of a visit and lets the user add or delete them. The owner
 * sets the visit's values, the parent window and ShowType, then calls init(), which fills the
 * grid. btn_findClick() picks a charge item into the inputs and members, btn_AddClick() turns them
 * into a stored fee line, and btn_DeleteClick() removes the line whose id the last grid click left
 * in NowSelectId. After either change the grid is read again and the parent window gets a message.
 * Message boxes and dialogs run their own event loop, so a QPointer tells whether the frame still
 * exists afterwards.
 */
#include "uFamExamination.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDecimal.h"
#include "uModalHost.h"
#include "uOutpatientsController.h"
#include "uRunConfigEntity.h"
#include "ufrmOutpatients.h"
#include "ufrm_dict_retrieval_general.h"
#include "utemp_clinic_cost_detailDao.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The grid's columns: caption, column of the list's rows, money shown with two places.
const struct {
    // The captions are UTF-8 and are converted with fromUtf8; the column names are plain ASCII.
    const char* caption;
    const char* column;
    bool money;
} kColumns[] = {
    {"项目编码", "item_code", false},  {"项目名称", "item_name2", false},      {"数量", "item_count", false},
    {"单位", "item_unit", false},      {"单价", "item_unit_price", true},     {"金额", "receivable_money", true},
    {"备注", "medical_describe", false},
};

// A count as the grid shows it: "2", "2.5".
QString countText(const TDecimal& d)
{
    // Cuts zeros and then the point, and only when there is a point: "2.50" gives "2.5", "2.00"
    // goes through "2.0" and "2." to "2", and "100" stays whole.
    QString t = d.toString();
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.')))) t.chop(1);
    return t;
}

// Enables the button again however the click ends.
struct TButtonHold {
    // Disabling the button for the length of the scope keeps a second click from starting the same
    // work again.
    explicit TButtonHold(QPushButton* b) : button(b) { button->setEnabled(false); }
    ~TButtonHold()
    {
        if (button) button->setEnabled(true);
    }
    // Turns null when the button is destroyed, so the destructor doesn't touch a button that went
    // away with its frame.
    QPointer<QPushButton> button;
};

} // namespace

TFamExamination::TFamExamination(QWidget* parent)
    : QFrame(parent)
    , qry_list(DataVisit()->GetLongConnection())
{
    setObjectName(QStringLiteral("FamExamination"));
    setFont(HouseFont());

    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumHeight(28);
        return e;
    };
    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        // Inside a QDialog a push button is an auto-default one, and Enter in an edit could then
        // press it.
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        return b;
    };
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    edt_item_code = edit("edt_item_code");
    // Code and name come from the item dialog only, which keeps them in step with item_id,
    // item_unit and item_type.
    edt_item_code->setReadOnly(true);
    edt_item_name = edit("edt_item_name");
    edt_item_name->setReadOnly(true);
    btn_find = button("btn_find", "选择");
    edt_unit_price = edit("edt_unit_price");
    // Up to ten digits and four decimals: "12.3456" can be typed, a fifth decimal can't. An empty
    // text also matches.
    edt_unit_price->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}(\\.\\d{0,4})?")), this));
    edt_unit_price->setText(QStringLiteral("0.00"));
    edt_overall_count = edit("edt_overall_count");
    // Whole numbers of up to six digits. Zero and an empty text pass here, so btn_AddClick()
    // checks the count itself.
    edt_overall_count->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), this));
    edt_overall_count->setText(QStringLiteral("1"));
    edt_medical_describe = edit("edt_medical_describe");
    edt_medical_describe->setMaxLength(500);
    btn_Add = button("btn_Add", "添加");
    btn_Delete = button("btn_Delete", "删除");

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(label("项目编码"), 0, 0);
    fields->addWidget(edt_item_code, 0, 1);
    fields->addWidget(label("项目名称"), 0, 2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addWidget(edt_item_name, 1);
    nameRow->addWidget(btn_find);
    fields->addLayout(nameRow, 0, 3);
    fields->addWidget(label("单价"), 0, 4);
    fields->addWidget(edt_unit_price, 0, 5);
    fields->addWidget(label("数量"), 0, 6);
    fields->addWidget(edt_overall_count, 0, 7);
    fields->addWidget(label("备注"), 1, 0);
    // Row 1, from column 1 over five columns, leaving columns 6 and 7 for the two buttons.
    fields->addWidget(edt_medical_describe, 1, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_Add);
    buttons->addWidget(btn_Delete);
    buttons->addStretch(1);
    fields->addLayout(buttons, 1, 6, 1, 2);
    // The code, price and count columns share the spare width equally; the name column gets twice
    // as much because it also holds the pick button.
    for (int c : {1, 5, 7}) fields->setColumnStretch(c, 1);
    fields->setColumnStretch(3, 2);

    qry_list_view = new QStandardItemModel(this);
    QStringList headers;
    for (const auto& c : kColumns) headers << QString::fromUtf8(c.caption);
    qry_list_view->setHorizontalHeaderLabels(headers);
    cxgrdbtblvw_list = NewListGrid(this, qry_list_view);
    cxgrdbtblvw_list->setObjectName(QStringLiteral("cxgrdbtblvw_list"));
    cxgrdbtblvw_list->setColumnWidth(0, 110);
    cxgrdbtblvw_list->setColumnWidth(1, 220);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);
    root->addLayout(fields);
    root->addWidget(cxgrdbtblvw_list, 1);

    StyleFormEdits(this);
    OnGuardedClick(btn_find, this, [this] { btn_findClick(); });
    OnGuardedClick(btn_Add, this, [this] { btn_AddClick(); });
    OnGuardedClick(btn_Delete, this, [this] { btn_DeleteClick(); });
    connect(cxgrdbtblvw_list, &QTableView::clicked, this,
            [this](const QModelIndex& i) { cxgrdbtblvw_listCellClick(i.row()); });
}

void TFamExamination::init()
{
    // Tries again when there was no connection yet at construction.
    if (!qry_list.HasConnection()) qry_list.SetConnection(DataVisit()->GetLongConnection());
    LoadDataList();
}

void TFamExamination::LoadDataList()
{
    // Emptied before the query, so after a failed load the grid is blank and shows no lines of an
    // earlier visit.
    qry_list_view->removeRows(0, qry_list_view->rowCount());
    if (TOutpatientsController::LoadDataList(ShowType, OutpatientNo, &qry_list) < 0) return; // logged by the data layer
    while (qry_list.next()) {
        QList<QStandardItem*> items;
        for (const auto& c : kColumns) {
            const QVariant v = qry_list.value(QString::fromLatin1(c.column));
            QString text = v.toString();
            // Money goes through TDecimal instead of the raw text, so that the price and amount
            // columns look alike.
            if (c.money) text = TDecimal::fromVariant(v).toDisplay();
            else if (QLatin1String(c.column) == QLatin1String("item_count")) text = countText(TDecimal::fromVariant(v));
            items << new QStandardItem(text);
        }
        // The line's id travels unseen on the first cell; cxgrdbtblvw_listCellClick() reads it
        // back from there.
        items[0]->setData(qry_list.value(QStringLiteral("cost_detail_id")), Qt::UserRole);
        qry_list_view->appendRow(items);
    }
    // The query object is a member and is used again by the next load, so it is closed once the
    // rows are copied.
    qry_list.Close();
}

void TFamExamination::cxgrdbtblvw_listCellClick(int row)
{
    if (row >= 0 && row < qry_list_view->rowCount())
        NowSelectId = qry_list_view->item(row, 0)->data(Qt::UserRole).toString();
}

// Leaves the count and the remembered item_id, item_unit and item_type alone. Those old values
// can't reach a new line, because an empty name stops btn_AddClick().
void TFamExamination::clearInput()
{
    edt_item_code->clear();
    edt_item_name->clear();
    edt_medical_describe->clear();
    edt_unit_price->setText(QStringLiteral("0.00"));
}

void TFamExamination::btn_findClick()
{
    // Clearing comes first, so closing the dialog without a choice leaves no earlier item in the
    // inputs.
    clearInput();
    edt_overall_count->setText(QStringLiteral("1"));
    const QPointer<TFamExamination> self(this);
    {
        Tfrm_dict_retrieval_general dlg(this);
        dlg.lbl_title->setText(QStringLiteral("收费项目查询"));
        // The SQL and its bound values are made together: the call returns the text and fills
        // dict_params.
        dlg.dict_sqlstr = TOutpatientsController::MedicalItemSql(ShowType, &dlg.dict_params);
        ExecModal(&dlg);
        // The frame may have been destroyed while the dialog was open; its members must not be
        // touched then.
        if (!self) return;
        edt_item_code->setText(dlg.js_code);
        edt_item_name->setText(dlg.js_name);
        // An empty name means nothing was picked; price and item members are taken only from a
        // real choice.
        if (!dlg.js_name.isEmpty()) {
            edt_unit_price->setText(TDecimal::fromVariant(dlg.FieldValue(QStringLiteral("item_unit_price"))).toDisplay());
            item_id = dlg.js_id;
            item_unit = dlg.FieldValue(QStringLiteral("item_unit")).toString();
            item_type = dlg.FieldValue(QStringLiteral("cost_name")).toString();
        }
    }
    edt_overall_count->setFocus();
}

void TFamExamination::btn_AddClick()
{
    const QPointer<TFamExamination> self(this);
    QString message;
    // Without a parent form NotOrYes() is not called and the message stays empty, so the general
    // hint to save the case history first is used.
    if (!ParentWndForm || !TOutpatientsController::NotOrYes(ParentWndForm, message)) {
        if (message.isEmpty()) message = QStringLiteral("请先填写并保存病历！");
        ShowMsgBox(message, kCaption, mbOk, miInfo);
        return;
    }
    if (edt_item_name->text().trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择项目！"), kCaption, mbOk, miPrompt);
        if (self) edt_item_name->setFocus();
        return;
    }
    const TDecimal count = TDecimal::fromString(edt_overall_count->text());
    // Catches a count of zero, which the validator lets through.
    if (count <= TDecimal()) {
        ShowMsgBox(QStringLiteral("请输入项目数量！"), kCaption, mbOk, miPrompt);
        if (self) edt_overall_count->setFocus();
        return;
    }
    bool added = false;
    {
        TButtonHold hold(btn_Add);
        const TDecimal price = TDecimal::fromString(edt_unit_price->text());
        // The time text is parsed back into a QDateTime with whole seconds, and the one value
        // serves for both create_time and update_time.
        const QDateTime now = QDateTime::fromString(visitrow::NowText(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        Ttemp_clinic_cost_detailEntity e;
        e.cost_detail_id = NewGUIDStr();
        // One receipt, invoice and charge number per line, drawn in this order.
        e.receipt_no = GetSerialNo(QStringLiteral("SFD"));
        e.invoice_no = GetSerialNo(QStringLiteral("FP"));
        e.clinic_no = GetSerialNo(QStringLiteral("Zq"));
        e.patient_id = PatientId;
        e.outpatient_no = OutpatientNo;
        e.item_id = item_id;
        e.item_unit = item_unit;
        e.cost_name = item_type;
        e.item_name = edt_item_name->text();
        e.item_count = count;
        e.item_unit_price = price;
        // Price times count, kept to four decimals: 12.345 times 3 gives 37.035. The price is read
        // from the edit, so a price changed by hand is the one charged.
        e.receivable_money = (price * count).rounded(4);
        e.doctor_code = e.operator_code = RunConfig.NowDoctor_loginName;
        e.doctor_name = e.operator_name = RunConfig.NowDoctor_UserName;
        // The chain puts the text "0" into all seven fields; a new line therefore starts as not
        // refunded and not paid.
        e.is_refund = e.recipe_no = e.exec_division_code = e.exec_division_name = e.medical_advice_no = e.payment =
            e.is_payment = QStringLiteral("0");
        e.medical_describe = edt_medical_describe->text();
        e.institution_code = RunConfig.InstitutionCode;
        e.institution_id = RunConfig.InstitutionId;
        e.create_time = e.update_time = now;
        e.local_flag = QString::number(local_flag);
        // A line without its numbers is not written.
        added = !e.receipt_no.isEmpty() && !e.invoice_no.isEmpty() && !e.clinic_no.isEmpty() &&
                Ttemp_clinic_cost_detailDao::Add(e, true) >= 0;
    }
    // The inputs are still filled at this point, so the user can press the button again without
    // retyping.
    if (!added) {
        ShowMsgBox(QStringLiteral("保存失败！"), kCaption, mbOk, miError);
        return;
    }
    LoadDataList();
    // The first parameter tells the parent what happened: 0 after an add, 1 after a delete. It is
    // sent once the grid is up to date.
    platform::sendMessage(ParentHWnd, platform::USER_ADD_DELETE_EXAMINATION_MSG, 0, 0);
    if (!self) return;
    clearInput();
    // Left empty on purpose by this path; the next pick in btn_findClick() sets it to 1 again.
    edt_overall_count->clear();
    // The grid was rebuilt, so a delete now needs a new click on a row.
    NowSelectId.clear();
}

void TFamExamination::btn_DeleteClick()
{
    const QPointer<TFamExamination> self(this);
    if (NowSelectId.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的项目！"), kCaption, mbOk, miPrompt);
        if (self) cxgrdbtblvw_list->setFocus();
        return;
    }
    {
        TButtonHold hold(btn_Delete);
        // Asked of the data right before the delete and not read from the grid, since the line may
        // have been paid after the grid was loaded.
        if (TOutpatientsController::FeeLineIsPaid(NowSelectId)) {
            ShowMsgBox(QStringLiteral("已收费处方不允许删除！"), QStringLiteral("提示"), mbOk, miPrompt);
            return;
        }
        // Only a negative result counts as a failure; 0 goes on to the reload like a delete that
        // worked.
        if (TOutpatientsController::DeleteFeeLine(NowSelectId) < 0) {
            ShowMsgBox(QStringLiteral("删除失败！"), kCaption, mbOk, miInfo);
            return;
        }
    }
    LoadDataList();
    platform::sendMessage(ParentHWnd, platform::USER_ADD_DELETE_EXAMINATION_MSG, 1, 0);
}
