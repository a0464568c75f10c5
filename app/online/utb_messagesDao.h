#pragma once
// tb_messages as the order messaging writes it: the notices of an order
// marked read. Stateless; journaled.
#include <QString>

class Ttb_messagesDao {
public:
    // msg_state 1 on every notice of that order in the signed-in
    // institution; true when the statement ran (also when there was none).
    bool updateByMsgOrderNo(const QString& OrderNo) const;
};
