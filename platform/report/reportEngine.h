#pragma once
// The report layer: templates of our own (XML, see reports/README.md),
// filled from named data sets, report variables and report functions into
// prepared pages, which are shown (TReportPreview), exported to PDF or
// printed (reportPrint.h).
//
//   report::TReport r;
//   r.RegisterFunction("DelEscape", ...);
//   r.LoadFromFile(folder + "RecipeInfo.xml");
//   r.SetDataSet(report::TReportDataSet::fromQuery("frxDBDataset1", q1));
//   r.SetVariable("InstitutionName", name);
//   r.SetPictureFolder(dataFolder);
//   r.PrepareReport();            // r.Prepared() holds the pages
//
// A template or data set that is missing leaves the report without pages;
// nothing throws. What went wrong is in Errors().
#include "reportData.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

namespace report {

// ---- Templates -----------------------------------------------------------------
// Lengths are millimetres, font sizes points.

struct TTemplateItem {
    enum Kind { Text, Picture, Line };
    Kind kind = Text;
    QRectF rect;            // Text, Picture: inside the band
    QLineF line;            // Line: inside the band
    QString content;        // Text: text with [expressions]; Picture: expression of the file name
    QString fontFamily;     // empty: the report's
    double fontSize = 0;    // 0: the report's
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wrap = false;
    double lineWidth = 0.2;
};

struct TTemplateBand {
    double height = 0;
    QList<TTemplateItem> items;
};

// One master data set: a header band per row, the rows of a detail data set
// whose key equals the master row's key, a footer band per row.
struct TTemplateMaster {
    QString dataSet;
    bool newPage = false;   // each row after the first starts a page
    std::optional<TTemplateBand> header;
    QString detailDataSet;
    QString detailKey;      // column of the detail set
    QString masterKey;      // column of the master set
    std::optional<TTemplateBand> detail;
    std::optional<TTemplateBand> footer;
};

struct TReportTemplate {
    QString name;
    QSizeF pageSize{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    QString fontFamily;
    double fontSize = 10;
    std::optional<TTemplateBand> title;    // once, at the start
    QList<TTemplateMaster> masters;        // one after the other
    std::optional<TTemplateBand> summary;  // once, at the end

    // Nothing and the reason when the text is not a report template.
    static std::optional<TReportTemplate> parse(const QByteArray& xml, QString* error);
};

// ---- Prepared pages -------------------------------------------------------------

struct TPreparedItem {
    TTemplateItem::Kind kind = TTemplateItem::Text;
    QRectF rect;     // millimetres from the page's top left corner
    QLineF line;
    QString text;
    QFont font;
    Qt::Alignment align;
    bool wrap = false;
    double lineWidth = 0.2;
    QImage picture;
};

struct TPreparedPage {
    QList<TPreparedItem> items;
    // The texts of the page in the order they were placed.
    QStringList texts() const;
};

struct TPreparedReport {
    QSizeF pageSize{210, 297};
    QList<TPreparedPage> pages;
    bool isEmpty() const { return pages.isEmpty(); }
    // Every page's texts, page after page.
    QStringList texts() const;
};

// Draws a page on a painter whose device has the given resolution (dots per
// inch); the page's top left corner is at `origin` (device pixels).
void RenderPage(QPainter& painter, const TPreparedPage& page, double dpi, QPointF origin = {});

// Writes the pages to a PDF file; false (and the reason) when it cannot.
bool ExportPdf(const TPreparedReport& report, const QString& fileName, QString* error = nullptr);

// ---- The report ---------------------------------------------------------------

using TReportFunction = std::function<QString(const QString&)>;

class TReport {
public:
    TReport();

    // Forgets template, data sets, variables and pages (functions stay).
    void Clear();
    // Loads a template; false when the file is missing or not a template
    // (the report then has none).
    bool LoadFromFile(const QString& fileName);
    bool LoadFromText(const QByteArray& xml);
    bool HasTemplate() const { return m_template.has_value(); }

    // A data set under its own name (replacing one of the same name).
    void SetDataSet(const TReportDataSet& dataSet);
    void SetVariable(const QString& name, const QString& value);
    // A function of one text argument; names are matched without regard to
    // case. Date, Money and Num are there from the start: the date part of
    // a value, a number with two places, a number without trailing zeros.
    void RegisterFunction(const QString& name, TReportFunction function);
    bool HasFunction(const QString& name) const;
    // Pictures are read from this folder, by a plain file name only.
    void SetPictureFolder(const QString& folder) { m_pictureFolder = folder; }

    // Fills the template into pages; false (no pages) without a template.
    bool PrepareReport();
    const TPreparedReport& Prepared() const { return m_prepared; }
    QStringList Errors() const { return m_errors; }

    // The value of one expression (without brackets) for the current rows;
    // also for tests.
    QString Evaluate(const QString& expression);

private:
    struct TCursor;
    QString expand(const QString& text);
    QString evaluate(const QString& expr, int& pos);
    void placeBand(const TTemplateBand& band, TCursor& c);
    QImage picture(const QString& name);

    std::optional<TReportTemplate> m_template;
    QMap<QString, TReportDataSet> m_dataSets; // by lower-case name
    QHash<QString, QString> m_variables;      // by lower-case name
    QHash<QString, TReportFunction> m_functions;
    QHash<QString, int> m_row;                // current row per lower-case data set name
    QString m_pictureFolder;
    TPreparedReport m_prepared;
    QStringList m_errors;
};

// The pictures a report may read: a plain name of a file inside the folder.
// Empty when the name is empty, names a folder part ("/", "\", "..") or
// the file is missing.
QString PictureFile(const QString& folder, const QString& name);

} // namespace report
