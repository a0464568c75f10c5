// The main window's end of the order messaging: the order events of the
// broker receiver, the grab panel and its button, the unread badge with the
// order notice, and the acceptance handed over by the notice.
#include "uMainLifecycle.h"

#include "uThreadReceiver.h"
#include "uThreadSender.h"
#include "uVisitsOrderService.h"

#include "uOrderPlatform.h"
#include "uFormWait.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QLocale>

namespace {

const QString kCaptionTip = QStringLiteral("操作提示");

// The doctor may take won grabs.
bool MayTakeOrders()
{
    // All five conditions must hold: both certification states "0", online visits switched on, the
    // right for online consultation, and no consultation in progress. One missing condition is
    // enough to refuse.
    return RunConfig.InstitutionCertificationState == QLatin1String("0")
        && RunConfig.DoctorCertificationState == QLatin1String("0")
        && RunConfig.supportOnlineVisits == QLatin1String("Y") && orderplatform::HasRight(QStringLiteral("在线问诊"))
        && RunConfig.visits_state == QLatin1String("N");
}

} // namespace

QString TMainLife::GrabOrderText(const TMQEntity& Message)
{
    const TVisitsOrderEntity& o = Message.VisitsOrder();
    // The amount in its shortest decimal form.
    const QString amount = QLocale::c().toString(o.amount_doctor_obtain.toDouble(), 'g', QLocale::FloatingPointShortest);
    // The texts are passed in one arg call, which fills all places in a single pass. With chained
    // calls, a patient name containing "%2" would be taken for a place to fill.
    return QStringLiteral("用户%1通过Qirun健康DAPP正在寻找医生进行【%2】费用%3%4")
        .arg(o.patient_real_name(), o.item_methodCnName(), amount, o.MiUnit());
}

void TMainLife::ShowHeadOrder(TThreadReceiver& Receiver)
{
    // Looks at the first waiting order without taking it from the queue. With an empty queue the
    // old text stays, so hiding the panel is left to the caller.
    const QList<TMQEntity*> waiting = Receiver.WaitRobberyOrderConfirmQueue().ArrayList();
    if (!waiting.isEmpty())
        FView->ShowGrabOrder(GrabOrderText(*waiting.first()));
}

void TMainLife::FollowWaitingOrders(TThreadReceiver& Receiver)
{
    const bool waiting = Receiver.WaitRobberyOrderConfirmQueue().Size() > 0;
    if (waiting) {
        FView->ShowGrabPanel();
        // A running timer is left alone, since starting it again would restart its interval and
        // disturb the blinking.
        if (!tmr_RobOrder->isActive())
            tmr_RobOrder->start();
    } else {
        FView->HideGrabPanel();
        tmr_RobOrder->stop();
    }
    ShowHeadOrder(Receiver);
}

void TMainLife::RefreshUI(int Code)
{
    if (!FMQThreads)
        return;
    // Held for the whole event: the receiver stays alive even when the
    // window lets its threads go while a box of this event is open.
    const std::shared_ptr<TThreadReceiver> receiver = FMQThreads->Receiver();
    if (!receiver)
        return;
    // The mutex is recursive: a message box or the consultation window below can let another order
    // event in on the same thread, which would block forever on a plain mutex.
    QMutexLocker lock(&FOrderLock);
    TFormWait wait(this);
    // After every call that can spin an event loop: the window may be closing.
    auto gone = [&] { return wait.Closed() || FClosing || !FMQThreads; };
    try {
        switch (Code) {
        case oeFirstGrabOrder:
            if (!FView->GrabPanelVisible()) {
                FView->ShowGrabPanel();
                if (!tmr_RobOrder->isActive())
                    tmr_RobOrder->start();
            }
            ShowHeadOrder(*receiver);
            FView->ShowMsgWnd();
            break;
        case oeGrabWon:
            // Tested once, before the queue is touched. A refusal leaves the won orders in it for
            // a later event.
            if (!MayTakeOrders()) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号【%s】没有在线问诊的权限或者正在问诊中,不能抢单！"),
                                   {RunConfig.DoctorIdNumber});
                break;
            }
            // Each popped entity belongs to this loop and is freed at the end of its round. If the
            // window goes away during a consultation, the remaining orders are not popped.
            while (TMQEntity* won = receiver->RobberyOrderSuccessQueue().Pop()) {
                std::unique_ptr<TMQEntity> owned(won);
                const QString orderNo = owned->VisitsOrder().order_no;
                Logger()->Debug(QStringLiteral("传递的订单号：") + orderNo);
                if (MainLifeSeams().OpenConsultation)
                    MainLifeSeams().OpenConsultation(orderNo);
                if (gone())
                    return;
                FollowWaitingOrders(*receiver);
            }
            break;
        case oeDirectedOrder:
            FView->ShowMsgWnd();
            break;
        case oeGrabLost:
        case oeOrderCancelled:
        case oeOrderRefused: {
            // Filled before the box opens, so that the removal below works with the order of this
            // event even if the receiver has taken up another message meanwhile.
            TMQEntity current;
            current.Assign(&receiver->CurrMQEntity());
            // The box depends on the reason text alone; the order leaves the waiting queue with or
            // without it.
            if (!current.VisitsOrder().grab_msg.isEmpty()) {
                ShowMsgBox(QStringLiteral("抢单失败！"), QStringLiteral("温馨提示"), mbOk, miError);
                if (gone())
                    return;
            }
            RemoveWaitingOrder(current);
            FollowWaitingOrders(*receiver);
            break;
        }
        default:
            break;
        }
        if (!gone())
            FView->Repaint();
    } catch (const std::exception&) {
    }
}

void TMainLife::RemoveWaitingOrder(const TMQEntity& Message)
{
    if (!FMQThreads)
        return;
    const std::shared_ptr<TThreadReceiver> receiver = FMQThreads->Receiver();
    if (!receiver)
        return;
    TCnQueue<TMQEntity>& queue = receiver->WaitRobberyOrderConfirmQueue();
    // Held in a variable of its own, so the loop does not need Message once it starts deleting
    // entities.
    const QString id = Message.VisitsOrder().visits_order_id;
    QList<TMQEntity*> kept;
    // Empties the queue completely, then puts back what stays. With the ids a1, b2, A1 waiting and
    // a1 to be removed, only b2 returns. Popping takes over ownership: a match is deleted here,
    // and a kept entity goes back to the queue.
    while (TMQEntity* m = queue.Pop()) {
        if (m->VisitsOrder().visits_order_id.compare(id, Qt::CaseInsensitive) == 0)
            delete m;
        else
            kept << m;
    }
    for (TMQEntity* m : kept)
        queue.Push(m);
}

void TMainLife::btn_RobOrderClick()
{
    // A doctor with an unfinished order may not grab another; the waiting queue and the panel stay
    // untouched.
    if (VisitsOrderService.CheckWorkingOrder(RunConfig.DoctorIdNumber)) {
        ShowMsgBox(QStringLiteral("你还有未处理的订单，请处理完以后再抢单！"), kCaptionTip, mbOk, miInfo);
        return;
    }
    FView->EnableGrabButton(false);
    FView->ShowWaiting(QStringLiteral("正在抢单，请稍候......"), true);
    const std::shared_ptr<TThreadReceiver> receiver = FMQThreads ? FMQThreads->Receiver() : nullptr;
    TThreadSender* sender = FMQThreads ? FMQThreads->Sender() : nullptr;
    if (receiver) {
        std::unique_ptr<TMQEntity> head(receiver->WaitRobberyOrderConfirmQueue().Pop());
        if (head && sender) {
            // The sender's queue gets an entity of its own, because head is freed at the end of
            // this block.
            auto* copy = new TMQEntity;
            copy->Assign(head.get());
            sender->WaitingSendQueue().Push(copy);
        }
        ShowHeadOrder(*receiver);
    }
    FView->ShowWaiting(QString(), false);
    FView->EnableGrabButton(true);
    FView->HideGrabPanel();
    // With two orders waiting, a click sends the first, shows the text of the second and keeps the
    // blink timer running; with a single one the timer stops.
    if (receiver && receiver->WaitRobberyOrderConfirmQueue().Size() > 0)
        tmr_RobOrder->start();
    else
        tmr_RobOrder->stop();
}

void TMainLife::ShowMsgWnd()
{
    // The count itself tells whether the database answers: a failed count
    // changes nothing, as a failed connection check would. (The check opens a
    // fresh connection, which made every order event and every 5 s tick cost
    // a whole connect.)
    const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
    // Shared by both queries, so that the badge and the notice are drawn from the same selection:
    // unread messages of this doctor for the own institution or for code '0'.
    const QString where = QStringLiteral(" FROM tb_messages WHERE institution_code IN ('0', ?) AND msg_state = 0 "
                                         "AND msg_doctor = ?");
    const TSqlParams params{signedIn.InstitutionCode, signedIn.NowDoctor_loginName};
    auto count = DataVisit()->OpenQuery(QStringLiteral("SELECT COUNT(*)") + where, 0, params);
    if (!count || !count->next())
        return;
    const int unread = count->value(0).toInt();
    DataVisit()->CloseDataSet(count.get());
    if (unread <= 0) {
        FView->ShowMailBadge(QString());
        return;
    }
    // 9 unread messages show as "9", 10 or more as "9+".
    FView->ShowMailBadge(unread >= 10 ? QStringLiteral("9+") : QString::number(unread));
    // The badge is already up to date here; only a second notice window is held back.
    if (RunConfig.TakeOrderWndIsOpen)
        return;
    auto oldest = DataVisit()->OpenQuery(QStringLiteral("SELECT msg_order_no, msg_content") + where
                                             + QStringLiteral(" ORDER BY msg_time LIMIT 1"),
                                         0, params);
    // The message may have been read since it was counted, in which case there is nothing to show.
    if (!oldest || !oldest->next())
        return;
    // Both values are taken out before the data set is closed, so the query is not held open while
    // the modal notice waits for the user.
    const QString orderNo = oldest->value(0).toString();
    const QString content = oldest->value(1).toString();
    DataVisit()->CloseDataSet(oldest.get());
    if (MainLifeSeams().ShowTakeOrderWnd)
        MainLifeSeams().ShowTakeOrderWnd(orderNo, content);
    Logger()->Debug(QStringLiteral("TfrmTakeOrderWnd FreeAndNil "));
}

void TMainLife::AcceptOrder(const QString& OrderNo)
{
    // Accepting needs the platform, so offline it is refused with a message before the service is
    // asked.
    if (RunConfig.RunMode != 1) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaptionTip, mbOk, miError);
        return;
    }
    if (!MainLifeSeams().AcceptOrder)
        return;
    QString error;
    TFormWait wait(this);
    // The order of the tests matters: the service runs first, and only then do Closed() and error
    // hold its outcome. A refusal without a reason text is not shown.
    if (!MainLifeSeams().AcceptOrder(OrderNo, QString(), &error) && !wait.Closed() && !error.trimmed().isEmpty())
        ShowMsgBox(error, kCaptionTip, mbOk, miInfo);
}
