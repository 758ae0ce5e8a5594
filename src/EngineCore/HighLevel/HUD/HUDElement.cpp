// HUDElement: the text of edit components.
#include "EngineCore/HighLevel/HUD/HUDElement.h"

HUDElement::HUDElement() : kind(0), editMaxLength(kDefaultEditMaxLength), editCursor(kNoCursor) {}

void HUDElement::SetEditText(const String &newText)
{
    if (newText.Compare(text, true) == 0)
        return;
    if (newText.GetCharCount() > editMaxLength)
        text.Assign(String::Left(newText, editMaxLength));
    else
        text.Assign(newText);
    editCursor = static_cast<u16>(text.GetCharCount());
}
