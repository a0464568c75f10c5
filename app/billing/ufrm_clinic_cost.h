#pragma once
// The charge window (门诊收费, title 收费/退费): the charge lines of one visit,
// their choice and discounts, and the charge of the chosen unpaid lines
// against a payment method. Every page that takes money opens it.
//
// Openers free a window left from before (frm_clinic_cost()), create one,
// set outpatient_no, local_flag, RecipeNoList, id_number, patient_id,
// DispendDrugSource and the texts of edt_name and edt_icd_name, show it
// modally and free it. The charge itself is TClinicCostService's.
#include "uClinicCostService.h"
#include "uFormBase.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The grid's model: one record per charge line.
class TCostLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colSelect, colName, colCount, colPrice, colReceivable, colActual, colDiscount, colState, colTime, colCount_ };
    using QAbstractTableModel::QAbstractTableModel;

    void SetLines(QList<TCostLine> lines);
    const QList<TCostLine>& Lines() const { return m_lines; }
    const TCostLine* Line(int row) const { return row >= 0 && row < m_lines.size() ? &m_lines[row] : nullptr; }
    int RowOf(const QString& cost_detail_id) const;
    void SetCurrentRow(int row);
    // The row whose discount may be edited (-1: none).
    void SetEditableRow(int row);
    int EditableRow() const { return m_editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited discount is handed to the window (discountEdited); the
    // model itself only shows what the database holds.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void discountEdited(int row, const QString& text);

private:
    QList<TCostLine> m_lines;
    int m_current = -1;
    int m_editable = -1;
};

// The discount editor: up to seven integer digits and at most two decimals.
class TDiscountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static const char* const Mask;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class Tfrm_clinic_cost : public TBorderlessDialog {
    Q_OBJECT
    Q_PROPERTY(int local_flag READ LocalFlag WRITE SetLocalFlag)
    Q_PROPERTY(QString RecipeNoList READ GetRecipeNoList WRITE SetRecipeNoList)
    Q_PROPERTY(QString DispendDrugSource READ GetDispendDrugSource WRITE SetDispendDrugSource)
public:
    explicit Tfrm_clinic_cost(QWidget* parent = nullptr);
    ~Tfrm_clinic_cost() override;

    // Set by the caller.
    QString outpatient_no;
    QString id_number;
    QString patient_id;
    int LocalFlag() const { return m_local_flag; }
    void SetLocalFlag(int v) { m_local_flag = v; }
    QString GetRecipeNoList() const { return m_RecipeNoList; }
    void SetRecipeNoList(const QString& v) { m_RecipeNoList = v; }
    QString GetDispendDrugSource() const { return m_DispendDrugSource; }
    void SetDispendDrugSource(const QString& v) { m_DispendDrugSource = v; }

    // The run configuration's automatic-dispensing switch.
    bool AllowAutoDispendDrug() const;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_name;
    QLineEdit* edt_outpatient_no;
    QLineEdit* edt_icd_name;
    QLabel* lbl_receivable;
    QLineEdit* edt_receivable;
    QLabel* lbl_discount;
    QLineEdit* edt_discount;
    QLabel* lbl_paid;
    QLineEdit* edt_paid;
    QTableView* grd_cost;
    TCostLineModel* cost_model;
    QLabel* lbl_payment;
    QComboBox* cbb_payment;
    QPushButton* btn_in;
    QPushButton* btn_recede;
    QPushButton* btn_exit;
    QLabel* lbl_hint;
    QLabel* lbl_wait;

    // The window's state after the last click.
    QString cost_detail_id;
    int is_payment = 0;
    QString Fitem_status = QStringLiteral("1");
    QString is_recede_drug = QStringLiteral("0");
    QString header_status;
    QString FSelectedRecipeNoList;

    // Operations (public so that tests drive them as the user would).
    void FormShow();
    void GridClick(int row, int column);
    void btn_inClick();
    void btn_recedeClick();
    void RefreshTotals();
    // Automatic dispensing and return of the listed prescriptions ('R1','R2'):
    // the charge and the refund run them inside their own transactions; these
    // run them alone (each committed by itself).
    bool FaYao(const QString& recipeNoList);
    bool TuiYao(const QString& recipeNoList);
    // The lines the charge and the totals cover (flag 3: the listed ones).
    const TCostScope& ViewScope() const { return m_view; }

    // Esc and the system's close do nothing while a charge runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ReloadGrid();
    void ShowAmounts(const TCostTotals& t);
    void SetChargeView(bool paid);
    void DiscountEdited(int row, const QString& text);
    void SetBusy(const QString& what);
    int Message(const QString& msg, const QString& caption = QStringLiteral("操作提示"), int buttons = 1, int icon = 0);

    int m_local_flag = 0;
    QString m_RecipeNoList;
    QString m_DispendDrugSource;
    TCostScope m_view;
    bool m_shown = false;
    bool m_charging = false;
};

// The one charge window of the program (cleared when it is destroyed).
Tfrm_clinic_cost* frm_clinic_cost();
