#pragma once
// Waits of a form. A call that can spin an event loop (a request on its local
// loop, a modal dialog, a message box, a delay) runs inside a TFormWait of the
// form (or of a widget of it). While a wait is open the form and its
// ancestors are not deleted: DeleteFormLater only marks them, and the last
// wait to end hands them to deleteLater. After the call, Closed() tells
// whether the form was closed meanwhile; the caller then drops the rest of
// the work the wait belonged to.
#include <QObject>
#include <QPointer>
#include <QVector>

class TFormWait {
public:
    explicit TFormWait(QObject* form);
    ~TFormWait();
    TFormWait(const TFormWait&) = delete;
    TFormWait& operator=(const TFormWait&) = delete;

    // True when the form or one of its ancestors was closed (MarkFormClosed)
    // or is gone.
    bool Closed() const;

private:
    QVector<QPointer<QObject>> FChain;
};

// The form's deletion through deleteLater, once no wait of it is open.
void DeleteFormLater(QObject* form);
// Marks the form closed: its open waits see Closed() and drop their work.
void MarkFormClosed(QObject* form);
// True while a wait of the form is open.
bool FormIsWaiting(const QObject* form);
