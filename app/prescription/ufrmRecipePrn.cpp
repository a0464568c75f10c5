/*
 * Shows prescriptions in a modal preview window and prints them. Execute sets the visit, the
 * prescription numbers and the mode flags before the window opens, because the first show event
 * queues Prepare, which reads them. Prepare fetches missing signature pictures first, then builds
 * two reports from one request, since the reports take their pictures from the local data folder.
 * The first report feeds the preview; the second is the one Print sends to the printer.
 */
#include "ufrmRecipePrn.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "reportPreview.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "ufrmRecipePrnData.h"
#include "utb_prescriptionDao.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The result ends in a separator, so a relative path can be appended directly. A trailing
// backslash counts as one too, and an empty configured path falls back to the executable's folder.
QString programFolder()
{
    QString p = RunConfig.appPath;
    if (p.isEmpty())
        p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

TfrmRecipePrn::TfrmRecipePrn(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmRecipePrn"));
    SetHouseRole(this, "whiteForm");
    resize(760, 900);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("打印处方"));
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
    for (QPushButton* b : {btn_print, btn_exit}) {
        SetHouseRole(b, "button");
        b->setFixedSize(90, 30);
        b->setFont(HouseFont());
    }
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(10, 8, 10, 8);
    bl->addStretch(1);
    bl->addWidget(btn_print);
    bl->addSpacing(20);
    bl->addWidget(btn_exit);
    bl->addStretch(1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addWidget(frxPreview1, 1);
    lay->addWidget(bottom);

    connect(btn_close, &QToolButton::clicked, this, &TfrmRecipePrn::CloseForm);
    connect(btn_exit, &QPushButton::clicked, this, &TfrmRecipePrn::CloseForm);
    OnGuardedClick(btn_print, this, [this] { Print(); });

    // The queries use the display connection.
    IDataVisit* dv = DataVisit();
    // A failed connection is only logged; construction goes on and the window still opens.
    if (!dv || !dv->CheckConnectionStatus()) {
        const QString error = dv ? dv->GetLongConnection().lastError().text() : QStringLiteral("no database access");
        Logger()->ErrorFmt(QStringLiteral("TfrmRecipePrn  创建数据库连接时发行错误，错误消息=%s"), {error});
    }
    // Both reports need the functions, because each is a separate object that evaluates the
    // template by itself.
    for (report::TReport* r : {&frxReport1, &frxReport2}) {
        r->RegisterFunction(QStringLiteral("DelEscape"), &TfrmRecipePrn::DelEscape);
        r->RegisterFunction(QStringLiteral("FMTSpecialNotes"), &TfrmRecipePrn::FMTSpecialNotes);
    }
}

void TfrmRecipePrn::Execute(QWidget* parent, const QString& outpatientNo, const QString& RecipeNo, int histag,
                            bool IsChinese, const QString& local_flag)
{
    auto* f = new TfrmRecipePrn(parent);
    f->outpatientNo = outpatientNo;
    f->RecipeNo = RecipeNo;
    f->histag = histag;
    f->IsChinese = IsChinese;
    f->local_flag = local_flag;
    // The form can be destroyed while the modal loop runs, so it is deleted through a guarded
    // pointer.
    QPointer<TfrmRecipePrn> guard(f);
    ExecModal(f);
    if (guard)
        guard->deleteLater();
}

// Turns an escaped slash into a plain one: "5mg\/ml" becomes "5mg/ml". Other backslashes stay.
QString TfrmRecipePrn::DelEscape(const QString& str)
{
    QString s = str;
    return s.replace(QStringLiteral("\\/"), QStringLiteral("/"));
}

// Replaces each number label of one to three digits and a colon by a comma, then drops leading
// semicolons and after them leading commas. "1:abc;2:def" first becomes ",abc;,def" and ends as
// "abc;,def".
QString TfrmRecipePrn::FMTSpecialNotes(const QString& str)
{
    static const QRegularExpression kCounts(QStringLiteral("\\d{1,3}:"));
    QString s = str;
    s.replace(kCounts, QStringLiteral(","));
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(';')) ++i;
    while (i < s.size() && s.at(i) == QLatin1Char(',')) ++i;
    return s.mid(i);
}

QString TfrmRecipePrn::TemplateFile() const
{
    return programFolder() + (IsChinese ? QStringLiteral("reports/CNRecipeInfo.xml")
                                        : QStringLiteral("reports/RecipeInfo.xml"));
}

void TfrmRecipePrn::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // A window can be shown more than once, but the reports are prepared once. Queuing lets the
    // show event finish before the queries and downloads start.
    if (!m_prepared) {
        m_prepared = true;
        QPointer<TfrmRecipePrn> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->Prepare(); }, Qt::QueuedConnection);
    }
}

// Handles up to four signature addresses per row. Failures here don't stop the report: a failed
// row query returns, and a failed picture is skipped.
void TfrmRecipePrn::fetchSignatures(const TRecipePrnRequest& r)
{
    QVector<TRecipeSignRow> rows;
    if (!TRecipePrnData::SignRows(r, &rows))
        return;
    QPointer<TfrmRecipePrn> self(this);
    for (const TRecipeSignRow& row : rows) {
        for (int i = 0; i < 4; ++i) {
            QString address = row.address[i];
            // Doubled backslashes must be collapsed before the slashes are unescaped: "a\\/b"
            // becomes "a\/b" and then "a/b". In the reverse order a backslash would remain.
            address.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            address.replace(QStringLiteral("\\/"), QStringLiteral("/"));
            address = address.trimmed();
            if (address.isEmpty())
                continue;
            // Only a plain file name inside data/ counts; anything else is fetched anew.
            if (!report::PictureFile(DataFolder(), row.file[i]).isEmpty())
                continue;
            // A fresh GUID keeps the new picture from overwriting an existing file.
            const QString name = NewGUIDStr() + QStringLiteral(".jpg");
            const bool fetched = DownloadPicture(address, name);
            // The pointer is tested first, because isVisible() is a member call and the form may
            // be gone.
            if (!self || !isVisible())
                return; // closed while waiting: the rest is not wanted any more
            if (!fetched)
                continue;
            // The name is stored only after a successful download, so a failed one leaves the old
            // entry and is tried again at the next opening.
            if (!TRecipePrnData::WriteSignFile(r, i, name))
                Logger()->Error(QStringLiteral("TfrmRecipePrn.fetchSignatures 签名图片文件名未能保存：%1")
                                    .arg(QLatin1String(kRecipeSignColumns[i])));
        }
    }
}

// The report is cleared first, so every early return leaves it empty rather than holding old
// pages. A null request only clears.
void TfrmRecipePrn::setupReport(report::TReport& rep, const TRecipePrnRequest* r)
{
    rep.Clear();
    if (!r)
        return;
    if (!rep.LoadFromFile(TemplateFile())) {
        Logger()->Error(QStringLiteral("TfrmRecipePrn.Prepare 报表模板无法读取：%1").arg(TemplateFile()));
        return;
    }
    report::TReportDataSet lines, heads;
    // Both queries must succeed before either data set is handed over, so no half-filled report is
    // prepared.
    if (!TRecipePrnData::Lines(*r, &lines) || !TRecipePrnData::Heads(*r, &heads))
        return;
    rep.SetDataSet(lines);
    rep.SetDataSet(heads);
    rep.SetVariable(QStringLiteral("InstitutionName"), RunConfig.InstitutionName);
    rep.SetPictureFolder(DataFolder());
    rep.PrepareReport();
    // Errors found while preparing go to the debug log and don't discard the report.
    for (const QString& e : rep.Errors())
        Logger()->Debug(QStringLiteral("TfrmRecipePrn.Prepare %1").arg(e));
}

void TfrmRecipePrn::Prepare()
{
    frxReport1.Clear();
    frxReport2.Clear();
    frxPreview1->Clear();
    TRecipePrnRequest r;
    // Only the value 1 selects "tb"; any other gives "temp". The prefix travels in the request to
    // all the data calls.
    r.prefix = histag == 1 ? QStringLiteral("tb") : QStringLiteral("temp");
    r.outpatientNo = outpatientNo;
    r.localFlag = local_flag;
    // A list that cannot be parsed ends here, before any query, with the preview already cleared.
    const auto numbers = rxdao::ParseRecipeNoList(RecipeNo);
    if (!numbers) {
        Logger()->Error(QStringLiteral("TfrmRecipePrn.Prepare 处方号列表不正确：%1").arg(RecipeNo));
        return;
    }
    r.recipeNos = *numbers;
    QPointer<TfrmRecipePrn> self(this);
    fetchSignatures(r);
    // The form may have been closed or destroyed during the downloads, so this comes before any
    // further member is touched.
    if (!self || !isVisible())
        return;
    if (outpatientNo.isEmpty())
        return;
    setupReport(frxReport1, &r);
    frxPreview1->SetReport(frxReport1.Prepared());
    setupReport(frxReport2, &r);
}

// A blank printer name gets the text saying no printer is available; otherwise the trimmed name is
// quoted as not found.
QString TfrmRecipePrn::PdfNotice(const QString& printerName, const QString& pdfFile)
{
    const QString file = QDir::toNativeSeparators(pdfFile);
    if (printerName.trimmed().isEmpty())
        return QStringLiteral("没有可用的打印机，处方已保存为PDF文件：\n%1").arg(file);
    // Passing both values in one arg call keeps a "%2" inside the printer name from being replaced
    // by the file path.
    return QStringLiteral("没有找到打印机“%1”，处方已保存为PDF文件：\n%2").arg(printerName.trimmed(), file);
}

void TfrmRecipePrn::Print()
{
    LastPrint = report::PrintReport(frxReport2.Prepared(), RunConfig.PrintName, RunConfig.PrintNum);
    if (!LastPrint.ok) {
        Logger()->Error(QStringLiteral("TfrmRecipePrn.Print %1").arg(LastPrint.error));
        // Printing an empty report fails with a log entry only; the message box appears just when
        // there were pages to print.
        if (!frxReport2.Prepared().isEmpty())
            ShowMsgBox(QStringLiteral("打印失败！"), QStringLiteral("提示"), mbOk, miError);
        return;
    }
    if (LastPrint.target.toPdf) {
        Logger()->Info(QStringLiteral("TfrmRecipePrn.Print 处方已保存为PDF文件：%1").arg(LastPrint.target.pdfFile));
        // The PDF path is logged in either case, while the print result decides whether the user
        // is told.
        if (LastPrint.target.tellUser)
            ShowMsgBox(PdfNotice(RunConfig.PrintName, LastPrint.target.pdfFile), QStringLiteral("提示"), mbOk, miInfo);
    }
}
