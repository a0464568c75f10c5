#pragma once
// The preview of prepared pages: the pages one below the other on a grey
// ground, as wide as the view allows (at most their printed size at 1.5
// times the screen's resolution), scrolled when taller than the view.
#include "reportEngine.h"

#include <QScrollArea>

namespace report {

class TReportPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget* parent = nullptr);

    // Shows these pages (a copy); empty pages leave the view blank.
    void SetReport(const TPreparedReport& report);
    void Clear() { SetReport(TPreparedReport()); }
    int PageCount() const { return m_report.pages.size(); }
    const TPreparedReport& Report() const { return m_report; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class TPages;
    void layoutPages();
    TPreparedReport m_report;
    TPages* m_pages;
};

} // namespace report
