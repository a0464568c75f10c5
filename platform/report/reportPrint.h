#pragma once
// Printing prepared pages on the configured printer, without a dialog.
//
// The printer rule: a print never goes silently to another printer. A
// printer name holding "XPS" (letter case as written) or naming no installed
// printer gives a PDF file in the output folder (the user's documents
// folder) named by the time yyyyMMddhhmmsszzz; for a name that no installed
// printer has the caller also tells the user where it went. An empty name
// is the default printer, or the PDF file with the message when the machine
// has no printer.
#include "reportEngine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace report {

struct TPrintTarget {
    bool toPdf = false;
    QString printer;    // the printer to print on (not toPdf)
    QString pdfFile;    // the file to write (toPdf)
    bool tellUser = false;
};

// The installed printers (for tests they can be given; nullopt: the system's).
void SetInstalledPrinters(std::optional<QStringList> printers);
QStringList InstalledPrinters();
// The default printer: the system's, or with a given list its first.
QString DefaultPrinter();

// Where PDF files go (for tests; nullopt: the user's documents folder).
void SetOutputFolder(std::optional<QString> folder);
QString OutputFolder();

// The path of a new PDF file in the output folder named by the time,
// "yyyyMMddhhmmsszzz.pdf" (17 digits; a later millisecond when that name is
// taken).
QString AutoNameXpsOutput(const QDateTime& now = QDateTime::currentDateTime());

// Where a print on `printerName` goes.
TPrintTarget ChoosePrintTarget(const QString& printerName, const QDateTime& now = QDateTime::currentDateTime());

struct TPrintResult {
    bool ok = false;
    TPrintTarget target;
    QString error;
};

// Prints the pages on `printerName` with `copies` copies (at least one), or
// writes the PDF file the rule gives.
TPrintResult PrintReport(const TPreparedReport& report, const QString& printerName, int copies);

} // namespace report
