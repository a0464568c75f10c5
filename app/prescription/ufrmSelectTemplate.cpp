/*
 * Lists the stored templates of the type given by Tag and hands the id and content of the chosen
 * one to the opener. The first show sets the captions and loads the list; each content is decoded
 * at that point into a preview kept as a model field, and typing then only changes the model's
 * filter. takeRow and clearChoice set the choice, and the event filter decides which key or mouse
 * action calls them. Highlighting a row does not choose it, and Tag has to be set before the first
 * show.
 */
#include "ufrmSelectTemplate.h"

#include "CommUiStyle.h"
#include "uModalHost.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// init fills its cells in exactly this order, one value per name, so a field added here needs its
// value at the same place there. The last one, preview, is computed from the content.
const QStringList kFields{QStringLiteral("template_id"),      QStringLiteral("template_name"),
                          QStringLiteral("template_type"),    QStringLiteral("template_property"),
                          QStringLiteral("user_id"),          QStringLiteral("template_content"),
                          QStringLiteral("create_time"),      QStringLiteral("create_user"),
                          QStringLiteral("update_time"),      QStringLiteral("update_user"),
                          QStringLiteral("institution_id"),   QStringLiteral("preview")};

// Title, name column and content column per Tag.
struct TCaptions {
    const char* title;
    const char* name;
    const char* content;
};
// Indexed by Tag - 1, so Tag 2 gives the second entry; applyTag checks the range first. The
// strings are read as UTF-8.
const TCaptions kCaptions[] = {
    {"选择病历模板", "病历模板名称", "病历模板内容"},
    {"选择西药处方模板", "西药处方模板名称", "西药处方模板内容"},
    {"选择中药处方模", "中药处方模板名称", "中药处方模板内容"},
};

const QChar kSeparator(0xFF1B); // "；"

// Blank parts leave no label. Every label begins with the separator, so only the leading one has
// to go: a complaint 咳嗽 and an allergy 无 build ；主诉：咳嗽；过敏史：无 and return 主诉：咳嗽；过敏史：无.
QString caseHistoryPreview(const TCaseHistoryTemplateEntity& c)
{
    const std::pair<const char*, const QString*> parts[] = {
        {"；主诉：", &c.complain_encry},         {"；主要诊断：", &c.diagnose_encry},
        {"；其它诊断：", &c.dispose_enry},       {"；过敏史：", &c.allergic_history},
        {"；现病史：", &c.hpc_encry},            {"；体格检查：", &c.health_checkup_encry},
        {"；治疗意见：", &c.treatment_plan_encry}, {"；既往史：", &c.past_history_enry},
        {"；治疗意见：", &c.treat_opinion},      {"；中医诊断：", &c.tcm_diagnosis},
        {"；中医四诊：", &c.tcm_diagnosis4},
    };
    QString out;
    for (const auto& [label, text] : parts)
        if (!text->trimmed().isEmpty()) out += QString::fromUtf8(label) + *text;
    int lead = 0;
    while (lead < out.size() && out[lead] == kSeparator) ++lead;
    return out.mid(lead);
}

QString trimTrailingSeparators(QString s)
{
    while (s.endsWith(kSeparator)) s.chop(1);
    return s;
}

} // namespace

// The number is worked out from the row index and not read from a field, so it starts at 1 again
// after a filter or a new load.
QVariant TTemplateListModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() == 0 && role == Qt::DisplayRole && index.row() < rowCount())
        return index.row() + 1;
    return TDictRetrievalModel::data(index, role);
}

TfrmSelectTemplate::TfrmSelectTemplate(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectTemplate"));
    SetHouseRole(this, "whiteForm");
    resize(760, 560);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("选择模板"));
    btn_close = title->CloseButton();

    edt_js = new QLineEdit(this);
    edt_js->setObjectName(QStringLiteral("edt_js"));
    edt_js->setFixedHeight(37);

    fdmtbl_list = new TTemplateListModel(this);
    fdmtbl_list->setObjectName(QStringLiteral("fdmtbl_list"));
    fdmtbl_list->SetSearchFields({QStringLiteral("template_name")});
    fdmtbl_list->SetViewColumns({QString(), QStringLiteral("template_name"), QStringLiteral("preview")},
                                {QStringLiteral("序号"), QStringLiteral("模板名称"), QStringLiteral("模板内容")});
    fdmtbl_list->SetRows(kFields, {});

    cxgrdbtblvwList = new TDictGridView(this);
    cxgrdbtblvwList->setObjectName(QStringLiteral("cxgrdbtblvwList"));
    cxgrdbtblvwList->setModel(fdmtbl_list);
    cxgrdbtblvwList->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwList->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwList->setWordWrap(false);
    cxgrdbtblvwList->verticalHeader()->setVisible(false);
    cxgrdbtblvwList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgrdbtblvwList->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvwList->horizontalHeader()->setStretchLastSection(true);
    // Widths take effect only once the header has its columns, hence after setModel.
    cxgrdbtblvwList->setColumnWidth(0, 50);
    cxgrdbtblvwList->setColumnWidth(1, 200);
    cxgrdbtblvwList->setFont(HouseFont());

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnl_bottom"));
    bottom->setFixedHeight(30);
    bottom->setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(bottom, "bottomBar");
    lbl_info = new QLabel(QStringLiteral("查询提示：ESC键退出，上下光标选择，回车键确认"), bottom);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_info->setFont(HouseFont());
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(10, 0, 10, 0);
    bl->addWidget(lbl_info);
    bl->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addWidget(edt_js);
    root->addWidget(cxgrdbtblvwList, 1);
    root->addWidget(bottom);

    StyleFormEdits(this);

    connect(btn_close, &QToolButton::clicked, this, &TfrmSelectTemplate::CloseForm);
    connect(edt_js, &QLineEdit::textChanged, this, &TfrmSelectTemplate::filterChanged);
    edt_js->installEventFilter(this);
    // Keys arrive at the view itself, mouse and wheel events at its viewport, so both need the
    // filter.
    cxgrdbtblvwList->installEventFilter(this);
    cxgrdbtblvwList->viewport()->installEventFilter(this);
}

// An exception while decoding or parsing becomes an empty preview, so one damaged content does not
// stop init from listing the other templates. A parse that yields nothing and an unknown type give
// an empty text too.
QString TfrmSelectTemplate::PreviewText(int template_type, const QString& template_content)
{
    try {
        const QString json = DecodeTemplateContent(template_content);
        switch (template_type) {
        case 1: {
            const auto c = TCaseHistoryTemplateEntity::FromJsonString(json);
            return c ? caseHistoryPreview(*c) : QString();
        }
        case 2: {
            // Each line adds name, count and unit plus a separator: 2 盒 of A and 1 瓶 of B build
            // A(2盒)；B(1瓶)； and the last separator is then cut off.
            const auto lines = DrugRecipeTemplateFromJsonString(json);
            QString out;
            if (lines)
                for (const TDrugRecipeTemplateEntity& d : *lines)
                    out += d.drug_name + u'(' + TemplateNumberText(d.drug_count) + d.dispensing_unit + u')' +
                           kSeparator;
            return trimTrailingSeparators(out);
        }
        case 3: {
            const auto r = TChineseRecipe::FromJsonString(json);
            QString out;
            if (r)
                for (const TChineseRecipeDetail& h : r->detailList)
                    out += h.drug_name + u'(' + TemplateNumberText(h.dose_number) + h.dispensing_unit + u')' +
                           kSeparator;
            return trimTrailingSeparators(out);
        }
        default:
            return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

// Show events come again when a hidden dialog is shown anew; m_shown keeps the captions and the
// load to the first one.
void TfrmSelectTemplate::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    applyTag();
    init();
}

void TfrmSelectTemplate::applyTag()
{
    // Any other Tag keeps the general captions set by the constructor.
    if (Tag() < 1 || Tag() > 3) return;
    const TCaptions& c = kCaptions[Tag() - 1];
    lbl_title->setText(QString::fromUtf8(c.title));
    fdmtbl_list->SetViewColumns({QString(), QStringLiteral("template_name"), QStringLiteral("preview")},
                                {QStringLiteral("序号"), QString::fromUtf8(c.name), QString::fromUtf8(c.content)});
}

// A failed load leaves the rows that are already there. The slot can run again while a search text
// is entered, so the filter is applied once more to the new rows.
void TfrmSelectTemplate::init()
{
    std::vector<Ttb_template_infoEntity> rows;
    if (TTemplateController::loadTemplateList(rows, Tag())) {
        QVector<QVariantList> cells;
        cells.reserve(int(rows.size()));
        for (const Ttb_template_infoEntity& t : rows)
            cells << QVariantList{t.template_id,
                                  t.template_name,
                                  t.template_type.toInt(),
                                  t.template_property.toInt(),
                                  t.user_id,
                                  t.template_content,
                                  t.create_time,
                                  t.create_user,
                                  t.update_time,
                                  t.update_user,
                                  t.institution_id,
                                  PreviewText(t.template_type.toInt(), t.template_content)};
        fdmtbl_list->SetRows(kFields, cells);
        filterChanged(edt_js->text());
    }
    edt_js->setFocus();
}

void TfrmSelectTemplate::filterChanged(const QString& text)
{
    fdmtbl_list->SetFilterText(text);
    // Moves the highlight to the first match but leaves NowSelectId and FResultJsonStr as they
    // are; only takeRow turns the current row into the choice.
    if (fdmtbl_list->rowCount() > 0) cxgrdbtblvwList->setCurrentIndex(fdmtbl_list->index(0, 1));
}

// The content stays encoded as stored. Only CR LF pairs are taken out of it; a single LF would
// remain.
void TfrmSelectTemplate::takeRow()
{
    const int row = cxgrdbtblvwList->currentIndex().row();
    NowSelectId = fdmtbl_list->Value(row, QStringLiteral("template_id")).toString();
    FResultJsonStr = fdmtbl_list->Value(row, QStringLiteral("template_content")).toString();
    FResultJsonStr.remove(QLatin1String("\r\n"));
}

void TfrmSelectTemplate::clearChoice()
{
    NowSelectId.clear();
    FResultJsonStr.clear();
}

void TfrmSelectTemplate::choose()
{
    takeRow();
    done(mrOk);
}

// The choice is cleared before closing because the opener tests ResultJsonStr and not the modal
// result.
void TfrmSelectTemplate::cancel()
{
    clearChoice();
    CloseForm();
}

void TfrmSelectTemplate::focusListDown()
{
    cxgrdbtblvwList->setFocus();
    if (fdmtbl_list->rowCount() == 0) return;
    const QModelIndex cur = cxgrdbtblvwList->currentIndex();
    // Steps one row on and stops at the last: of 5 rows, row 0 leads to 1 and row 4 stays at 4. As
    // filterChanged has highlighted row 0, the first key press lands on the second row.
    const int next = cur.isValid() ? qMin(cur.row() + 1, fdmtbl_list->rowCount() - 1) : 0;
    cxgrdbtblvwList->setCurrentIndex(fdmtbl_list->index(next, 1));
}

bool TfrmSelectTemplate::eventFilter(QObject* watched, QEvent* event)
{
    const bool rows = fdmtbl_list->rowCount() > 0;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edt_js) {
            switch (key) {
            // Enter here only moves to the list; a second Enter there chooses. Handled keys return
            // true, so neither the edit nor the dialog acts on them again.
            case Qt::Key_Return:
            case Qt::Key_Enter:
                cxgrdbtblvwList->setFocus();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                focusListDown();
                return true;
            case Qt::Key_Escape:
                cancel();
                return true;
            default:
                break;
            }
        } else if (watched == cxgrdbtblvwList) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                choose();
                return true;
            case Qt::Key_Escape:
                cancel();
                return true;
            default:
                break;
            }
        }
        break;
    }
    // The press has already made the clicked row current, so the release can read it. The event
    // still goes on to the view.
    case QEvent::MouseButtonRelease:
        if (watched == cxgrdbtblvwList->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (rows) takeRow();
            else clearChoice();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == cxgrdbtblvwList->viewport()) {
            if (rows) {
                choose();
                // Consumed, since choose has already ended the dialog.
                return true;
            }
            clearChoice();
        }
        break;
    case QEvent::Wheel:
        if (watched == cxgrdbtblvwList->viewport() && rows) takeRow();
        break;
    default:
        break;
    }
    return TBorderlessDialog::eventFilter(watched, event);
}
