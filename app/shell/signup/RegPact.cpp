/*
 * Builds a borderless dialog around a PDF view that is tied to its document once, in the
 * constructor, and has no content until FormShow loads a file. Showing the dialog runs FormShow,
 * which picks the file by Tag(), so the Tag has to be set before the dialog is shown. The close
 * button and the title bar's button both end in CloseForm.
 */
#include "RegPact.h"

#include "uAccountFrameKit.h"

#include "CommUiStyle.h"
#include "commfun.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmRegPact::TfrmRegPact(QWidget* parent) : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmRegPact"));
    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    document = new QPdfDocument(this);
    pdfvwr1 = new QPdfView(this);
    pdfvwr1->setObjectName(QStringLiteral("pdfvwr1"));
    pdfvwr1->setPageMode(QPdfView::PageMode::MultiPage);
    pdfvwr1->setDocument(document);
    btn_close = new QPushButton(QStringLiteral("关闭"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    SetHouseRole(btn_close, "button");
    btn_close->setMinimumSize(90, FrameButtonHeight);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(title);
    v->addWidget(pdfvwr1, 1);
    v->addWidget(btn_close, 0, Qt::AlignHCenter);
    connect(btn_close, &QPushButton::clicked, this, &TfrmRegPact::CloseForm);
    connect(title->CloseButton(), &QAbstractButton::clicked, this, &TfrmRegPact::CloseForm);
    // Inside the window that opens it (the sign-in window is 810 by 500).
    QSize size(800, 600);
    // A parent window of 810 by 500 gives a limit of 770 by 460, which wins over 800 by 600;
    // without a parent the full size stays.
    if (parent && parent->window())
        size = size.boundedTo(parent->window()->size() - QSize(40, 40));
    resize(size);
}

QString TfrmRegPact::PactFile(int tag)
{
    // The name is appended directly, so DataFolder() has to end with a separator.
    return DataFolder() + (tag == 1 ? QStringLiteral("用户注册协议.pdf") : QStringLiteral("法律声明及隐私权政策.pdf"));
}

void TfrmRegPact::FormShow()
{
    // The page as wide as the view: at its natural size it ran wider than
    // the window and had to be scrolled sideways.
    pdfvwr1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    document->close();
    document->load(PactFile(Tag()));
}

void TfrmRegPact::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    FormShow();
}
