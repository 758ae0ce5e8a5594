// HUDElement: one HUD component of a user's HUD tree.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

// Component kinds, the values of the script constants hud.kComponentType*.
enum HUDComponentType : u8
{
    kHUDComponentContainer = 1,
    kHUDComponentButton = 2,
    kHUDComponentList = 3,
    kHUDComponentLabel = 4,
    kHUDComponentPicture = 5,
    kHUDComponentEdit = 6,
    kHUDComponentMovie = 7,
    kHUDComponentProgress = 8,
    kHUDComponentSlider = 11,
    kHUDComponentRenderMap = 12,
    kHUDComponentPixelMap = 14,
    kHUDComponentCheck = 15,
};

// A plain record owned by its tree. Main thread only.
class HUDElement
{
  public:
    static constexpr u16 kDefaultEditMaxLength = 1024;
    // The edit cursor when it is nowhere.
    static constexpr u16 kNoCursor = 0xFFFF;

    HUDElement();
    HUDElement(const HUDElement &) = delete;
    HUDElement &operator=(const HUDElement &) = delete;

    // The kind is set once, when the component is made.
    void SetType(u8 type) { kind = type; }
    u8 GetType() const { return kind; }
    const String &GetText() const { return text; }
    // An Edit's text, cut to its first maximum-length bytes; the cursor goes to its end.
    // The same text again changes nothing.
    void SetEditText(const String &newText);
    void SetEditMaxLength(u16 length) { editMaxLength = length; }
    u16 GetEditMaxLength() const { return editMaxLength; }
    u16 GetEditCursor() const { return editCursor; }

  private:
    u8 kind;
    String text;
    u16 editMaxLength;
    // Byte offset into the text.
    u16 editCursor;
};
