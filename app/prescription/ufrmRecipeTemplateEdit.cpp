/*
 * Turns the prescription form into an editor for Western templates by adding a name field and a
 * choice of general or personal. FormShow gives the working table its columns from a query meant
 * to return no row, then fills in the stored template when Tag is not 0. Saving checks the input,
 * converts the table's lines to JSON, encodes them and adds or updates the template. Tag and
 * TemplateId must therefore be set before the form is shown, and must stay unchanged until it is
 * saved.
 */
#include "ufrmRecipeTemplateEdit.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "utb_template_infoDao.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// Ordinary rows white with grey text, the focused row blue with white
// text, the 操作 column light blue with blue text.
class TTemplateLineDelegate : public QStyledItemDelegate {
public:
    TTemplateLineDelegate(QTableView* view, TMemTable* table) : QStyledItemDelegate(view), m_view(view), m_table(table) {}

    // Colours come from the view's current index, not from the selection, because the grid has
    // selection switched off. The "del" column is tested first and so keeps its light blue in the
    // focused row too.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        QColor back(255, 255, 255), text(102, 102, 102);
        if (m_table->ViewField(index.column()) == QLatin1String("del")) {
            back = QColor(222, 240, 254);
            text = QColor(0, 120, 215);
        } else if (m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row()) {
            back = QColor(0, 120, 215);
            text = QColor(255, 255, 255);
        }
        p->fillRect(o.rect, back);
        // Without these two flags the style does not add its own highlight or focus frame over the
        // colours chosen above.
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        o.backgroundBrush = back;
        o.palette.setColor(QPalette::Text, text);
        o.palette.setColor(QPalette::HighlightedText, text);
        QStyledItemDelegate::paint(p, o, QModelIndex());
        p->save();
        p->setPen(text);
        p->drawText(o.rect.adjusted(4, 0, -4, 0), int(o.displayAlignment) | Qt::AlignVCenter, o.text);
        p->restore();
    }

private:
    QTableView* m_view;
    TMemTable* m_table;
};

} // namespace

TfrmRecipeTemplateEdit::TfrmRecipeTemplateEdit(QWidget* parent) : TfrmClinicRecipe(parent, true)
{
    setObjectName(QStringLiteral("frmRecipeTemplateEdit"));
    lbl_title->setText(QStringLiteral("添加西药处方模板"));
    edt_name = new QLineEdit(this);
    edt_name->setObjectName(QStringLiteral("edt_name"));
    // Counts characters, not bytes, so 32 Chinese characters fit.
    edt_name->setMaxLength(32);
    edt_name->setPlaceholderText(QStringLiteral("请输入模板名称"));
    edt_name->setFont(HouseFont());
    rbtn_general = new QRadioButton(QStringLiteral("通用模板"), this);
    rbtn_general->setObjectName(QStringLiteral("rbtn_general"));
    rbtn_private = new QRadioButton(QStringLiteral("个人模板"), this);
    rbtn_private->setObjectName(QStringLiteral("rbtn_private"));
    for (QRadioButton* r : {rbtn_general, rbtn_private}) r->setFont(HouseFont());
    // The group makes the two buttons exclude each other. Neither is checked at the start, which
    // is why saving has to test for a missing choice.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(rbtn_general);
    kinds->addButton(rbtn_private);
    auto* label = new QLabel(QStringLiteral("*模板名称"), this);
    label->setFont(HouseFont());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 0);
    row->addWidget(label);
    row->addWidget(edt_name, 1);
    row->addSpacing(20);
    row->addWidget(rbtn_general);
    row->addWidget(rbtn_private);
    row->addStretch(1);
    // Above the lines, below the title.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout())) root->insertLayout(1, row);
    StyleFormEdits(this);
    // A view does not take ownership of its delegate; this one is freed because the grid is passed
    // as its parent.
    grid_detail->setItemDelegate(new TTemplateLineDelegate(grid_detail, m_table));
    // Clicking still moves the current index, which the delegate uses to paint the focused row.
    grid_detail->setSelectionMode(QAbstractItemView::NoSelection);
}

void TfrmRecipeTemplateEdit::FormShow()
{
    // The fresh random number is meant to match no stored prescription, so the query below brings
    // the columns without any lines.
    RecipeNo = GetRandomStr(10, false);
    RecipeCollectId = NewGUIDStr();
    // The working table: the line columns and 操作; no row.
    if (!fdqry_query->HasConnection()) fdqry_query->SetConnection(DataVisit()->GetFnConnection());
    if (!DataVisit()->ShowQuery(fdqry_query,
                                QStringLiteral("SELECT *, '删除' AS del FROM temp_clinic_recipe_detail WHERE recipe_no = ?"),
                                {RecipeNo.isEmpty() ? QStringLiteral("-1") : RecipeNo}))
        Logger()->Error(QStringLiteral("TfrmRecipeTemplateEdit.FormShow the line columns could not be read"));
    // An open table is emptied and closed before it takes over the new columns, so no lines from
    // an earlier show remain.
    if (m_table->Active()) {
        m_table->EmptyDataSet();
        m_table->Close();
    }
    m_table->CopyFrom(fdqry_query->Query());
    if (Tag() == 0) {
        lbl_title->setText(QStringLiteral("添加西药处方模板"));
    } else {
        lbl_title->setText(QStringLiteral("修改西药处方模板"));
        if (!TemplateId.trimmed().isEmpty()) {
            // When no template is found for the id, the name, kind and lines are left as they are.
            const std::unique_ptr<Ttb_template_infoEntity> t = Ttb_template_infoDao::QueryBytemplate_id(TemplateId);
            if (t) {
                edt_name->setText(t->template_name);
                // Only "1" means general; any other stored value selects personal. Saving writes
                // "1" or "2" by the same rule.
                if (t->template_property == QLatin1String("1")) rbtn_general->setChecked(true);
                else rbtn_private->setChecked(true);
                if (!t->template_content.trimmed().isEmpty()) AppendTemplateLines(t->template_content);
            }
        }
    }
    // Comes after the stored lines were appended, so the form starts with no line selected and the
    // label is updated with those lines in place.
    NowSelectRecipeDetailId.clear();
    UpdateDrugCountLabel();
}

// The checks run from name to kind, duplicate name and lines, and the first that fails shows its
// message and ends the save. The button is disabled only after they pass, so a refusal leaves it
// usable.
void TfrmRecipeTemplateEdit::btn_SaveTemplateClick()
{
    QPointer<TfrmRecipeTemplateEdit> guard(this);
    const auto refuse = [&](const char* message, QWidget* focus) {
        // The field can disappear while the message box is open, hence the guarded pointer. With
        // nullptr the focus is not moved.
        QPointer<QWidget> f(focus);
        ShowMsgBox(QString::fromUtf8(message), kCaption, mbOk, miInfo);
        if (f) f->setFocus();
    };
    const QString name = edt_name->text().trimmed();
    if (name.isEmpty()) return refuse("请输入模板名称！", edt_name);
    if (!rbtn_general->isChecked() && !rbtn_private->isChecked()) return refuse("请选择模板类型！", nullptr);
    // A new template has no id yet, so an empty one is passed; an edit passes the id of the
    // template being changed.
    if (TTemplateController::ExistTemplateName(name, Tag() == 0 ? QString() : TemplateId, 2))
        return refuse("模板名称已存在，请重新输入！", edt_name);
    if (m_table->RecordCount() == 0) return refuse("处方模板至少添加一条西药记录！", nullptr);
    btn_SaveTemplate->setEnabled(false);
    // An empty text counts as a failed conversion: nothing is stored, and the form stays open with
    // its lines.
    const QString json = DrugRecipeTemplateToJsonString(TClinicRecipeController::GetRecipeTemplate(*m_table));
    if (json.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("保存失败！"), kCaption, mbOk, miInfo);
        if (guard) btn_SaveTemplate->setEnabled(true);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    Ttb_template_infoEntity e;
    // The id is made anew on each save in add mode, so a second template entered without closing
    // the form gets its own id.
    e.template_id = Tag() == 0 ? NewGUIDStr() : TemplateId;
    e.template_name = edt_name->text();
    // Must agree with the type 2 used by the name check above and by the list page, or the saved
    // template would not be listed there.
    e.template_type = QStringLiteral("2");
    e.template_property = rbtn_general->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    e.user_id = RunConfig.NowLoginUserID;
    // The list page reverses this with DecodeTemplateContent before it parses the JSON, so both
    // sides must change together.
    e.template_content = EncodeTemplateContent(json);
    e.create_time = e.update_time = now;
    e.create_user = e.update_user = RunConfig.NowDoctor_loginName;
    e.institution_id = RunConfig.InstitutionId;
    // After a failure the form stays open with the input intact, and the last line of the method
    // enables the button for another try.
    const bool saved = Tag() == 0 ? TTemplateController::AddTemplate(e) : TTemplateController::UpdateTemplate(TemplateId, e);
    if (!saved) {
        ShowMsgBox(QStringLiteral("保存失败！"), kCaption, mbOk, miInfo);
    } else if (Tag() == 0) {
        const int answer = ShowMsgBox(QStringLiteral("保存成功，是否继续添加？"), kCaption, mbYesNo, miQuestion);
        if (!guard) return;
        if (answer == mrYes) {
            // The next template: empty fields and lines, the kind kept.
            edt_name->clear();
            EmptyLines();
        } else {
            // The button is enabled before CloseForm, and the handler returns right after it, so
            // the form is not touched once it has been closed.
            btn_SaveTemplate->setEnabled(true);
            CloseForm();
            return;
        }
    } else {
        ShowMsgBox(QStringLiteral("保存成功！"), kCaption, mbOk, miInfo);
        if (!guard) return;
        btn_SaveTemplate->setEnabled(true);
        CloseForm();
        return;
    }
    // Reached after a failed save or when the user goes on adding; the other ways out have already
    // returned.
    if (guard) btn_SaveTemplate->setEnabled(true);
}
