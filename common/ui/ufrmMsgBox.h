#pragma once
// The house message box: information, rejected input, failures and yes/no
// questions, 504 by 212 pixels, borderless, with a title bar that drags it.
// Callers use ShowMsgBox (uModalHost.h); the box is built for one call.
#include "uFormBase.h"
#include "uModalHost.h"

#include <QColor>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSpacerItem;
class QTextEdit;
class QToolButton;

// The character-glyph image of the box: a glyph of the house icon set in one
// colour (87 error, 89 question, 90 information).
class TGlyphImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(QColor glyphColor READ GlyphColor WRITE SetGlyphColor)
public:
    explicit TGlyphImage(QWidget* parent = nullptr);
    int Glyph() const { return m_glyph; }
    void SetGlyph(int g);
    QColor GlyphColor() const { return m_color; }
    void SetGlyphColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_glyph = 90;
    QColor m_color;
};

class TfrmMsgBox : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmMsgBox(QWidget* parent = nullptr);

    // Fills the box for one call: caption, message, buttons (2 是/否, else
    // one 确定) and icon (1 error, 2 question, else information).
    void Prepare(const QString& Msg, const QString& Caption, int Buttons, int Icon);

    // Builds a box, shows it modally through the installed modal host and
    // returns its result; the box is freed before returning.
    static int Execute(const QString& Msg, const QString& Caption, int Buttons, int Icon);

    QWidget* pnlrzpnl2;
    QLabel* lbl_title;
    QToolButton* btn_close;
    TGlyphImage* img_msg;
    QTextEdit* mmo_msg;
    QPushButton* btn_yes;
    QPushButton* btn_no;

private:
    void buttonClicked(QAbstractButton* b);
    QSpacerItem* m_gap = nullptr;   // between 是 and 否; none with one button
};

// The modal host of a program with windows: the house message box, modal
// forms with exec(), the system's file pickers.
class TWidgetModalHost : public IModalHost {
public:
    int MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon) override;
    int ExecDialog(QDialog* dialog) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
};

// Installs the widget host (once, at program start, before the first window).
void InstallWidgetModalHost();
