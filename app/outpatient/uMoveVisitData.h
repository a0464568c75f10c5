#pragma once
// Moving a visit between the current tables (temp_clinic_...) and the
// history tables (tb_clinic_...): every row of the visit in the signed-in
// institution (RunConfig.InstitutionId), in one transaction. For each table
// pair, in this order: case history, diagnoses, registration, then per
// prescription its lines and header, then charge lines, then the patient
// row, one journaled text copies the rows into the target table and deletes
// them from the source. A row whose identifier already exists in the target
// replaces it. Every column of the current table is carried; upload_flag of
// tb_clinic_reg is not (a visit reaches the history with 0).
#include <QString>

// On a connection of their own (never the held ones of DataVisit), in a
// transaction of their own. True when the move committed; a failure is
// logged and leaves both table sets and the journal as they were.
bool MoveDataToHistory(const QString& OutpatientNo);
bool MoveDataToTemp(const QString& OutpatientNo);

// The same statements and journal rows inside the transaction the calling
// thread holds open on its work connection, as a savepoint: a failure undoes
// only the move, and the caller's commit or rollback decides the rest.
// Refused (false, logged) when the thread has no transaction open.
bool MoveDataToHistoryInTransaction(const QString& OutpatientNo);
bool MoveDataToTempInTransaction(const QString& OutpatientNo);

// The columns a move carries for a table pair ("clinic_reg", ...); empty for
// a name that is not one of the seven.
QStringList MovedColumns(const QString& pair);
