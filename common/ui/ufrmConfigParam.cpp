/*
 * Edits seven stored parameters in a dialog whose rows, loading and saving are all driven by the
 * Fields table. Showing the dialog fills the edits from the store; saving checks the platform
 * address first, adds missing counters, writes the fields and then offers a restart. Every way of
 * leaving without saving passes through cancel, which also ends the program when the Tag is 1.
 */
#include "ufrmConfigParam.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uAppControl.h"
#include "uGlobalVar.h"
#include "uModalHost.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Edit is the object name given to the line edit and the key by which edit() finds it again, so a
// name changed here must also change in the constructor's lookups.
const TfrmConfigParam::TField TfrmConfigParam::Fields[7] = {
    {"Platform_Server", "edt5", "平台服务URL"},
    {"Prescription_Server", "edt7", "电子处方服务URL"},
    {"caseHistoryUrl", "edt8", "电子病历URL"},
    {"OLClinic", "edt9", "融云IM"},
    {"MQ_HostName", "edt10", "MQ服务器名"},
    {"MQ_HostPort", "edt11", "MQ服务器端口"},
    {"Sync_Server", "edt1", "数据库同步服务URL"},
};

const char* const TfrmConfigParam::Counters[7] = {"MZ", "Zq", "CF", "BA", "FP", "SFD", "BR"};

TfrmConfigParam::TfrmConfigParam(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmConfigParam"));
    setWindowTitle(QStringLiteral("系统参数设置"));
    SetHouseRole(this, "form");
    resize(635, 482);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("全局系统参数设置"));
    btn_close = title->CloseButton();

    auto* form = new QFormLayout;
    form->setContentsMargins(40, 30, 40, 10);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(18);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const TField& f : Fields) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.Edit));
        e->setMaxLength(320);
        e->setMinimumHeight(30);
        auto* l = new QLabel(QString::fromUtf8(f.Label), this);
        l->setFont(HouseFont());
        form->addRow(l, e);
    }
    // These lookups work only after the loop above has created and named the edits; edit() returns
    // null for an unknown name.
    edt5 = edit("edt5");
    edt7 = edit("edt7");
    edt8 = edit("edt8");
    edt9 = edit("edt9");
    edt10 = edit("edt10");
    edt11 = edit("edt11");
    edt1 = edit("edt1");
    // The broker port: digits and "." only.
    edt11->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edt11));

    lbl_info = new QLabel(this);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    PrepareMessageLabel(lbl_info);
    lbl_info->hide();
    HideInputErrorOnEdit(lbl_info, edt5);
    auto* info = new QHBoxLayout;
    info->setContentsMargins(40, 0, 40, 0);
    info->addWidget(lbl_info);

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* buttons = NewDialogButtonRow({btn_save, btn_exit}, 30);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(info);
    root->addLayout(buttons);

    StyleFormEdits(this);

    OnGuardedClick(btn_save, this, [this]() { save(); });
    connect(btn_exit, &QPushButton::clicked, this, &TfrmConfigParam::cancel);
    connect(btn_close, &QToolButton::clicked, this, &TfrmConfigParam::cancel);
}

QLineEdit* TfrmConfigParam::edit(const char* name) const
{
    return findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TfrmConfigParam::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // Loading on each show replaces text typed earlier but not saved.
    load();
}

void TfrmConfigParam::load()
{
    for (const TField& f : Fields)
        edit(f.Edit)->setText(GetParamValue(QString::fromLatin1(f.Code)));
}

void TfrmConfigParam::save()
{
    // The check comes before the first write, so a refused address leaves the stored settings
    // untouched and the dialog open.
    if (!IsHttpAddress(edt5->text())) {
        ShowInputError(lbl_info, QStringLiteral("平台服务URL不正确，请输入以http://或https://开头并带有主机名的地址！"));
        edt5->setFocus();
        return;
    }
    lbl_info->hide();
    // The trimmed text goes back into the edit because the storing loop below reads it from there.
    edt5->setText(edt5->text().trimmed());
    // Only a count of exactly 0 creates a counter, so an existing one keeps its number.
    for (const char* code : Counters)
        if (ParamExists(QString::fromLatin1(code)) == 0)
            SetParamValue(QString::fromLatin1(code), QStringLiteral("0"));
    bool stored = true;
    // SetParamValue stands left of && so that it runs for each field even after a failure. If the
    // second of the seven fails, the other five are still written and stored ends up false.
    for (const TField& f : Fields)
        stored = SetParamValue(QString::fromLatin1(f.Code), edit(f.Edit)->text()) && stored;
    // After a failed write the dialog stays open with the typed values, ready for another try.
    if (!stored) {
        ShowMsgBox(QStringLiteral("参数设置保存失败，请检查数据库连接！"), QStringLiteral("操作提示"), mbOk, miError);
        return;
    }
    const int answer = ShowMsgBox(QStringLiteral("参数设置保存成功，重新启动本程序后新设置将生效        \r"
                                                 "您现在就重新启动吗？"),
                                  QStringLiteral("操作提示"), mbYesNo, miQuestion);
    // The answer is held in a local, so the dialog can close before the restart begins.
    CloseForm();
    if (answer == mrYes)
        RestartProgram(QString::fromLatin1(metaObject()->className()));
}

void TfrmConfigParam::cancel()
{
    CloseForm();
    if (Tag() == 1)
        EndProgram();
}

// QDialog calls reject for the Esc key, so Esc has the same effect as the cancel button, including
// the end of the program with Tag 1.
void TfrmConfigParam::reject()
{
    cancel();
}

int OpenConfigParamDialog(int Tag, QWidget* parent)
{
    std::unique_ptr<TfrmConfigParam> dlg(new TfrmConfigParam(parent));
    // The Tag must be set before the dialog runs, since cancel reads it while the dialog is open.
    dlg->SetTag(Tag);
    return ExecModal(dlg.get());
}

void InstallConfigParamDialogHook()
{
    // The hook returns nothing, so the dialog's result is dropped here.
    SetConfigParamDialogHook([](int tag) { OpenConfigParamDialog(tag); });
}
