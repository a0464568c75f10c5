#pragma once
// A platform reply with a typed "data" member. Services fill it by hand from
// the reply; the holder owns data.
#include "uMsg.h"

template <typename T>
class TRspMsg : public TResponseMsg {
public:
    T data{};
};
