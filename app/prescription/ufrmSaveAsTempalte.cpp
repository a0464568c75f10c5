/*
 * Asks for a template name and closes with mrOk only once the name passes two checks. The
 * constructor builds the edit and the buttons; 取消 and the title bar's button both go to CloseForm,
 * while 保存 goes to btn_saveClick, which stores nothing itself. Tag is read at the click, so it
 * must be set before the user can press 保存.
 */
#include "ufrmSaveAsTempalte.h"

#include "CommUiStyle.h"
#include "uModalHost.h"
#include "uTemplateController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

} // namespace

TfrmSaveAsTempalte::TfrmSaveAsTempalte(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmSaveAsTempalte"));
    SetHouseRole(this, "form");
    resize(420, 200);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("保存模板"));
    btn_close = title->CloseButton();

    auto* label = new QLabel(QStringLiteral("模板名称"), this);
    label->setObjectName(QStringLiteral("lbl_name"));
    label->setFont(HouseFont());
    edt_name = new QLineEdit(this);
    edt_name->setObjectName(QStringLiteral("edt_name"));
    // The limit also cuts pasted text, so btn_saveClick needs no length check.
    edt_name->setMaxLength(32);
    edt_name->setMinimumHeight(30);
    edt_name->clear();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(30, 30, 30, 10);
    row->setSpacing(12);
    row->addWidget(label);
    row->addWidget(edt_name, 1);

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    auto* buttons = NewDialogButtonRow({btn_save, btn_cancel}, 20);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(row);
    root->addStretch(1);
    root->addLayout(buttons);

    StyleFormEdits(this);

    connect(btn_save, &QPushButton::clicked, this, &TfrmSaveAsTempalte::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmSaveAsTempalte::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmSaveAsTempalte::CloseForm);
}

void TfrmSaveAsTempalte::btn_saveClick()
{
    const QString name = edt_name->text();
    QString refusal;
    // Only the blank test trims; the lookup gets the name as typed, the same text the opener reads
    // later. A refusal still empty afterwards means the name is accepted.
    if (name.trimmed().isEmpty())
        refusal = QStringLiteral("请输入模板名称！");
    else if (TTemplateController::ExistTemplateName(name, QString(), Tag()))
        refusal = QStringLiteral("模板名称已存在，请重新输入！");
    if (refusal.isEmpty()) {
        done(mrOk);
        return;
    }
    // The dialog can be deleted while the message box is open. The guarded pointer is then null,
    // and edt_name must not be touched.
    QPointer<TfrmSaveAsTempalte> self(this);
    ShowMsgBox(refusal, kCaption, mbOk, miInfo);
    if (!self) return;
    edt_name->setFocus();
}
