#pragma once
// The page of the herbal catalogue (menu 中草药维护): the Western page over
// herbs, opening the herbal dialog.
#include "ufrmDrug.h"

class TfrmChineseDrug : public TfrmDrug {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmChineseDrug(QWidget* parent = nullptr);

protected:
    void openDialog(int tag, const QString& drugId) override;
};
