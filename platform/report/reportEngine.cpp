/*
 * Turns an XML template and named data sets into pages of positioned items, then paints those
 * pages or writes them to a PDF. A template has to be loaded before PrepareReport, which walks
 * title, masters and summary and lets placeBand put each band on a page. The text of an item
 * passes through expand and evaluate, which read the variables, the functions and the current row
 * kept per data set in m_row. Positions stay in millimetres until RenderPage scales them. Problems
 * in expressions and data sets are collected in m_errors and leave the text empty instead of
 * stopping the report.
 */
#include "reportEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamReader>

namespace report {

namespace {

double number(const QXmlStreamAttributes& a, const char* name, double fallback = 0)
{
    const QString v = a.value(QLatin1String(name)).toString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

bool flag(const QXmlStreamAttributes& a, const char* name)
{
    const QString v = a.value(QLatin1String(name)).toString().trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
}

// The two axes are set independently and the last word for an axis wins: "right top" gives
// AlignRight with AlignTop, while "center" affects only the horizontal axis. Other words are
// ignored.
Qt::Alignment alignment(const QString& text)
{
    Qt::Alignment h = Qt::AlignLeft;
    Qt::Alignment v = Qt::AlignVCenter;
    for (const QString& part : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("center")) h = Qt::AlignHCenter;
        else if (part == QLatin1String("right")) h = Qt::AlignRight;
        else if (part == QLatin1String("left")) h = Qt::AlignLeft;
        else if (part == QLatin1String("top")) v = Qt::AlignTop;
        else if (part == QLatin1String("bottom")) v = Qt::AlignBottom;
    }
    return h | v;
}

// Reads a band element's items up to its end tag.
bool readBand(QXmlStreamReader& x, TTemplateBand& band)
{
    // Has to be read before the loop, since the reader's attributes are replaced as soon as it
    // moves to a child element.
    band.height = number(x.attributes(), "height");
    // Returns false at the next end tag, so each branch must consume its item up to that item's
    // own end tag; otherwise the band would appear to end after its first item.
    while (x.readNextStartElement()) {
        const QXmlStreamAttributes a = x.attributes();
        TTemplateItem item;
        const auto n = x.name();
        if (n == QLatin1String("text") || n == QLatin1String("picture")) {
            item.kind = n == QLatin1String("text") ? TTemplateItem::Text : TTemplateItem::Picture;
            item.rect = QRectF(number(a, "x"), number(a, "y"), number(a, "w"), number(a, "h"));
            item.fontFamily = a.value(QLatin1String("font")).toString();
            item.fontSize = number(a, "size");
            item.bold = flag(a, "bold");
            item.wrap = flag(a, "wrap");
            item.align = alignment(a.value(QLatin1String("align")).toString());
            if (item.kind == TTemplateItem::Picture) {
                item.content = a.value(QLatin1String("file")).toString();
                x.skipCurrentElement();
            } else {
                // Also moves to the end tag. A child element inside the text raises a reader
                // error, which the check at the end of the function picks up.
                item.content = x.readElementText();
            }
        } else if (n == QLatin1String("line")) {
            item.kind = TTemplateItem::Line;
            item.line = QLineF(number(a, "x1"), number(a, "y1"), number(a, "x2"), number(a, "y2"));
            item.lineWidth = number(a, "width", 0.2);
            x.skipCurrentElement();
        } else {
            x.raiseError(QStringLiteral("unknown item <%1>").arg(n.toString()));
            return false;
        }
        band.items << item;
    }
    // The loop ends in the same way for the band's end tag and for malformed XML; only the error
    // state tells them apart.
    return !x.hasError();
}

// Decimal text with `places` places, rounded half away from zero; the text
// unchanged when it is not a number.
QString decimalText(const QString& value, int places)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return t;
    // The number is handled as text, digit by digit, so no binary rounding creeps in. A plus sign
    // is dropped. Any other character, such as the comma in "1,000" or the e in "1e5", makes the
    // function return the input untouched.
    int i = 0;
    bool negative = false;
    if (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+')) {
        negative = t.at(0) == QLatin1Char('-');
        ++i;
    }
    QString whole, frac;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        if (ch == QLatin1Char('.') && !point) point = true;
        else if (ch.isDigit()) (point ? frac : whole) += ch;
        else return value;
    }
    // A lone sign or point has no digits and is not a number.
    if (whole.isEmpty() && frac.isEmpty())
        return value;
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // Rounded digits as one string of whole + `places` fraction digits.
    QString digits = whole + frac.leftJustified(places, QLatin1Char('0'), true);
    // Only the first dropped digit decides. With 2 places "2.345" has the digits 234 and a dropped
    // 5, so it rounds up to "2.35"; "2.3449" drops a 4 and stays "2.34".
    const bool up = frac.size() > places && frac.at(places).digitValue() >= 5;
    if (up) {
        // Carries the one to the left through nines. "9.995" with 2 places starts as 999, becomes
        // 000 with k at -1, and the added 1 makes 1000, cut below into "10.00".
        int k = digits.size() - 1;
        while (k >= 0) {
            const int d = digits.at(k).digitValue() + 1;
            if (d < 10) { digits[k] = QChar(u'0' + d); break; }
            digits[k] = QLatin1Char('0');
            --k;
        }
        if (k < 0) digits.prepend(QLatin1Char('1'));
    }
    // The last `places` digits are the fraction and the rest is the whole part. Leading zeros go
    // but one digit is kept: "007.5" becomes "7.50" and "0.5" becomes "0.50".
    QString w = digits.left(digits.size() - places);
    while (w.size() > 1 && w.at(0) == QLatin1Char('0')) w.remove(0, 1);
    const QString f = digits.right(places);
    QString out = places > 0 ? w + QLatin1Char('.') + f : w;
    // A value that rounds to nothing loses its minus: "-0.004" with 2 places is "0.00".
    bool zero = true;
    for (const QChar ch : digits) if (ch != QLatin1Char('0')) zero = false;
    return (negative && !zero ? QStringLiteral("-") : QString()) + out;
}

// Rounds to four places, then cuts the zeros behind the point and a point left bare: "12.50"
// becomes "12.5000" and then "12.5". The point stops the cutting, so "100" goes through "100.0000"
// and comes back as "100".
QString withoutTrailingZeros(const QString& value)
{
    QString t = decimalText(value, 4);
    if (t != value.trimmed() && !t.contains(QLatin1Char('.')))
        return value;
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    return t;
}

} // namespace

// ---- Template ---------------------------------------------------------------------

std::optional<TReportTemplate> TReportTemplate::parse(const QByteArray& xml, QString* error)
{
    // Reads forward once, filling t on the way. An unknown element or band raises an error on the
    // reader, so that and malformed XML share the single exit at the end and no partly read
    // template is returned.
    QXmlStreamReader x(xml);
    TReportTemplate t;
    if (!x.readNextStartElement() || x.name() != QLatin1String("report")) {
        if (error) *error = QStringLiteral("not a report template");
        return std::nullopt;
    }
    const QXmlStreamAttributes a = x.attributes();
    t.name = a.value(QLatin1String("name")).toString();
    // Millimetres, the unit in which ExportPdf passes the size on. Without attributes the page is
    // A4 upright with the same 10 mm margin on all four sides.
    t.pageSize = QSizeF(number(a, "width", 210), number(a, "height", 297));
    const double m = number(a, "margin", 10);
    t.margins = QMarginsF(m, m, m, m);
    t.fontFamily = a.value(QLatin1String("font")).toString();
    t.fontSize = number(a, "size", 10);
    while (x.readNextStartElement()) {
        const auto n = x.name();
        if (n == QLatin1String("title") || n == QLatin1String("summary")) {
            TTemplateBand b;
            // The break leaves the reader's error set; it is reported after the loop. A second
            // title or summary replaces the first.
            if (!readBand(x, b)) break;
            (n == QLatin1String("title") ? t.title : t.summary) = b;
        } else if (n == QLatin1String("master")) {
            TTemplateMaster m;
            // The master's own attributes are fetched before its child bands are read, because
            // reading on replaces them.
            m.dataSet = x.attributes().value(QLatin1String("dataset")).toString();
            m.newPage = flag(x.attributes(), "newpage");
            while (x.readNextStartElement()) {
                const auto bn = x.name();
                TTemplateBand b;
                if (bn == QLatin1String("detail")) {
                    m.detailDataSet = x.attributes().value(QLatin1String("dataset")).toString();
                    m.detailKey = x.attributes().value(QLatin1String("key")).toString();
                    m.masterKey = x.attributes().value(QLatin1String("masterkey")).toString();
                    // With only key="id" given, the column id is compared in both data sets.
                    if (m.masterKey.isEmpty()) m.masterKey = m.detailKey;
                    if (!readBand(x, b)) break;
                    m.detail = b;
                } else if (bn == QLatin1String("header") || bn == QLatin1String("footer")) {
                    if (!readBand(x, b)) break;
                    (bn == QLatin1String("header") ? m.header : m.footer) = b;
                } else {
                    x.raiseError(QStringLiteral("unknown band <%1>").arg(bn.toString()));
                    break;
                }
            }
            // The breaks above leave only the inner loop, so the error has to be tested again to
            // stop the outer one before a half-read master is added.
            if (x.hasError()) break;
            t.masters << m;
        } else {
            x.raiseError(QStringLiteral("unknown element <%1>").arg(n.toString()));
            break;
        }
    }
    if (x.hasError()) {
        if (error) *error = QStringLiteral("line %1: %2").arg(x.lineNumber()).arg(x.errorString());
        return std::nullopt;
    }
    return t;
}

// ---- Prepared pages ------------------------------------------------------------

QStringList TPreparedPage::texts() const
{
    QStringList out;
    // Picture items carry text as well, namely their expanded file name, so the kind decides and
    // not whether text is present.
    for (const TPreparedItem& i : items)
        if (i.kind == TTemplateItem::Text) out << i.text;
    return out;
}

QStringList TPreparedReport::texts() const
{
    QStringList out;
    for (const TPreparedPage& p : pages) out << p.texts();
    return out;
}

void RenderPage(QPainter& painter, const TPreparedPage& page, double dpi, QPointF origin)
{
    // Pixels per millimetre: at 300 dpi this is about 11.81, so an item 10 mm from the edge is
    // drawn near pixel 118.
    const double k = dpi / 25.4;
    auto px = [&](const QRectF& r) {
        return QRectF(origin.x() + r.x() * k, origin.y() + r.y() * k, r.width() * k, r.height() * k);
    };
    // Fonts and pens set for the items are undone by the restore at the end, so the caller's
    // painter state survives.
    painter.save();
    for (const TPreparedItem& i : page.items) {
        switch (i.kind) {
        case TTemplateItem::Text: {
            // The font keeps its point size, which Qt converts with the paint device's own
            // resolution. The dpi argument should therefore match the device, or text and boxes
            // scale differently.
            painter.setFont(i.font);
            painter.setPen(Qt::black);
            int flags = int(i.align);
            if (i.wrap) flags |= Qt::TextWordWrap;
            painter.drawText(px(i.rect), flags, i.text);
            break;
        }
        case TTemplateItem::Picture: {
            // A picture that could not be loaded leaves its box empty.
            if (i.picture.isNull()) break;
            const QRectF box = px(i.rect);
            // Fits the picture into the box without distortion and centres it: a 200 x 100 picture
            // in a 100 x 100 box is drawn 100 x 50, 25 below the box's top.
            QSizeF s = QSizeF(i.picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2,
                                s.width(), s.height());
            painter.drawImage(target, i.picture);
            break;
        }
        case TTemplateItem::Line: {
            QPen pen(Qt::black);
            // Thin lines get at least one pixel: 0.2 mm is about 2.4 pixels at 300 dpi but only
            // 0.76 at 96 dpi, which is raised to 1.
            pen.setWidthF(std::max(1.0, i.lineWidth * k));
            painter.setPen(pen);
            painter.drawLine(QLineF(origin.x() + i.line.x1() * k, origin.y() + i.line.y1() * k,
                                    origin.x() + i.line.x2() * k, origin.y() + i.line.y2() * k));
            break;
        }
        }
    }
    painter.restore();
}

bool ExportPdf(const TPreparedReport& report, const QString& fileName, QString* error)
{
    if (report.isEmpty()) {
        if (error) *error = QStringLiteral("the report has no pages");
        return false;
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const int dpi = 300;
    QPdfWriter writer(fileName);
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(report.pageSize, QPageSize::Millimeter));
    // The prepared positions already include the template's margins; margins on the writer would
    // shift everything a second time.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer so that it is destroyed first, as a painter must not outlive the
    // device it paints on.
    QPainter p;
    if (!p.begin(&writer)) {
        if (error) *error = QStringLiteral("cannot write %1").arg(fileName);
        return false;
    }
    for (int i = 0; i < report.pages.size(); ++i) {
        // The writer opens with a blank first page, so a new one is needed only between pages.
        if (i > 0) writer.newPage();
        RenderPage(p, report.pages.at(i), dpi);
    }
    if (!p.end()) {
        if (error) *error = QStringLiteral("cannot write %1").arg(fileName);
        return false;
    }
    // Looks at the result on disk as well: a missing or empty file counts as a failure even when
    // the painter reported none.
    if (!QFileInfo(fileName).isFile() || QFileInfo(fileName).size() == 0) {
        if (error) *error = QStringLiteral("cannot write %1").arg(fileName);
        return false;
    }
    return true;
}

QString PictureFile(const QString& folder, const QString& name)
{
    // The name can come from report data, so only a plain file name is accepted. Separators, a
    // colon and the dot names are refused, which keeps the lookup inside the folder itself.
    const QString n = name.trimmed();
    if (n.isEmpty() || folder.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..")
        || n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || n.contains(QLatin1Char(':')))
        return QString();
    const QString path = QDir(folder).filePath(n);
    return QFileInfo(path).isFile() ? path : QString();
}

// ---- The report -----------------------------------------------------------------

struct TReport::TCursor {
    // Millimetres from the upper edge of the page. top and bottom bound the printable height and
    // stay fixed during a run, while y is where the next band starts.
    double top = 0;
    double bottom = 0;
    double y = 0;
    // False makes the next placeBand start a page, both at the beginning and when a master asks
    // for a new page.
    bool pageOpen = false;
};

TReport::TReport()
{
    RegisterFunction(QStringLiteral("Date"), [](const QString& s) {
        // Works on the text form that ValueText gives: "2024-03-05 08:30:00" becomes "2024-03-05".
        // Text without dashes in those two places is only trimmed.
        const QString t = s.trimmed();
        return t.size() >= 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-') ? t.left(10) : t;
    });
    RegisterFunction(QStringLiteral("Money"), [](const QString& s) { return decimalText(s, 2); });
    RegisterFunction(QStringLiteral("Num"), [](const QString& s) { return withoutTrailingZeros(s); });
}

void TReport::Clear()
{
    // The registered functions and the picture folder are kept, so the same object can take the
    // next report without being set up again.
    m_template.reset();
    m_dataSets.clear();
    m_variables.clear();
    m_row.clear();
    m_prepared = TPreparedReport();
    m_errors.clear();
}

bool TReport::LoadFromFile(const QString& fileName)
{
    // Dropped before the file is opened, so that after a failed load PrepareReport refuses to run
    // instead of using the previous template.
    m_template.reset();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        m_errors << QStringLiteral("no template %1").arg(fileName);
        return false;
    }
    return LoadFromText(f.readAll());
}

bool TReport::LoadFromText(const QByteArray& xml)
{
    QString error;
    m_template = TReportTemplate::parse(xml, &error);
    if (!m_template)
        m_errors << QStringLiteral("template: %1").arg(error);
    return m_template.has_value();
}

void TReport::SetDataSet(const TReportDataSet& dataSet)
{
    // Names are stored in lower case and looked up the same way, which makes them
    // case-insensitive. A second set of the same name replaces the first.
    m_dataSets.insert(dataSet.name.toLower(), dataSet);
}

void TReport::SetVariable(const QString& name, const QString& value)
{
    m_variables.insert(name.toLower(), value);
}

void TReport::RegisterFunction(const QString& name, TReportFunction function)
{
    m_functions.insert(name.toLower(), std::move(function));
}

bool TReport::HasFunction(const QString& name) const
{
    return m_functions.contains(name.toLower());
}

QString TReport::Evaluate(const QString& expression)
{
    int pos = 0;
    return evaluate(expression, pos);
}

// expr := 'text' | NAME '(' expr ')' | NAME '.' NAME | NAME
QString TReport::evaluate(const QString& s, int& pos)
{
    // pos is shared with the nested calls, and each call leaves it behind the part it has read. It
    // may pass the end of the text, so every read tests it against the size first.
    auto skip = [&] { while (pos < s.size() && s.at(pos).isSpace()) ++pos; };
    auto ident = [&] {
        const int start = pos;
        while (pos < s.size() && (s.at(pos).isLetterOrNumber() || s.at(pos) == QLatin1Char('_'))) ++pos;
        return s.mid(start, pos - start);
    };
    skip();
    if (pos < s.size() && s.at(pos) == QLatin1Char('\'')) {
        const int close = s.indexOf(QLatin1Char('\''), pos + 1);
        // A literal without its closing quote runs to the end of the expression.
        const int end = close < 0 ? s.size() : close;
        const QString literal = s.mid(pos + 1, end - pos - 1);
        pos = end + 1;
        return literal;
    }
    const QString name = ident();
    skip();
    if (name.isEmpty()) {
        m_errors << QStringLiteral("expression: %1").arg(s);
        // Moving to the end keeps an enclosing call from reading on in text that could not be
        // understood.
        pos = s.size();
        return QString();
    }
    if (pos < s.size() && s.at(pos) == QLatin1Char('(')) {
        ++pos;
        // Arguments are evaluated from the inside out: in Money(Num(a.b)) the column is read
        // first, then Num and then Money get the text.
        const QString arg = evaluate(s, pos);
        skip();
        if (pos < s.size() && s.at(pos) == QLatin1Char(')')) ++pos;
        const auto f = m_functions.constFind(name.toLower());
        if (f == m_functions.constEnd()) {
            m_errors << QStringLiteral("no function %1").arg(name);
            return QString();
        }
        return (*f)(arg);
    }
    if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
        ++pos;
        const QString col = ident();
        const QString set = name.toLower();
        const auto d = m_dataSets.constFind(set);
        if (d == m_dataSets.constEnd()) {
            m_errors << QStringLiteral("no data set %1").arg(name);
            return QString();
        }
        // Checked separately because value() answers a wrong column name and a null alike; only
        // the wrong name is an error.
        if (d->column(col) < 0) {
            m_errors << QStringLiteral("no column %1.%2").arg(name, col);
            return QString();
        }
        // A set that no master has walked yet is read at row 0, so a title can show its first row.
        // After a master's loop the index stays on the last row, which is what the summary sees.
        return ValueText(d->value(m_row.value(set, 0), col));
    }
    const auto v = m_variables.constFind(name.toLower());
    if (v == m_variables.constEnd()) {
        m_errors << QStringLiteral("no variable %1").arg(name);
        return QString();
    }
    return *v;
}

QString TReport::expand(const QString& text)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        if (open < 0) { out += text.mid(i); break; }
        out += text.mid(i, open - i);
        // The closing bracket outside quoted text.
        int close = -1;
        // A bracket within quotes does not end the expression: ['a]b'] yields a]b.
        bool quoted = false;
        for (int k = open + 1; k < text.size(); ++k) {
            if (text.at(k) == QLatin1Char('\'')) quoted = !quoted;
            else if (!quoted && text.at(k) == QLatin1Char(']')) { close = k; break; }
        }
        // Without a closing bracket the rest is kept as plain text, the opening bracket included.
        if (close < 0) { out += text.mid(open); break; }
        // The result is appended without being scanned again, so brackets that occur in the data
        // are printed as they are.
        out += Evaluate(text.mid(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

QImage TReport::picture(const QString& name)
{
    const QString path = PictureFile(m_pictureFolder, name);
    if (path.isEmpty())
        return QImage();
    return QImage(path);
}

void TReport::placeBand(const TTemplateBand& band, TCursor& c)
{
    // With the default page of 297 mm and 10 mm margins, bottom is 287: a 10 mm band at y 280
    // would reach 290 and moves to a new page. A band already at the top is placed even if it is
    // too tall, as another page would give it no more room.
    if (!c.pageOpen || (c.y + band.height > c.bottom && c.y > c.top)) {
        m_prepared.pages << TPreparedPage();
        c.y = c.top;
        c.pageOpen = true;
    }
    // Taken after the possible append, since a growing list may move its pages and leave an
    // earlier reference dangling.
    TPreparedPage& page = m_prepared.pages.last();
    const double left = m_template->margins.left();
    for (const TTemplateItem& t : band.items) {
        TPreparedItem p;
        p.kind = t.kind;
        // Template positions count from the band's upper left corner; this shifts them to the left
        // margin and the band's place on the page.
        p.rect = t.rect.translated(left, c.y);
        p.line = t.line.translated(left, c.y);
        p.align = t.align;
        p.wrap = t.wrap;
        p.lineWidth = t.lineWidth;
        if (t.kind == TTemplateItem::Text) {
            p.text = expand(t.content);
            p.font = QFont(t.fontFamily.isEmpty() ? m_template->fontFamily : t.fontFamily);
            // A missing size attribute was read as 0 and falls back to the template's size.
            p.font.setPointSizeF(t.fontSize > 0 ? t.fontSize : m_template->fontSize);
            p.font.setBold(t.bold);
        } else if (t.kind == TTemplateItem::Picture) {
            p.text = expand(t.content);
            p.picture = picture(p.text);
        }
        page.items << p;
    }
    // Moves on by the height given in the template. Text is not measured, so long wrapped text
    // does not push the next band down.
    c.y += band.height;
}

bool TReport::PrepareReport()
{
    // Pages and row positions of an earlier run are discarded, while errors already collected
    // stay. The result is false only without a template; a missing data set is noted and the rest
    // is still prepared.
    m_prepared = TPreparedReport();
    m_row.clear();
    if (!m_template)
        return false;
    m_prepared.pageSize = m_template->pageSize;
    TCursor c;
    c.top = m_template->margins.top();
    c.bottom = m_template->pageSize.height() - m_template->margins.bottom();
    c.y = c.top;
    if (m_template->title)
        placeBand(*m_template->title, c);
    for (const TTemplateMaster& m : m_template->masters) {
        const QString set = m.dataSet.toLower();
        const auto master = m_dataSets.constFind(set);
        if (master == m_dataSets.constEnd()) {
            m_errors << QStringLiteral("no data set %1").arg(m.dataSet);
            continue;
        }
        const QString detailSet = m.detailDataSet.toLower();
        const auto detail = m_dataSets.constFind(detailSet);
        // Header and footer are still placed for each master row when the detail set is missing.
        if (m.detail && detail == m_dataSets.constEnd())
            m_errors << QStringLiteral("no data set %1").arg(m.detailDataSet);
        for (int r = 0; r < master->rows.size(); ++r) {
            // The first row may continue on the page with the title. Clearing the flag adds no
            // page by itself; the next band placed does, so a row without bands leaves no blank
            // page.
            if (m.newPage && r > 0)
                c.pageOpen = false;
            // Set before any band is placed, because the expressions in the bands read their row
            // from here.
            m_row[set] = r;
            if (m.header) placeBand(*m.header, c);
            if (m.detail && detail != m_dataSets.constEnd()) {
                // Keys are compared as text, so a number 7 matches the text "7", and null keys
                // count as empty text and match each other.
                const QString key = ValueText(master->value(r, m.masterKey));
                // The whole detail set is searched for every master row, so it need not be sorted,
                // and matches appear in the set's own order.
                for (int d = 0; d < detail->rows.size(); ++d) {
                    if (ValueText(detail->value(d, m.detailKey)) != key) continue;
                    m_row[detailSet] = d;
                    placeBand(*m.detail, c);
                }
            }
            if (m.footer) placeBand(*m.footer, c);
        }
    }
    if (m_template->summary)
        placeBand(*m_template->summary, c);
    // The same faulty expression is evaluated again for every row; each message is kept once.
    m_errors.removeDuplicates();
    return true;
}

} // namespace report
