#pragma once
// The user agreement (Tag 1) or the privacy statement (any other Tag) of the
// program's data folder, shown as a PDF.
#include "uFormBase.h"

class QPdfDocument;
class QPdfView;
class QPushButton;

class TfrmRegPact : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmRegPact(QWidget* parent = nullptr);

    // The file shown for a Tag.
    static QString PactFile(int tag);

    QPdfView* pdfvwr1;
    QPdfDocument* document;
    QPushButton* btn_close;

    // Loads the document of the Tag (done when shown).
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
};
