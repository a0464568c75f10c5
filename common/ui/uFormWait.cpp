/*
 * Keeps a count of open waits as a dynamic property on the form and on each QObject ancestor, so a
 * deletion asked for during a wait is held back until the object's count returns to zero.
 */
#include "uFormWait.h"

#include <QVariant>

namespace {

const char* const kWaits = "_clinic_form_waits";
const char* const kClosed = "_clinic_form_closed";
const char* const kDeletePending = "_clinic_form_delete_pending";

int waits(const QObject* o)
{
    return o->property(kWaits).toInt();
}

} // namespace

TFormWait::TFormWait(QObject* form)
{
    for (QObject* o = form; o; o = o->parent()) {
        FChain.append(o);
        o->setProperty(kWaits, waits(o) + 1);
    }
}

TFormWait::~TFormWait()
{
    // The chain holds QPointers, so an object destroyed meanwhile reads as null and is skipped.
    for (const QPointer<QObject>& p : FChain) {
        QObject* o = p.data();
        if (!o)
            continue;
        const int n = waits(o) - 1;
        o->setProperty(kWaits, n > 0 ? n : 0);
        // With two waits open the count goes 2, 1, 0, and only the second destructor passes a
        // pending object to deleteLater.
        if (n <= 0 && o->property(kDeletePending).toBool()) {
            o->setProperty(kDeletePending, false);
            o->deleteLater();
        }
    }
}

bool TFormWait::Closed() const
{
    for (const QPointer<QObject>& p : FChain)
        if (!p || p->property(kClosed).toBool())
            return true;
    return false;
}

void DeleteFormLater(QObject* form)
{
    if (!form)
        return;
    MarkFormClosed(form);
    if (waits(form) > 0)
        form->setProperty(kDeletePending, true);
    else
        form->deleteLater();
}

void MarkFormClosed(QObject* form)
{
    if (form)
        form->setProperty(kClosed, true);
}

bool FormIsWaiting(const QObject* form)
{
    return form && waits(form) > 0;
}
