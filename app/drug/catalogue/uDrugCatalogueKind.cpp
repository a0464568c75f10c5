/*
 * Holds the two fixed sets of values that make the shared catalogue classes behave as the Western
 * or the herbal catalogue. Each is built on first use and handed out by const reference, so
 * callers share one object that lasts until the program ends.
 */
#include "uDrugCatalogueKind.h"

// The values are matched to the fields by position, so a change in the order of the fields must be
// repeated in both functions.
const TDrugCatalogueKind& TDrugCatalogueKind::Western()
{
    static const TDrugCatalogueKind k{{QStringLiteral("1"), QStringLiteral("2")},
                                      {QStringLiteral("1"), QStringLiteral("2")},
                                      QStringLiteral("30000"),
                                      true,
                                      false,
                                      true,
                                      QStringLiteral("西/成药基本信息查询"),
                                      true};
    return k;
}

const TDrugCatalogueKind& TDrugCatalogueKind::Herbal()
{
    // No time-out of its own: the request layer's 30 s apply.
    static const TDrugCatalogueKind k{{QStringLiteral("3")},
                                      {QStringLiteral("3")},
                                      QString(),
                                      false,
                                      true,
                                      false,
                                      QStringLiteral("中草药基本信息查询"),
                                      false};
    return k;
}
