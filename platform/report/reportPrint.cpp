/*
 * Sends prepared pages to a printer or into a PDF file without asking the user. PrintReport
 * settles the target through ChoosePrintTarget, then either hands the pages to ExportPdf or draws
 * them on a QPrinter. The printer list and the output folder can be replaced by given values,
 * which the query functions look at before they ask the system.
 */
#include "reportPrint.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace report {

namespace {

// Guards both values below. It is not recursive, so a function holding it must not call another
// that locks it; the getters release it before they query the system.
QMutex g_lock;
std::optional<QStringList> g_printers;
std::optional<QString> g_folder;

} // namespace

void SetInstalledPrinters(std::optional<QStringList> printers)
{
    QMutexLocker l(&g_lock);
    g_printers = std::move(printers);
}

QStringList InstalledPrinters()
{
    {
        QMutexLocker l(&g_lock);
        if (g_printers) return *g_printers;
    }
    return QPrinterInfo::availablePrinterNames();
}

QString DefaultPrinter()
{
    {
        QMutexLocker l(&g_lock);
        // A given but empty list means a machine without printers, unlike nullopt, which asks the
        // system.
        if (g_printers) return g_printers->isEmpty() ? QString() : g_printers->first();
    }
    const QStringList all = QPrinterInfo::availablePrinterNames();
    if (all.isEmpty()) return QString();
    const QString def = QPrinterInfo::defaultPrinterName();
    // Printers may be installed with none marked as default; the first one is used then.
    return def.isEmpty() ? all.first() : def;
}

void SetOutputFolder(std::optional<QString> folder)
{
    QMutexLocker l(&g_lock);
    g_folder = std::move(folder);
}

QString OutputFolder()
{
    {
        QMutexLocker l(&g_lock);
        if (g_folder) return *g_folder;
    }
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs;
}

QString AutoNameXpsOutput(const QDateTime& now)
{
    const QDir folder(OutputFolder());
    QDateTime t = now;
    QString path;
    // Each taken name moves the time on by a millisecond: if the name ending in 123 exists, the
    // one ending in 124 is tried.
    for (int i = 0; i < 1000; ++i, t = t.addMSecs(1)) {
        path = folder.filePath(t.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".pdf"));
        if (!QFileInfo::exists(path)) break;
    }
    return path;
}

TPrintTarget ChoosePrintTarget(const QString& printerName, const QDateTime& now)
{
    TPrintTarget t;
    const QString name = printerName.trimmed();
    // Tested before the installed list, so even an installed printer with such a name gives a PDF,
    // and tellUser stays false.
    if (name.contains(QLatin1String("XPS"))) {
        t.toPdf = true;
        t.pdfFile = AutoNameXpsOutput(now);
        return t;
    }
    if (name.isEmpty()) {
        const QString def = DefaultPrinter();
        if (!def.isEmpty()) {
            t.printer = def;
            return t;
        }
    } else if (InstalledPrinters().contains(name)) {
        t.printer = name;
        return t;
    }
    t.toPdf = true;
    t.tellUser = true;
    t.pdfFile = AutoNameXpsOutput(now);
    return t;
}

TPrintResult PrintReport(const TPreparedReport& report, const QString& printerName, int copies)
{
    TPrintResult r;
    // Chosen before the page check, so the result names the target on failure too.
    r.target = ChoosePrintTarget(printerName);
    if (report.isEmpty()) {
        r.error = QStringLiteral("the report has no pages");
        return r;
    }
    if (r.target.toPdf) {
        r.ok = ExportPdf(report, r.target.pdfFile, &r.error);
        return r;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(r.target.printer);
    if (!printer.isValid()) {
        r.error = QStringLiteral("printer %1 is not usable").arg(r.target.printer);
        return r;
    }
    printer.setCopyCount(std::max(1, copies));
    // Item positions count from the paper's corner, so the printer must add no margins of its own.
    // The page setup has to be done before the painter begins.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(report.pageSize, QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&printer)) {
        r.error = QStringLiteral("printer %1 refused the job").arg(r.target.printer);
        return r;
    }
    for (int i = 0; i < report.pages.size(); ++i) {
        // Beginning the painter already opens the first page; three pages need two calls.
        if (i > 0) printer.newPage();
        RenderPage(p, report.pages.at(i), printer.resolution());
    }
    r.ok = p.end();
    if (!r.ok) r.error = QStringLiteral("printer %1 failed").arg(r.target.printer);
    return r;
}

} // namespace report
