/*
 * Shows prepared pages one below the other on a child widget inside a scroll area. A new report or
 * a resize runs layoutPages, which picks a resolution from the view's width and sizes the child to
 * hold the pages. The paint handler then reads the report straight from its owner and draws at
 * that resolution, so the layout has to run before the next paint whenever either changes.
 */
#include "reportPreview.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace report {

namespace {
const int kGap = 12;
}

class TReportPreview::TPages : public QWidget {
public:
    explicit TPages(TReportPreview* owner) : QWidget(owner), m_owner(owner) {}
    double dpi = 96;

    // An inch is 25.4 mm, so a 210 x 297 mm page at 96 dpi is 794 x 1123 pixels.
    QSize pixelPage() const
    {
        const QSizeF mm = m_owner->m_report.pageSize;
        return QSize(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
        const QSize page = pixelPage();
        const int x = std::max(kGap, (width() - page.width()) / 2);
        int y = kGap;
        for (const TPreparedPage& pg : m_owner->m_report.pages) {
            p.fillRect(QRect(QPoint(x, y), page), Qt::white);
            p.setPen(QColor(0xA0, 0xA0, 0xA0));
            p.drawRect(QRect(QPoint(x, y), page).adjusted(0, 0, -1, -1));
            // Fonts are sized in points: the painter must know the dots per inch we draw at.
            QImage img(page, QImage::Format_RGB32);
            img.setDotsPerMeterX(qRound(dpi / 0.0254));
            img.setDotsPerMeterY(qRound(dpi / 0.0254));
            img.fill(Qt::white);
            {
                // The inner scope ends this painter before the image is drawn on the widget.
                QPainter ip(&img);
                ip.setRenderHint(QPainter::Antialiasing);
                ip.setRenderHint(QPainter::SmoothPixmapTransform);
                RenderPage(ip, pg, dpi);
            }
            p.drawImage(QPoint(x, y), img);
            y += page.height() + kGap;
        }
    }

private:
    TReportPreview* m_owner;
};

TReportPreview::TReportPreview(QWidget* parent)
    : QScrollArea(parent), m_pages(new TPages(this))
{
    setObjectName(QStringLiteral("frxPreview"));
    setWidget(m_pages);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    layoutPages();
}

void TReportPreview::SetReport(const TPreparedReport& report)
{
    m_report = report;
    layoutPages();
    // A report with the same page size and count leaves the child's size as it was, and resize
    // alone would then not repaint it.
    m_pages->update();
}

void TReportPreview::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    layoutPages();
}

void TReportPreview::layoutPages()
{
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double widthMm = m_report.pageSize.width() > 0 ? m_report.pageSize.width() : 210;
    // The scroll bar's width is set aside even while it is hidden, so the page still fits once it
    // appears.
    const int avail = viewport()->width() - 2 * kGap - verticalScrollBar()->sizeHint().width();
    double dpi = avail > 0 ? avail * 25.4 / widthMm : screenDpi;
    // For a 210 mm page, 840 free pixels give 101.6 dpi, within the limit of 144 on a 96 dpi
    // screen. Below 30 dpi the page stops shrinking and the view scrolls sideways.
    dpi = std::clamp(dpi, 30.0, screenDpi * 1.5);
    m_pages->dpi = dpi;
    const QSize page = m_pages->pixelPage();
    const int n = m_report.pages.size();
    const int w = std::max(viewport()->width(), page.width() + 2 * kGap);
    // Each page brings the gap below it and the last term is the gap on top, matching the steps of
    // y in paintEvent: two pages of 1123 pixels need 2282.
    const int h = n == 0 ? viewport()->height() : n * (page.height() + kGap) + kGap;
    m_pages->resize(w, h);
}

} // namespace report
