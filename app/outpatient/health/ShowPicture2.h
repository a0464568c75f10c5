#pragma once
// The picture viewer (查看图片): one picture address shown in the browser.
#include "uBrowserForm.h"

class TfrmShowPicture2 : public TBrowserForm {
    Q_OBJECT
public:
    explicit TfrmShowPicture2(QWidget* parent = nullptr);
    QString url;
    QString Address() const override { return url; }

    static void Open(QWidget* opener, const QString& url);
};
