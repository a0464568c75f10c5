/*
 * Builds the notes dialog entirely in code, a title bar above a read-only text field; the caller
 * fills mmo_depict and runs the dialog modally.
 */
#include "ufrmVersionDepict.h"

#include "CommUiStyle.h"

#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TfrmVersionDepict::TfrmVersionDepict(QWidget* parent) : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmVersionDepict"));
    setWindowTitle(QStringLiteral("Qirun集团—智慧云诊所更新说明"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    // The title is set once on the window and copied from there, so both captions stay the same.
    lbl_title->setText(windowTitle());
    btn_close = title->CloseButton();
    layout->addWidget(title);
    mmo_depict = new QTextEdit(this);
    mmo_depict->setObjectName(QStringLiteral("mmo_depict"));
    mmo_depict->setReadOnly(true);
    StyleMemo(mmo_depict);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(mmo_depict);
    // The stretch factor gives the text all the height left below the title bar.
    layout->addLayout(body, 1);
    resize(520, 380);
    connect(btn_close, &QToolButton::clicked, this, &TfrmVersionDepict::CloseForm);
}
