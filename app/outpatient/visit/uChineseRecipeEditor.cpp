/*
 * Keeps one program-wide maker and calls it to build the prescription editor.
 */
#include "uChineseRecipeEditor.h"

#include <QDialog>

namespace {

TChineseRecipeEditorMaker& maker()
{
    // A function static is ready even for an early install.
    static TChineseRecipeEditorMaker m;
    return m;
}

} // namespace

void SetChineseRecipeEditorMaker(TChineseRecipeEditorMaker m) { maker() = std::move(m); }

std::unique_ptr<QDialog> MakeChineseRecipeEditor(const TChineseRecipeEditorArgs& args, QWidget* parent)
{
    return maker() ? maker()(args, parent) : nullptr;
}
