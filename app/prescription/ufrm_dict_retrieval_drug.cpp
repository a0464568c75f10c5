/*
 * Looks up drugs in the database while the user types and leaves the picked one in js_code,
 * js_name and js_id. The caller sets the statement and the optional columns between construction
 * and the first show; prepare then lays out the view from them and opens the first list. Later
 * text changes run openList, which appends Condition to the statement and adds a computed stock
 * text to each row. takeRow fills the choice and clearChoice empties it, on clicks, the wheel,
 * Enter or Esc.
 */
#include "ufrm_dict_retrieval_drug.h"

#include "CommUiStyle.h"
#include "uILogger.h"
#include "ufrm_dict_retrieval_general.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSqlError>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int kMaxRows = 50;
const int kColumnWidths[] = {120, 320, 120, 240, 280, 100, 100, 100, 100};
const char* const kStockField = "\x1f" "stock"; // the computed text of column 5

// Cuts zeros only behind a decimal point, so 12.500 gives 12.5, 3.00 gives 3 and 100 stays 100. A
// value such as -0.00 would end as -0 and is returned as 0.
QString numberText(const TDecimal& d)
{
    QString s = d.toString();
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

} // namespace

// Built at the first call and kept until the program ends. Callers share the one object, so values
// from an earlier use remain until Reset.
Tdrug_info& DrugInfo()
{
    static Tdrug_info info;
    return info;
}

Tfrm_dict_retrieval_drug::Tfrm_dict_retrieval_drug(QWidget* parent) : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frm_dict_retrieval_drug"));
    SetHouseRole(this, "whiteForm");
    resize(485, 593);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("常用药品查询"));
    lbl_title->setObjectName(QStringLiteral("lbl_title"));
    btn_close = title->CloseButton();

    edt_js = new QLineEdit(this);
    edt_js->setObjectName(QStringLiteral("edt_js"));
    edt_js->setFixedHeight(37);
    edt_js->setAlignment(Qt::AlignCenter);

    fdqry_dict_diagnose = new TDictRetrievalModel(this);
    fdqry_dict_diagnose->setObjectName(QStringLiteral("fdqry_dict_diagnose"));
    cxgrdbtblvwTasks = new TDictGridView(this);
    cxgrdbtblvwTasks->setObjectName(QStringLiteral("cxgrdbtblvwTasks"));
    cxgrdbtblvwTasks->EmptyText = QStringLiteral("<无相关数据，请在基础设置中维护常用药品信息>");
    cxgrdbtblvwTasks->setModel(fdqry_dict_diagnose);
    cxgrdbtblvwTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwTasks->verticalHeader()->setVisible(false);
    cxgrdbtblvwTasks->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgrdbtblvwTasks->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvwTasks->horizontalHeader()->setStretchLastSection(false);
    cxgrdbtblvwTasks->setFont(HouseFont());
    m_fields = {QStringLiteral("drug_code"), QStringLiteral("drug_name")};
    for (int i = 2; i < 9; ++i) m_fields << QString();
    QStringList headers{QStringLiteral("编码"), QStringLiteral("名称")};
    for (int i = 2; i < 9; ++i) headers << QString();
    fdqry_dict_diagnose->SetViewColumns(m_fields, headers);
    for (int i = 0; i < 9; ++i) {
        cxgrdbtblvwTasks->setColumnWidth(i, kColumnWidths[i]);
        cxgrdbtblvwTasks->setColumnHidden(i, i >= 2);
    }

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
    TFormDragger::Attach(bottom);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addWidget(edt_js);
    root->addWidget(cxgrdbtblvwTasks, 1);
    root->addWidget(bottom);

    // The loading overlay floats above the list (no layout).
    pnl_waiting = new QFrame(this);
    pnl_waiting->setObjectName(QStringLiteral("pnl_waiting"));
    pnl_waiting->setFixedSize(321, 161);
    pnl_waiting->setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(pnl_waiting, "whiteForm");
    auto* bar = new QProgressBar(pnl_waiting);
    bar->setObjectName(QStringLiteral("act_waiting"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setGeometry(60, 50, 201, 12);
    lbl_wait = new QLabel(pnl_waiting);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    lbl_wait->setAlignment(Qt::AlignCenter);
    lbl_wait->setFont(HouseFont());
    pnl_waiting->hide();

    // The display connection; the dialog opens with an empty list without it.
    const QSqlDatabase db = DataVisit()->GetLongConnection();
    // The constructor still finishes without a connection; m_query then has none, and openList
    // shows no rows instead of running the statement.
    if (!db.isValid() || !db.isOpen())
        Logger()->ErrorFmt(QStringLiteral("Tfrm_dict_retrieval_drug  创建数据库连接时发行错误，错误消息=%s"),
                           {db.isValid() ? db.lastError().text() : QStringLiteral("no display connection")});
    else
        m_query.SetConnection(db);

    connect(btn_close, &QToolButton::clicked, this, &Tfrm_dict_retrieval_drug::CloseForm);
    // setText puts the cursor at the end, so its position is saved and restored for typing in the
    // middle. It does not emit textEdited, so this handler does not call itself.
    connect(edt_js, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = edt_js->cursorPosition();
            edt_js->setText(up);
            edt_js->setCursorPosition(pos);
        }
    });
    // Text set before the first show must not query, as the statement and the column names may not
    // be set yet.
    connect(edt_js, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_prepared) openList(t, true);
    });
    connect(cxgrdbtblvwTasks, &QAbstractItemView::clicked, this, [this] {
        if (fdqry_dict_diagnose->rowCount() > 0) takeRow();
    });
    connect(cxgrdbtblvwTasks, &QAbstractItemView::doubleClicked, this, [this] {
        if (fdqry_dict_diagnose->rowCount() > 0) takeRow();
        CloseForm();
    });
    edt_js->installEventFilter(this);
    cxgrdbtblvwTasks->installEventFilter(this);
    cxgrdbtblvwTasks->viewport()->installEventFilter(this);
}

// The caller can turn the overlay on before the show; prepare turns it off after the first list.
// It is centred on the size at the time of the call: 485 by 593 puts it at (485 - 321) / 2 = 82
// and (593 - 161) / 2 = 216.
void Tfrm_dict_retrieval_drug::ShowLoadingWindow(const QString& Title, bool showflag)
{
    if (!showflag) {
        pnl_waiting->hide();
        return;
    }
    lbl_wait->setGeometry(10, 80, pnl_waiting->width() - 20, 30);
    lbl_wait->setText(Title.trimmed().isEmpty() ? QStringLiteral("正在加载数据中，请稍候......") : Title);
    pnl_waiting->move((width() - pnl_waiting->width()) / 2, (height() - pnl_waiting->height()) / 2);
    pnl_waiting->show();
    pnl_waiting->raise();
}

// Puts a backslash before each character that LIKE treats specially: 5%_a becomes 5\%\_a%. A typed
// backslash is doubled, or it would escape the character after it.
QString Tfrm_dict_retrieval_drug::PrefixPattern(const QString& text)
{
    QString p;
    p.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') p += u'\\';
        p += c;
    }
    return p + u'%';
}

// The result begins with WHERE, so the base statement must have none, nor placeholders of its own,
// since openList binds just the values added here. The column names are unqualified and must be
// unambiguous in that statement. A blank text adds no prefix search and leaves params untouched.
QString Tfrm_dict_retrieval_drug::Condition(const QString& isPrescription, const QString& text, TSqlParams* params)
{
    const QString kinds = isPrescription.compare(QStringLiteral("否"), Qt::CaseInsensitive) == 0
                              ? QStringLiteral("is_prescription = '0' AND type_code IN ('1', '2')")
                              : QStringLiteral("type_code IN ('1', '2')");
    QString where = QStringLiteral(" WHERE ") + kinds;
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        // Up to 50 drugs by each of the four prefixes, each read along its
        // own index and stopped at 50 (one OR over the four made the server
        // gather every match of a short prefix before the limit).
        QStringList branches;
        const QString p = PrefixPattern(t);
        for (const char* column : {"drug_code", "drug_name", "py_code", "wb_code"}) {
            // The kind test stands inside each branch as well; otherwise rows that the outer WHERE
            // drops could use up the branch's 50. The inner SELECT ties each LIMIT to its own
            // branch of the UNION. Each branch has one placeholder and adds the pattern once.
            branches << QStringLiteral("SELECT drug_id FROM (SELECT drug_id FROM tb_dict_drug WHERE %1 AND %2 LIKE ? "
                                       "LIMIT %3) k")
                            .arg(kinds, QLatin1String(column))
                            .arg(kMaxRows);
            *params << p;
        }
        where += QStringLiteral(" AND drug_id IN (SELECT drug_id FROM (") + branches.join(QStringLiteral(" UNION ")) +
                 QStringLiteral(") m)");
    }
    // UNION drops duplicate ids, yet four branches can still give up to 200, so the whole result
    // is limited again. For a blank text this is the only limit.
    return where + QStringLiteral(" LIMIT %1").arg(kMaxRows);
}

// The cases are tried in order. Equal units with equal counts are printed once: 5盒 and 5盒 give 5盒.
// A side that is zero or negative is left out if the other is positive; otherwise both are
// printed, so 3盒 and 2盒 give 3盒,2盒. Four empty texts meet the first case and give 0.
QString Tfrm_dict_retrieval_drug::StockText(const QString& packs, const QString& packUnit, const QString& pieces,
                                            const QString& pieceUnit)
{
    const TDecimal a = TDecimal::fromString(packs.trimmed());   // 0 when not a number
    const TDecimal b = TDecimal::fromString(pieces.trimmed());
    const QString P = packUnit.trimmed(), Q = pieceUnit.trimmed();
    if (P == Q && a == b) return (a > TDecimal() ? numberText(a) : QStringLiteral("0")) + P;
    if (b <= TDecimal() && a > TDecimal()) return numberText(a) + P;
    if (a <= TDecimal() && b > TDecimal()) return numberText(b) + Q;
    return numberText(a) + P + u',' + numberText(b) + Q;
}

void Tfrm_dict_retrieval_drug::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    if (!m_prepared) prepare();
    edt_js->setFocus();
}

void Tfrm_dict_retrieval_drug::prepare()
{
    StyleFormEdits(this);
    struct Extra {
        const QString& caption;
        const QString& field;
        bool on;
    } extras[] = {{ts3_caption, ts3_FieldName, ts3_visble}, {ts4_caption, ts4_FieldName, ts4_visble},
                  {ts5_caption, ts5_FieldName, ts5_visble}, {ts6_caption, ts6_FieldName, ts6_visble},
                  {ts7_caption, ts7_FieldName, ts7_visble}, {ts8_caption, ts8_FieldName, ts8_visble},
                  {ts9_caption, ts9_FieldName, ts9_visble}};
    QStringList headers{QStringLiteral("编码"), QStringLiteral("名称")};
    QList<bool> shown{true, true};
    int grow = 0;
    for (int i = 0; i < 7; ++i) {
        const Extra& x = extras[i];
        const int column = i + 2;
        bool bind = false, show = false;
        // ts3 to ts5 are bound only when shown, ts6 to ts9 even when hidden. openList reads those
        // four by name from the record, so the stock text does not depend on their being visible.
        if (column <= 4) {
            show = bind = x.on && !x.caption.isEmpty() && !x.field.isEmpty();
        } else {
            bind = !x.field.isEmpty();
            show = bind && x.on && !x.caption.isEmpty();
        }
        // The field name given for ts5 only has to be non-empty; the column shows the computed
        // text instead of that field.
        m_fields[column] = bind ? (column == 4 ? QString::fromLatin1(kStockField) : x.field) : QString();
        headers << (show ? x.caption : QString());
        shown << show;
        if (show) grow += kColumnWidths[column];
    }
    fdqry_dict_diagnose->SetViewColumns(m_fields, headers);
    for (int i = 0; i < 9; ++i) cxgrdbtblvwTasks->setColumnHidden(i, !shown[i]);
    // Widens the dialog by the extra columns shown: ts3 alone makes 485 + 120 = 605.
    if (grow) resize(width() + grow, height());
    m_prepared = true;
    openList(QString(), false);
    edt_js->setFocus();
    ShowLoadingWindow(QString(), false);
}

// The list is replaced even when the query cannot run or fails, so old rows do not remain under a
// new text.
void Tfrm_dict_retrieval_drug::openList(const QString& text, bool withText)
{
    TSqlParams params;
    const QString sql = dict_sqlstr + Condition(is_prescription, withText ? text : QString(), &params);
    QStringList fields;
    QVector<QVariantList> rows;
    if (m_query.HasConnection() && DataVisit()->ShowQuery(&m_query, sql, params)) {
        const QSqlRecord rec = m_query.record();
        for (int i = 0; i < rec.count(); ++i) fields << rec.fieldName(i);
        // Each row gets one value more than the record has, matching this extra field at the end.
        fields << QString::fromLatin1(kStockField);
        // An unset or unknown column name gives -1 and then an empty text, which StockText counts
        // as 0.
        const auto col = [&](const QString& name) { return name.isEmpty() ? -1 : rec.indexOf(name); };
        const int c6 = col(ts6_FieldName), c7 = col(ts7_FieldName), c8 = col(ts8_FieldName), c9 = col(ts9_FieldName);
        const auto text = [&](int c) { return c < 0 ? QString() : m_query.value(c).toString(); };
        while (m_query.next()) {
            QVariantList row;
            row.reserve(rec.count() + 1);
            for (int i = 0; i < rec.count(); ++i) row << m_query.value(i);
            row << StockText(text(c6), text(c7), text(c8), text(c9));
            rows << row;
        }
        // The rows are copied by now; m_query lives as long as the dialog and need not hold its
        // result open.
        m_query.Close();
    }
    fdqry_dict_diagnose->SetRows(fields, rows);
    if (fdqry_dict_diagnose->rowCount() > 0) cxgrdbtblvwTasks->setCurrentIndex(fdqry_dict_diagnose->index(0, 0));
}

// An existing current row stays where it is. openList has put it on the first match, so Enter in
// the list can take that one at once.
void Tfrm_dict_retrieval_drug::focusList()
{
    cxgrdbtblvwTasks->setFocus();
    if (!cxgrdbtblvwTasks->currentIndex().isValid() && fdqry_dict_diagnose->rowCount() > 0)
        cxgrdbtblvwTasks->setCurrentIndex(fdqry_dict_diagnose->index(0, 0));
}

// Reads by field name, so hidden columns make no difference, but the statement must deliver all
// three fields. Without a current row the earlier choice stays.
void Tfrm_dict_retrieval_drug::takeRow()
{
    const int row = cxgrdbtblvwTasks->currentIndex().row();
    if (row < 0) return;
    js_code = fdqry_dict_diagnose->Value(row, QStringLiteral("drug_code")).toString().trimmed();
    js_name = fdqry_dict_diagnose->Value(row, QStringLiteral("drug_name")).toString().trimmed();
    js_id = fdqry_dict_diagnose->Value(row, QStringLiteral("drug_id")).toString().trimmed();
}

// Also empties a js_name preset by the caller, so after Esc the caller's check finds no drug. The
// title bar's button does not come through here.
void Tfrm_dict_retrieval_drug::clearChoice()
{
    js_code.clear();
    js_name.clear();
    js_id.clear();
}

bool Tfrm_dict_retrieval_drug::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edt_js) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Up:
            case Qt::Key_Down:
                focusList();
                return true;
            case Qt::Key_Escape:
                clearChoice();
                CloseForm();
                return true;
            default:
                break;
            }
        } else if (watched == cxgrdbtblvwTasks) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // On an empty list Enter does nothing, yet it is consumed so that the base class
                // does not act on it.
                if (fdqry_dict_diagnose->rowCount() > 0) {
                    takeRow();
                    CloseForm();
                }
                return true;
            case Qt::Key_Escape:
                clearChoice();
                CloseForm();
                return true;
            default:
                break;
            }
        }
    } else if (event->type() == QEvent::Wheel && watched == cxgrdbtblvwTasks->viewport()) {
        if (fdqry_dict_diagnose->rowCount() > 0) takeRow();
    }
    return TBorderlessDialog::eventFilter(watched, event);
}
