/*
 * Copies a doctor record but adds to the price items instead of replacing them.
 */
#include "uDoctorEntity.h"

void TDoctorEntity::Assign(const TDoctorEntity& source)
{
    // Without this, self-assignment would double the price list.
    if (&source == this)
        return;
    // The assignment below overwrites the list, so the held items are saved first: 2 held and 3 in
    // source give 5.
    QList<TPriceItem> items = priceItemList;
    *this = source;
    priceItemList = items;
    for (const TPriceItem& p : source.priceItemList) {
        TPriceItem copy;
        copy.Assign(p);
        priceItemList.append(copy);
    }
}
