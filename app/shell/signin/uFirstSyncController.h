#pragma once
// The first synchronisation after a cloud sign-in: the synchronisation
// control row (created on the first sign-in of an installation, which then
// waits for the sync service), the sync service on the machine hosting the
// database, and the progress the service reports.
#include <QString>
#include <QStringList>

// The sync service of an installation.
extern const char* const SyncServiceName;
extern const char* const SyncServiceDisplayName;

// True when the configured database server is this machine: "localhost" or
// a loopback address, or exactly one of the machine's addresses.
bool IsDatabaseHost(const QString& dbServer, const QStringList& localAddresses);
// The leading digits of a text as a number ("37abc" gives 37); 0 without.
int LeadingInt(const QString& text);

class TFirstSyncController {
public:
    // True when the sign-in may go on; errorText tells a refusal; syncFlag is
    // the row's flag (0 blank, 2 the first synchronisation is to be waited for).
    bool UpdateSyncConfig(const QString& institutionId, QString& errorText, int& syncFlag);
    // Installs and starts the sync service when this machine hosts the database.
    bool LoadingSyncServices();
    // The progress (0..100 or more) the service reports for the institution.
    int ReadProgress(const QString& institutionId);
};
