#pragma once
// The data of the doctor's list of today's visits (医生门诊): the visits of
// the last 24 hours, the day-old move, and the record documents uploaded to
// the platform for finished visits. The page (TfrmNowClinicRecord) holds no
// SQL; every statement is here.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class TQuery;

namespace nowclinic {

// The outpatient number of the newest visit of the current tables whose
// registration is at least a day old (the server's clock), of the signed-in
// institution; empty when there is none.
QString NewestDayOldVisit();

// The list's head rule: the legal account of the institution row of the
// trimmed InstitutionCode (the signed-in login when none or empty), compared
// with the signed-in login ignoring case.
bool IsListHead();

// The list's statement and its bound values for the signed-in user.
struct TStatement {
    QString sql;
    QVariantList params;
};
TStatement ListStatement(bool head);

// A visit to upload: its registration and patient row.
struct TUploadVisit {
    QString register_id;
    QString outpatient_no;   // of the patient row
    QString id_number;       // trimmed
};
// The finished visits not uploaded yet (history tables, offline visits a day
// old or more, an ID number of 15 or 18 characters), newest first. The head
// (legal_account of RunConfig equal to the login, exactly) sends every
// visit of the institution, another user only those they registered. False
// when the query failed.
bool PendingUploads(QVector<TUploadVisit>* out);

// The record document of a visit, members in the platform's order; empty
// when a query failed.
QByteArray RecordDocument(const TUploadVisit& v);

// The reply's code means the platform took the document: code 0 or 500 (a
// number or its text). Throws std::runtime_error for a reply that is not a
// JSON object or has no code member.
bool ReplyAccepted(const QString& reply);

// Marks the registration uploaded (journaled, its own transaction); false
// when the write failed.
bool MarkUploaded(const QString& registerId);

// The grid's shortened address: more than 12 characters give the first 12
// and "...".
QString ShortAddress(const QString& address);

} // namespace nowclinic
