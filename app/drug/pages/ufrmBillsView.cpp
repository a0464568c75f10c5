/*
 * Shows one stored bill or stock-take as a report page and prints it. When the window is shown,
 * the bill named by NowBillsId is read into a head query and a lines query, and two separate
 * reports are prepared from them with the same template: one feeds the preview, the other waits
 * for the print button. The caller must therefore set NowBillsId before showing the window.
 * Printing works on the report already prepared and does not read the database again.
 */
#include "ufrmBillsView.h"

#include "CommUiStyle.h"
#include "PssCommFun.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "reportPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Titles and templates are indexed by TfrmBillsList::Kind, so their order must follow that enum.
const char* const kTitles[] = {"入库单详情", "出库单详情", "盘点单详情"};
const char* const kTemplates[] = {"reports/InBillsView.xml", "reports/OutBillsView.xml", "reports/CheckBillsView.xml"};

// Returns the folder with a closing separator, so that a relative path can be appended: D:/app
// becomes D:/app/. Either kind of slash counts as a separator, and an empty configured path falls
// back to the folder of the executable.
QString programFolder()
{
    QString p = RunConfig.appPath;
    if (p.isEmpty()) p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\'))) p += QLatin1Char('/');
    return p;
}

} // namespace

// Builds the window and connects the queries but loads no bill, because NowBillsId is not known
// yet.
TfrmBillsView::TfrmBillsView(TfrmBillsList::Kind kind, QWidget* parent)
    : TBorderlessDialog(parent)
    , m_kind(kind)
{
    static const char* const names[] = {"frmInBillsView", "frmOutBillsView", "frmCheckBillsView"};
    setObjectName(QString::fromLatin1(names[kind]));
    SetHouseRole(this, "whiteForm");
    resize(900, 860);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QString::fromUtf8(kTitles[kind]));
    btn_close = title->CloseButton();
    frxPreview1 = new report::TReportPreview(this);
    frxPreview1->setObjectName(QStringLiteral("frxPreview1"));
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnl_bottom"));
    bottom->setFixedHeight(46);
    btn_print = new QPushButton(QStringLiteral("打印"), bottom);
    btn_print->setObjectName(QStringLiteral("btn_print"));
    btn_exit = new QPushButton(QStringLiteral("关闭"), bottom);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(10, 8, 10, 8);
    bl->addStretch(1);
    for (QPushButton* b : {btn_print, btn_exit}) {
        SetHouseRole(b, "button");
        b->setFixedSize(90, 30);
        b->setFont(HouseFont());
        bl->addWidget(b);
        bl->addSpacing(10);
    }
    bl->addStretch(1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addWidget(frxPreview1, 1);
    lay->addWidget(bottom);
    StyleFormAll(this);

    connect(btn_close, &QToolButton::clicked, this, &TfrmBillsView::CloseForm);
    connect(btn_exit, &QPushButton::clicked, this, &TfrmBillsView::CloseForm);
    OnGuardedClick(btn_print, this, [this] { btn_printClick(); });

    IDataVisit* dv = DataVisit();
    if (dv) dv->SetLongConnection();
    const QSqlDatabase conn = dv ? dv->GetLongConnection() : QSqlDatabase();
    // Without an open connection the window still opens; the problem is logged and the queries are
    // left without a connection.
    if (!conn.isValid() || !conn.isOpen()) {
        Logger()->ErrorFmt(QStringLiteral("TfrmBillsView  创建数据库连接时发行错误，错误消息=%s"),
                           {conn.isValid() ? conn.lastError().text() : QStringLiteral("no database access")});
    } else {
        fdqry_head.SetConnection(conn);
        fdqry_lines.SetConnection(conn);
    }
    // Both reports need the function, since each evaluates the template by itself. The name is the
    // one a template uses to turn a type code into its text.
    for (report::TReport* r : {&frxReport1, &frxReport2})
        r->RegisterFunction(QStringLiteral("BillsTypeDisplayText"), &TfrmBillsView::BillsTypeDisplayText);
}

QString TfrmBillsView::BillsTypeDisplayText(const QString& AText) { return GetBillsTypeName(AText); }

QString TfrmBillsView::TemplateFile() const { return programFolder() + QString::fromLatin1(kTemplates[m_kind]); }

// Reads the bill and prepares both reports each time the window is shown. With an empty id it
// stops early and leaves the preview blank.
void TfrmBillsView::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    if (NowBillsId.isEmpty()) return;
    TInventoryMgrController c;
    if (m_kind == TfrmBillsList::CheckBills)
        c.QueryCheckBillsView(NowBillsId, &fdqry_head, &fdqry_lines);
    else
        c.QueryBillsView(NowBillsId, &fdqry_head, &fdqry_lines);
    // Both reports draw on the same open queries, so these are closed after the second prepare and
    // not before.
    prepare(frxReport1);
    frxPreview1->SetReport(frxReport1.Prepared());
    prepare(frxReport2);
    fdqry_head.Close();
    fdqry_lines.Close();
}

// Rebuilds a report from scratch. The datasets and the variable have to be in place before
// PrepareReport, which produces the pages from them.
void TfrmBillsView::prepare(report::TReport& r)
{
    r.Clear();
    r.LoadFromFile(TemplateFile());
    // A query that did not open is left out, and the report is prepared without that dataset. The
    // dataset names are the link to the template and must match the ones it uses.
    if (fdqry_head.Active()) {
        r.SetDataSet(report::TReportDataSet::fromQuery(QStringLiteral("frxDBDataset1"), fdqry_head.Query()));
    }
    if (fdqry_lines.Active()) {
        r.SetDataSet(report::TReportDataSet::fromQuery(QStringLiteral("frxDBDataset2"), fdqry_lines.Query()));
    }
    r.SetVariable(QStringLiteral("InstitutionName"), RunConfig.InstitutionName);
    r.PrepareReport();
}

void TfrmBillsView::btn_printClick()
{
    // The printer rule: an "XPS" printer or one the machine does not have
    // gives the PDF file (report::PrintReport).
    LastPrint = report::PrintReport(frxReport2.Prepared(), RunConfig.PrintName, RunConfig.PrintNum);
    // A failure is logged in any case, but the user is told only if there were pages to print;
    // with no bill loaded the button stays silent.
    if (!LastPrint.ok) {
        Logger()->Error(QStringLiteral("TfrmBillsView.btn_printClick %1").arg(LastPrint.error));
        if (!frxReport2.Prepared().isEmpty())
            ShowMsgBox(QStringLiteral("打印失败！"), QStringLiteral("提示"), mbOk, miError);
        return;
    }
    // Output that went to a real printer needs no message. A PDF is logged, and the user hears of
    // it if the print result asks for that.
    if (!LastPrint.target.toPdf) return;
    Logger()->Info(QStringLiteral("TfrmBillsView.btn_printClick 单据已保存为PDF文件：%1").arg(LastPrint.target.pdfFile));
    if (!LastPrint.target.tellUser) return;
    const QString file = QDir::toNativeSeparators(LastPrint.target.pdfFile);
    const QString name = RunConfig.PrintName.trimmed();
    // An empty printer name and a name that was not found get different texts. Passing name and
    // file in one arg call replaces both places at once, so a printer name that itself contains %2
    // is shown as it is and does not swallow the file path.
    ShowMsgBox(name.isEmpty() ? QStringLiteral("没有可用的打印机，单据已保存为PDF文件：\n%1").arg(file)
                              : QStringLiteral("没有找到打印机“%1”，单据已保存为PDF文件：\n%2").arg(name, file),
               QStringLiteral("提示"), mbOk, miInfo);
}
