#include "RegPact.h"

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
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(title);
    v->addWidget(pdfvwr1, 1);
    v->addWidget(btn_close, 0, Qt::AlignHCenter);
    connect(btn_close, &QPushButton::clicked, this, &TfrmRegPact::CloseForm);
    connect(title->CloseButton(), &QAbstractButton::clicked, this, &TfrmRegPact::CloseForm);
    resize(800, 600);
}

QString TfrmRegPact::PactFile(int tag)
{
    return DataFolder() + (tag == 1 ? QStringLiteral("用户注册协议.pdf") : QStringLiteral("法律声明及隐私权政策.pdf"));
}

void TfrmRegPact::FormShow()
{
    pdfvwr1->setZoomFactor(1.0);
    document->close();
    document->load(PactFile(Tag()));
}

void TfrmRegPact::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    FormShow();
}
