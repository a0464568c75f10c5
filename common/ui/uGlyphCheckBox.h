#pragma once
// The switches of the sign-in and sign-up frames (remember password,
// automatic sign-in, the agreement): real check boxes that take the keyboard
// focus (Tab reaches them, Space clicks them), keeping the glyph numbers of
// the old switch images as their ImageIndex: 70 on, 150 off.
//
// A click (mouse or Space) does not change the state by itself: it emits
// clicked() and the form that owns the box decides the new state, as the
// forms did with the images.
#include <QCheckBox>

class TGlyphCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    static constexpr int GlyphOn = 70;
    static constexpr int GlyphOff = 150;
    TGlyphCheckBox(const QString& objectName, const QString& caption, QWidget* parent);
    int ImageIndex() const { return isChecked() ? GlyphOn : GlyphOff; }
    void SetImageIndex(int index) { setChecked(index == GlyphOn); }
    bool On() const { return isChecked(); }
    void SetOn(bool on) { setChecked(on); }

protected:
    void nextCheckState() override {}
};
