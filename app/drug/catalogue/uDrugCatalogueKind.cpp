#include "uDrugCatalogueKind.h"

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
