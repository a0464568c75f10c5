#pragma once
// The data of the prescription print (TfrmRecipePrn): the headers with their
// signature pictures, the file name of a fetched picture written into every
// header of the visit, and the two report data sets. Every value is bound;
// the table prefix is "temp" or "tb" (histag), nothing else.
#include "reportData.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TQuery;

// What to print: a visit, its prescriptions, and optionally one visit kind.
struct TRecipePrnRequest {
    QString prefix;        // "temp" or "tb"
    QString outpatientNo;
    QStringList recipeNos; // each bound
    QString localFlag;     // empty: every kind
};

// The four signature pictures of a header, in the order they are fetched:
// institution, dispensing doctor, checking doctor, prescribing doctor. The
// file column is the address column followed by "_file".
extern const char* const kRecipeSignColumns[4];

struct TRecipeSignRow {
    QString recipeNo;
    QString address[4]; // as stored, same order as kRecipeSignColumns
    QString file[4];
};

class TRecipePrnData {
public:
    // The headers of the request ordered by recipe_no; false when the query failed.
    static bool SignRows(const TRecipePrnRequest& r, QVector<TRecipeSignRow>* rows);
    // Writes the file name into column index `column` of kRecipeSignColumns
    // + "_file" of every header of the visit of the signed-in institution,
    // journaled. False when the write failed.
    static bool WriteSignFile(const TRecipePrnRequest& r, int column, const QString& fileName);
    // "frxDBDataset1": the lines joined with header and patient;
    // "frxDBDataset2": the headers joined with patient and case history.
    // Both distinct and ordered by recipe_no. False when the query failed.
    static bool Lines(const TRecipePrnRequest& r, report::TReportDataSet* out);
    static bool Heads(const TRecipePrnRequest& r, report::TReportDataSet* out);
};
