#pragma once
// What the programs report about the machine and the helpers for folders.
#include <QString>
#include <QStringList>

namespace platform {

// The machine's host name.
QString computerName();

// The IPv4 addresses of the network interfaces that are up, in dotted form,
// loopback left out, in the order of the interfaces.
QStringList localIPv4Addresses();

// The default printer's name; when there is none, the first printer's;
// empty without printers.
QString defaultPrinterName();

// Removes the folder with everything in it; true when it is gone.
bool deleteDirectory(const QString& folder);

// Removes what is in the folder: files only, or sub-folders too; deleted, or
// moved to the trash. True when everything went; false when the folder is
// missing or an item stayed.
bool clearDirectory(const QString& folder, bool withSubFolders, bool toTrash);

// Copies a file or a folder with its content. A destination that is an
// existing folder receives the source under its own name; existing files
// are replaced. True when everything was copied.
bool copyPath(const QString& source, const QString& destination);

} // namespace platform
