/*
 * Draws the message box and supplies the modal host that shows it in a program with windows. A
 * call to the host's MsgBox goes to Execute, which builds a box, lets Prepare set texts, icon and
 * button results, and runs it through ExecModal. The result each button stands for is kept as a
 * property on the button, so one click handler serves all three.
 */
#include "ufrmMsgBox.h"

#include "CommUiStyle.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const char* const kModalResult = "modalResult";

int buttonResult(QAbstractButton* b) { return b->property(kModalResult).toInt(); }
void setButtonResult(QAbstractButton* b, int r) { b->setProperty(kModalResult, r); }

// Only 87 and 89 have a sign of their own; any other number, 90 included, is drawn as "i".
QString glyphText(int glyph)
{
    switch (glyph) {
    case 87: return QStringLiteral("✕");
    case 89: return QStringLiteral("?");
    default: return QStringLiteral("i");
    }
}

} // namespace

TGlyphImage::TGlyphImage(QWidget* parent)
    : QWidget(parent), m_color(housestyle::InfoBlue)
{
}

void TGlyphImage::SetGlyph(int g)
{
    m_glyph = g;
    update();
}

void TGlyphImage::SetGlyphColor(const QColor& c)
{
    m_color = c;
    update();
}

void TGlyphImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle keeps 10 pixels free on each side of the shorter dimension. For the 86 by 101
    // image d is 66, the circle starts at (10, 17), and the sign is 66 * 3 / 5 = 39 pixels high.
    const int d = qMin(width(), height()) - 20;
    const QRect circle((width() - d) / 2, (height() - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(circle);
    QFont f = font();
    f.setPixelSize(d * 3 / 5);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, glyphText(m_glyph));
}

TfrmMsgBox::TfrmMsgBox(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmMsgBox"));
    SetHouseRole(this, "form");
    setFixedSize(504, 212);

    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    pnlrzpnl2 = title;
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("提示"));
    btn_close = title->CloseButton();

    img_msg = new TGlyphImage(this);
    img_msg->setObjectName(QStringLiteral("img_msg"));
    img_msg->setFixedSize(86, 101);

    mmo_msg = new QTextEdit(this);
    mmo_msg->setObjectName(QStringLiteral("mmo_msg"));
    mmo_msg->setReadOnly(true);
    mmo_msg->setFixedSize(361, 73);
    mmo_msg->setFrameShape(QFrame::NoFrame);
    mmo_msg->setStyleSheet(QStringLiteral("QTextEdit#mmo_msg { background: transparent; color: #666666; }"));
    mmo_msg->viewport()->setAutoFillBackground(false);
    mmo_msg->document()->setDocumentMargin(5);
    mmo_msg->setFont(HouseFont());
    // Without focus on the text, the keyboard stays with the buttons.
    mmo_msg->setFocusPolicy(Qt::NoFocus);
    // Only the horizontal bar is switched off, so a message taller than the 73 pixels can still be
    // scrolled.
    mmo_msg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btn_yes = new QPushButton(QStringLiteral("确定"), this);
    btn_yes->setObjectName(QStringLiteral("btn_yes"));
    btn_no = new QPushButton(QStringLiteral("否"), this);
    btn_no->setObjectName(QStringLiteral("btn_no"));
    for (QPushButton* b : {btn_yes, btn_no}) {
        b->setFixedSize(80, 30);
        b->setFont(HouseFont());
        b->setCursor(Qt::PointingHandCursor);
    }
    // 是 filled, 否 white with a frame: the two answers never look alike.
    SetHouseRole(btn_yes, "button");
    SetHouseRole(btn_no, "secondaryButton");

    auto* body = new QHBoxLayout;
    body->setContentsMargins(29, 14, 21, 0);
    body->setSpacing(7);
    body->addWidget(img_msg, 0, Qt::AlignTop);
    auto* msgCol = new QVBoxLayout;
    msgCol->setContentsMargins(0, 12, 0, 0);
    msgCol->addWidget(mmo_msg);
    msgCol->addStretch(1);
    body->addLayout(msgCol);
    body->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(btn_yes);
    // The spacer is kept in a member because Prepare changes its width with the number of buttons.
    m_gap = new QSpacerItem(58, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    buttons->addSpacerItem(m_gap);
    buttons->addWidget(btn_no);
    buttons->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);   // the edge of the box
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body);
    root->addLayout(buttons);
    root->addStretch(1);

    for (QAbstractButton* b : {static_cast<QAbstractButton*>(btn_yes), static_cast<QAbstractButton*>(btn_no),
                               static_cast<QAbstractButton*>(btn_close)})
        connect(b, &QAbstractButton::clicked, this, [this, b]() { buttonClicked(b); });
    // Gives the buttons their results from the start, so a box shown without a further Prepare
    // still closes with a defined answer.
    Prepare(QString(), QString(), mbOk, miInfo);
}

void TfrmMsgBox::Prepare(const QString& Msg, const QString& Caption, int Buttons, int Icon)
{
    lbl_title->setText(Caption);

    QString text = Msg;
    // Pairs must be replaced before single returns: "a\r\nb" becomes "a\nb" with one break, while
    // the other order would turn it into two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    mmo_msg->setPlainText(text);
    // Alignment belongs to text blocks, so it is applied to the whole document after setPlainText
    // has created them.
    QTextCursor all(mmo_msg->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);

    // Any value other than mbYesNo falls into the single-button form. Both branches set the texts,
    // results, visibility and gap in full, so nothing of an earlier Prepare remains.
    if (Buttons == mbYesNo) {
        btn_yes->setText(QStringLiteral("是"));
        setButtonResult(btn_yes, mrYes);
        btn_no->setText(QStringLiteral("否"));
        setButtonResult(btn_no, mrNo);
        btn_no->setVisible(true);
        // Closing a question from the title bar counts as mrNo.
        setButtonResult(btn_close, mrNo);
        m_gap->changeSize(58, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    } else {
        btn_yes->setText(QStringLiteral("确定"));
        // With one button, both 确定 and the title bar's close button answer mrCancel, so a caller
        // cannot take mrYes as a sign that the message was confirmed.
        setButtonResult(btn_yes, mrCancel);
        btn_no->setVisible(false);
        setButtonResult(btn_close, mrCancel);
        m_gap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // A layout does not notice changeSize on its spacer by itself; without this call the old gap
    // could remain.
    layout()->invalidate();

    switch (Icon) {
    case miError:
        img_msg->SetGlyph(87);
        img_msg->SetGlyphColor(housestyle::ErrorRed);
        break;
    case miQuestion:
        img_msg->SetGlyph(89);
        img_msg->SetGlyphColor(housestyle::InfoBlue);
        break;
    default:
        img_msg->SetGlyph(90);
        img_msg->SetGlyphColor(housestyle::InfoBlue);
        break;
    }
    // Enter presses this button, so in a question it answers 是.
    btn_yes->setDefault(true);
}

void TfrmMsgBox::buttonClicked(QAbstractButton* b)
{
    // 否 closes the form after setting its result, and closing a modal form
    // leaves the result 2: 否 answers 2, like every other refusal.
    if (b == btn_no) {
        CloseForm();
        return;
    }
    // Reached by btn_yes and btn_close, which end the dialog with the result Prepare stored on
    // them.
    done(buttonResult(b));
}

int TfrmMsgBox::Execute(const QString& Msg, const QString& Caption, int Buttons, int Icon)
{
    // The box has no parent, so the unique_ptr is its only owner and frees it once the result has
    // been taken.
    std::unique_ptr<TfrmMsgBox> box(new TfrmMsgBox(nullptr));
    box->Prepare(Msg, Caption, Buttons, Icon);
    return ExecModal(box.get());
}

int TWidgetModalHost::MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon)
{
    return TfrmMsgBox::Execute(Msg, Caption, Buttons, Icon);
}

// A null dialog counts as cancelled, the same answer TModalScript gives.
int TWidgetModalHost::ExecDialog(QDialog* dialog)
{
    return dialog ? dialog->exec() : mrCancel;
}

QString TWidgetModalHost::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString TWidgetModalHost::SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString TWidgetModalHost::ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void InstallWidgetModalHost()
{
    // The host is static because SetModalHost receives its address, which must stay valid after
    // this function returns. A repeated call installs the same object again.
    static TWidgetModalHost host;
    SetModalHost(&host);
}
