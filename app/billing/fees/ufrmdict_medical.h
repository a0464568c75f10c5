#pragma once
// The general fee-item catalogue (收费项目): every fee item the institution
// sees, of any cost type, usable or not. It deletes only the institution's
// own rows.
#include "uFeeItemPage.h"

class Tfrmdict_medical : public TFeeItemPage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrmdict_medical(QWidget* parent = nullptr);

protected:
    bool loadList(TQuery* query) override;
    void openEditor(int tag, const QString& itemId) override;
    bool deleteItem(const QString& itemId) override;
};
