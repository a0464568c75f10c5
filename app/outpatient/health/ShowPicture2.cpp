/*
 * Shows one address in a modal browser form; Open fills url before the modal run because Address()
 * returns that member, and deletes the form afterwards.
 */
#include "ShowPicture2.h"

#include "uModalHost.h"

#include <QPointer>

TfrmShowPicture2::TfrmShowPicture2(QWidget* parent) : TBrowserForm(QStringLiteral("查看图片"), parent)
{
    setObjectName(QStringLiteral("frmShowPicture2"));
    SetClientSize(1025, 928, false);
}

void TfrmShowPicture2::Open(QWidget* opener, const QString& url)
{
    auto* form = new TfrmShowPicture2(opener);
    RegisterBrowserForm(form);
    form->url = url;
    QPointer<TfrmShowPicture2> guard(form);
    ExecModal(form);
    if (guard)
        guard->deleteLater();
}
