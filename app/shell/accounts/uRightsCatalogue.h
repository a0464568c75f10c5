#pragma once
// The rights catalogue: the menu of the rights form, eight groups with their
// entries. A right is a caption. Hidden entries and separators ("-") are not
// rights; every group caption is one.
#include <QList>
#include <QString>
#include <QStringList>

struct TRightEntry {
    QString caption;
    bool visible = true;
};

struct TRightGroup {
    QString caption;
    bool visible = true;
    QList<TRightEntry> entries;
};

// The groups in menu order.
const QList<TRightGroup>& RightsCatalogue();

// Every right of the catalogue in menu order: each group caption followed by
// its visible entries that are not separators (38 names).
QStringList AllRights();

// The group that holds the institution's own pages; only the head's tree
// shows it.
inline const char* const InstitutionGroupCaption = "机构管理";
