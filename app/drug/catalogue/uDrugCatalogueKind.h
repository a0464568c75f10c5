#pragma once
// What sets one drug catalogue apart from the other: the Western and patent
// catalogue (types "1" and "2") and the herbal one (type "3") share their
// service, view model, search dialog and pages; these values are all that
// differ between them.
#include <QString>
#include <QStringList>

struct TDrugCatalogueKind {
    QStringList listTypes;       // type_code of the page's list
    QStringList libraryTypes;    // drugType of the library query
    QString requestTimeout;      // the library query's time-out (ms); empty: the request layer's
    bool costNameFromType;       // cost_name = type name + "费"
    bool copiesHerbFields;       // production_place and special_remarks from the library
    bool logsEachRecord;         // "JavaDrugInfo.id=%d" per record of a page
    QString findTitle;           // the search dialog's title
    bool logsFindDestroy;        // the search dialog's line at destruction

    static const TDrugCatalogueKind& Western();
    static const TDrugCatalogueKind& Herbal();
};
