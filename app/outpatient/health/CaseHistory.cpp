/*
 * Shows a patient's record documents as a tree beside a browser. Open fills in the record's keys
 * and runs the form modally; FormShow then asks the platform which items exist, and BuildTree
 * looks those names up in tb_case_history_function and makes one node for each row found.
 * Selecting a node leads through tv1Change to ItemAddress and FillTemplate, which produce the
 * address the browser loads. The nodes carry raw pointers to objects owned by m_objects, so nodes
 * must be cleared before that list.
 */
#include "CaseHistory.h"

#include "commfun.h"
#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <QUrl>

namespace {

const QString kRoot = QStringLiteral("电子病历");

} // namespace

TfrmCaseHistory::TfrmCaseHistory(QWidget* parent) : TBrowserForm(QStringLiteral("电子病历预览"), parent)
{
    setObjectName(QStringLiteral("frmCaseHistory"));
    // The tree on the left of the browser.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tv1 = new QTreeWidget(this);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setFixedWidth(200);
    tv1->setStyleSheet(QStringLiteral("QTreeView::item { height: 30px; }"
                                      "QTreeView::item:selected { background: #0000FF; color: white; }"));
    row->addWidget(tv1);
    // The browser area moves beside the tree.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // The browser area is taken out of the outer layout before it joins the row, since a widget
    // should sit in one layout at a time. Its stretch of 1 gives it the width left by the fixed
    // tree.
    outer->removeWidget(cfwndwprnt1);
    row->addWidget(cfwndwprnt1, 1);
    outer->addLayout(row, 1);
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tv1Change(node); });
    SetClientSize(1055, 928, true);
}

TfrmCaseHistory::~TfrmCaseHistory()
{
    // The nodes go first because they hold the addresses of the objects released next.
    tv1->clear();
    m_objects.clear();
}

const QStringList& TfrmCaseHistory::ItemNames()
{
    static const QStringList names{
        QStringLiteral("outpatientRecord"),      QStringLiteral("outpatientPrescription"),
        QStringLiteral("examinationLisInfo"),    QStringLiteral("examinationRisInfo"),
        QStringLiteral("outpatientSurgery"),     QStringLiteral("diseaseCourseRecord"),
        QStringLiteral("westDiseaseRecordHome"), QStringLiteral("eastDiseaseRecordHome"),
        QStringLiteral("inHospitalRecord"),      QStringLiteral("longDoctorAdvice"),
        QStringLiteral("tempDoctorAdvice"),      QStringLiteral("outpatientPathologyCheck"),
        QStringLiteral("hospitalSurgery"),       QStringLiteral("hospitalPathologyCheck"),
        QStringLiteral("deathRecord"),           QStringLiteral("outHospitalRecord"),
        QStringLiteral("costRecord")};
    return names;
}

// With the template "%s/a?id=%s" and the values B and "x y", the first token is found at 0 and the
// second at 8, giving "B/a?id=x%20y". Values left over are ignored.
QString TfrmCaseHistory::FillTemplate(const QString& functionUrl, const QStringList& values)
{
    // The template is never used as a format: each "%s" is replaced in turn,
    // other text (a "%" of its own included) stays as it is.
    QString out;
    int from = 0;
    int used = 0;
    for (;;) {
        const int at = int(functionUrl.indexOf(QLatin1String("%s"), from));
        if (at < 0)
            break;
        if (used >= values.size())
            return QString(); // more tokens than values: nothing to load
        out += functionUrl.mid(from, at - from);
        const QString& v = values.at(used);
        // The first value is inserted raw because encoding would turn the ":" and "/" of a base
        // address into escapes.
        out += used == 0 ? v : QString::fromLatin1(QUrl::toPercentEncoding(v));
        ++used;
        from = at + 2;
    }
    return out + functionUrl.mid(from);
}

QString TfrmCaseHistory::ItemAddress(const TFunctionObject& item) const
{
    // A template such as "%s/x?id=%s&t=%s" counts 3 and takes base, record id and institution
    // type. One with five "%s" falls to the last case with two values, so FillTemplate returns an
    // empty address and nothing is loaded.
    const int count = int(item.function_url.count(QLatin1Char('%')));
    QStringList values;
    if (count == 4)
        values = {caseHistoryUrl, record_no, institution_code, institution_type};
    else if (count == 3)
        values = {caseHistoryUrl, case_history_id, institution_type};
    else
        values = {caseHistoryUrl, case_history_id};
    return FillTemplate(item.function_url, values);
}

void TfrmCaseHistory::ReadAvailableItems()
{
    // Cleared up front so that each early return below leaves an empty list instead of the items
    // of an earlier read.
    m_items.clear();
    const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/mainInfo/getEmrItemExist?") +
                                      EncodeQuery({{QStringLiteral("mainInfoId"), case_history_id},
                                                   {QStringLiteral("emrType"), visits_type.trimmed()}}),
                                  RunConfig.Token.get());
    if (reply.isEmpty())
        return;
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    const QString data = GetJsonValue(o, QStringLiteral("data"));
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0") || data.isEmpty() ||
        data == QLatin1String("null"))
        return;
    const QJsonObject items = o.value(QLatin1String("data")).toObject();
    QStringList quoted;
    // Walking the fixed list instead of the reply keeps unknown names out and the order stable.
    for (const QString& name : ItemNames()) {
        const QJsonValue v = items.value(name);
        // Only a JSON true counts; a 1 or the text "true" does not. Two hits are joined as
        // 'deathRecord','costRecord'.
        if (v.isBool() && v.toBool())
            quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    }
    m_items = quoted.join(QLatin1Char(','));
}

void TfrmCaseHistory::BuildTree()
{
    // Signals stay blocked while the tree is rebuilt, so tv1Change does not run for nodes that are
    // being removed or are only half set up.
    const QSignalBlocker block(tv1);
    tv1->clear();
    m_selected = nullptr;
    // Released only after the nodes and m_selected have let go of these objects.
    m_objects.clear();
    auto* root = new QTreeWidgetItem(tv1, QStringList{kRoot});
    if (!m_items.isEmpty()) {
        // The names are the fixed item names of the platform, each bound.
        QStringList names;
        // Strips the quotes ReadAvailableItems added: 'costRecord' has 12 characters, and mid(1,
        // 10) leaves the bare name to be bound.
        for (const QString& q : m_items.split(QLatin1Char(','))) names << q.mid(1, q.size() - 2);
        QStringList marks;
        TSqlParams params;
        for (const QString& n : names) {
            marks << QStringLiteral("?");
            params << n;
        }
        TQuery q;
        if (DataVisit()->ShowQuery(&q,
                                   QStringLiteral("SELECT function_id, function_caption, function_url, function_sort, "
                                                  "function_engname FROM tb_case_history_function WHERE "
                                                  "function_engname IN (%1) ORDER BY function_sort")
                                       .arg(marks.join(QLatin1Char(','))),
                                   params)) {
            while (q.next()) {
                auto obj = std::make_unique<TFunctionObject>();
                obj->function_id = q.value(0).toInt();
                obj->function_caption = q.value(1).toString();
                obj->function_url = q.value(2).toString();
                obj->function_sort = q.value(3).toInt();
                obj->function_engname = q.value(4).toString();
                auto* node = new QTreeWidgetItem(root, QStringList{obj->function_caption});
                // The node keeps only the address. It stays valid when m_objects grows, because
                // the vector moves the unique_ptrs and not the objects they own.
                node->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(obj.get())));
                m_objects.push_back(std::move(obj));
            }
        }
    }
    root->setExpanded(true);
}

void TfrmCaseHistory::FormShow()
{
    // Needed before the first selection below, since ItemAddress puts it at the front of the
    // address.
    caseHistoryUrl = GetParamValue(QStringLiteral("caseHistoryUrl"));
    // The form may be destroyed before the platform request returns, so the guard is checked
    // before members are touched again.
    const QPointer<TfrmCaseHistory> self(this);
    ReadAvailableItems();
    if (!self)
        return;
    BuildTree();
    if (!m_items.isEmpty() && tv1->topLevelItem(0) && tv1->topLevelItem(0)->childCount() > 0) {
        tv1->setFocus();
        // BuildTree's signal block has ended by now, so this selection fires tv1Change and loads
        // the first item's page.
        tv1->setCurrentItem(tv1->topLevelItem(0)->child(0)); // the node at index 1
    }
}

void TfrmCaseHistory::tv1Change(QTreeWidgetItem* node)
{
    if (!node)
        return;
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), QStringLiteral("提示"), mbOk, miError);
        return;
    }
    m_selected = node;
    // A root with items stops here. A root without items has no stored address, reads as null and
    // stops at the check after the cast.
    if (node->childCount() > 0)
        return;
    const auto* item = reinterpret_cast<const TFunctionObject*>(node->data(0, Qt::UserRole).value<quintptr>());
    if (!item)
        return;
    const QString address = ItemAddress(*item);
    Logger()->Info(QStringLiteral("功能=%1, URL=%2").arg(node->text(0), address));
    if (address.isEmpty())
        return;
    // Address() returns gURL, so it has to hold the new address before the load is started.
    gURL = address;
    btn2Click();
}

void TfrmCaseHistory::Open(QWidget* opener, const QString& caseHistoryId, const QString& recordNo,
                           const QString& institutionCode, const QString& institutionType, const QString& visitsType)
{
    auto* form = new TfrmCaseHistory(opener);
    RegisterBrowserForm(form);
    // The keys are set before the form runs because FormShow already uses them for its request.
    form->case_history_id = caseHistoryId;
    form->record_no = recordNo;
    form->institution_code = institutionCode;
    form->institution_type = institutionType;
    form->visits_type = visitsType;
    // HideOnClose keeps the form alive after closing, so it is deleted here. The guard covers the
    // case where it was destroyed together with its opener during the modal run.
    QPointer<TfrmCaseHistory> guard(form);
    ExecModal(form);
    if (guard)
        guard->deleteLater();
}
