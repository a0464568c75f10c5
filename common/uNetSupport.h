#pragma once
// Inner helpers of the request layer, shared by its units.
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QHttpMultiPart;

namespace netsupport {

struct TResult {
    bool ok = false;       // a reply with a success status arrived
    QByteArray body;
    QString error;         // the client's error text when not ok
    int errorCode = 0;     // QNetworkReply::NetworkError when not ok
    bool cancelled = false; // ended by CancelRequests of its thread
};

// Aborts the requests the calling thread is waiting for in Send; they end
// at once with cancelled set.
void CancelRequests();

// Sends one request and waits for it with a local event loop. timeoutMs 0:
// no read timeout. maxBytes > 0 caps the reply body (larger: an error).
TResult Send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body = {},
             QHttpMultiPart* multiPart = nullptr, qint64 maxBytes = 0, int overallMs = 0);

// The switch to offline mode: RunMode 2 and message 2026 to the main window.
void GoOffline();

// The house message box on the user-interface thread; the log elsewhere.
void MessageBox(const QString& text);

// Masking of secrets in a text about to be logged.
QString Mask(const QString& text, const QStringList& extraNames = {});
extern const char* const kMask;

// A local database connection of the calling thread's own, opened for one
// job and closed afterwards (same server as the program's connection).
// Runs a SELECT with bound values; false when it failed.
bool QueryRows(const QString& sql, const QVariantList& values, QList<QStringList>* rows);

// The extra CA file given to AddTrustedCaFile (empty when none).
QString TrustedCaFile();

bool OnUiThread();

} // namespace netsupport
