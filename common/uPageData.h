#pragma once
// One page of a list as the platform sends it.
#include <QList>

template <typename T>
class TPageData {
public:
    int totalPage = 0;
    int totalCount = 0;
    int currPage = 0;
    int pageSize = 0;
    QList<T> list;
};
