#pragma once
// A platform reply whose "data" is one page of a list.
#include "uPageData.h"
#include "uMsg.h"

template <typename T>
class TRspPage : public TResponseMsg {
public:
    TPageData<T> data;
};
