/*
 * Ties each frame's class name to a factory that builds the frame under its host widget and passes
 * the frame's page requests on to the sign-in window.
 */
#include "uLoginFrames.h"

#include "ForgetPassWord.h"
#include "ForgetPassWord_issue.h"
#include "ForgetPassWord_mail.h"
#include "RegNewUser.h"

namespace {

template <class TFrame>
TLoginFrameFactory frameFactory()
{
    return [](QWidget* owner) -> QWidget* {
        auto* frame = new TFrame(owner);
        // With an owner that is not a TfrmLogin the cast gives null: the frame is still built, but
        // ShowTabIndex stays unconnected here.
        if (auto* login = qobject_cast<TfrmLogin*>(owner))
            QObject::connect(frame, &TLoginSubFrame::ShowTabIndex, login, &TfrmLogin::ShowTabIndex);
        return frame;
    };
}

} // namespace

QHash<QString, TLoginFrameFactory> DefaultLoginFrames()
{
    return {{QStringLiteral("TfrmRegNewUser"), frameFactory<TfrmRegNewUser>()},
            {QStringLiteral("TfrmForgetPassWord"), frameFactory<TfrmForgetPassWord>()},
            {QStringLiteral("TfrmForgetPassWord_mail"), frameFactory<TfrmForgetPassWord_mail>()},
            {QStringLiteral("TfrmForgetPassWord_issue"), frameFactory<TfrmForgetPassWord_issue>()}};
}
