// HUDTree: live instances of HUD templates under a tag prefix: the components with their
// record's properties, the parents, timers, actions and their command streams parsed from
// the templates' texts, the action links, and their removal by prefix.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// Tags are composed in a buffer of this size; longer ones name nothing.
constexpr u32 kTagBufferSize = 1024;
// At most this many bytes of a string argument are kept.
constexpr u32 kMaxStringArgument = 1023;

// Argument types of the command texts.
enum TextArgumentType : s32
{
    kTextNumber = 1,
    kTextString = 2,
    kTextBoolean = 3,
    kTextComponent = 4,
    kTextTimer = 5,
    kTextAction = 6,
    kTextNumber2 = 7,
    kTextRuntime = 8,
};

// Reads "<a>" or "<a,b>" at `p` (count 1 or 2 integers); `after` is past the next '>'.
bool ParseBracket(const char *p, const char *end, s32 *values, u32 count, const char *&after)
{
    if (p >= end || *p != '<')
        return false;
    ++p;
    for (u32 i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            if (p >= end || *p != ',')
                return false;
            ++p;
        }
        char *stop = nullptr;
        const long value = std::strtol(p, &stop, 10);
        if (stop == p || stop > end)
            return false;
        values[i] = value > 0x7FFFFFFFL ? 0x7FFFFFFF : (value < -0x7FFFFFFFL ? -0x7FFFFFFF : s32(value));
        p = stop;
    }
    const void *close = std::memchr(p, '>', size_t(end - p));
    if (!close)
        return false;
    after = static_cast<const char *>(close) + 1;
    return true;
}

// The value's bytes as a terminated text of at most 63 characters, for number scanning.
void CopyValue(const char *value, u32 length, char (&out)[64])
{
    const u32 n = length < sizeof(out) - 1 ? length : u32(sizeof(out) - 1);
    std::memcpy(out, value, n);
    out[n] = 0;
}

// "%f" in the C locale, whatever the process locale.
f32 ScanNumber(const char *text)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!cLocale)
        return static_cast<f32>(std::strtod(text, nullptr));
    return static_cast<f32>(strtod_l(text, nullptr, cLocale));
}

s32 ScanInteger(const char *text)
{
    const long value = std::strtol(text, nullptr, 10);
    return value > 0x7FFFFFFFL ? 0x7FFFFFFF : (value < -0x7FFFFFFFL ? -0x7FFFFFFF : s32(value));
}

// prefix + "." + name into `out`; false when it does not fit the tag buffer.
bool ComposeTag(const char *prefix, const char *name, u32 nameLength, String &out)
{
    const size_t prefixLength = std::strlen(prefix);
    if ((u64)prefixLength + 1 + nameLength + 1 > kTagBufferSize)
        return false;
    out.AssignText(prefix);
    out.AppendChar('.');
    out.AppendBytes(nameLength, name);
    return true;
}

String Tag(const char *prefix, const String &name)
{
    String tag(prefix);
    tag.AppendChar('.');
    tag.Append(name);
    return tag;
}

// The layout properties every text kind takes from its record; the layout is invalidated.
void ApplyTextLayout(HUDElement *c, const HUDTemplateText &text)
{
    c->textHeight = text.height;
    c->letterSpacing = text.letterSpacing;
    c->lineSpacing = text.lineSpacing;
    c->textHorizontalAlignment = text.horizontalAlignment;
    c->textVerticalAlignment = text.verticalAlignment;
    c->textCase = text.textCase;
    c->textDirection = text.direction;
    c->InvalidateTextLayout();
}

void ApplyText(HUDElement *c, const HUDTemplateText &text)
{
    if (!c->GetText().Equals(text.text.GetBuffer()) ||
        c->GetText().GetCharCount() != text.text.GetCharCount())
        c->SetText(text.text);
    c->textEncoding = text.encoding;
    ApplyTextLayout(c, text);
}

template <typename T> T *As(Resource *resource)
{
    return static_cast<T *>(resource);
}

void ApplyRecord(HUDElement *c, const HUDTemplateComponent &r)
{
    Resource *const *res = r.resources;
    c->origin = r.origin;
    c->position = r.position;
    c->rotation = std::fmod(r.rotation, Math::kTwoPi);
    c->SetSize(r.size);
    c->SetVisible((r.flags & kHUDFlagVisible) != 0);
    c->SetActive((r.flags & kHUDFlagActive) != 0);
    const u32 aspect = r.flags & kHUDFlagAspectInvariant;
    if ((c->flags & kHUDFlagAspectInvariant) != aspect)
    {
        c->flags = (c->flags & ~u32(kHUDFlagAspectInvariant)) | aspect;
        c->InvalidateTextLayout();
    }
    const u32 copied = kHUDFlagTextAntialiasing | kHUDFlagIgnoredByMouse | kHUDFlagPixelAdjusted;
    c->flags = (c->flags & ~copied) | (r.flags & copied);
    c->SetOpacity(r.opacity);
    c->backgroundUVOffset = r.uvOffset;
    c->backgroundUVScale = r.uvScale;
    c->addressingModeU = r.addressingModeU;
    c->addressingModeV = r.addressingModeV;
    c->SetBackgroundImage(As<GFXTexture>(res[kHUDTemplateBackgroundImage]));
    c->backgroundColor = r.backgroundColor;
    c->foregroundColor = r.foregroundColor;
    c->borderColor = r.borderColor;
    c->fillMode = r.fillMode;
    c->blendMode = r.blendMode;
    c->shapeType = r.shapeType;
    c->cornerRadius = r.cornerRadius;
    c->SetZOrder(r.zOrder);
    GFXFont *font = As<GFXFont>(res[kHUDTemplateFont]);
    switch (r.kind)
    {
    case kHUDComponentButton:
    case kHUDComponentLabel:
        ApplyText(c, r.text);
        c->SetFont(font);
        break;
    case kHUDComponentCheck:
        ApplyText(c, r.text);
        c->SetCheckFont(font);
        c->SetCheckCheckedIcon(As<GFXTexture>(res[kHUDTemplateCheckedIcon]));
        c->SetCheckUncheckedIcon(As<GFXTexture>(res[kHUDTemplateUncheckedIcon]));
        break;
    case kHUDComponentEdit:
        c->SetEditSecure((r.kindFlags & 1) != 0);
        c->SetEditText(r.text.text);
        ApplyTextLayout(c, r.text);
        c->SetEditTextEncoding(r.text.encoding);
        c->SetEditFont(font);
        break;
    case kHUDComponentList:
    {
        c->textHeight = r.listTextHeight;
        c->letterSpacing = r.listLetterSpacing;
        c->lineSpacing = r.listLineSpacing;
        c->textCase = r.listCase;
        c->textEncoding = r.listEncoding;
        c->textDirection = r.listDirection;
        c->listTextLeftMargin = r.listLeftMargin;
        c->listTextRightMargin = r.listRightMargin;
        c->InvalidateTextLayout();
        c->SetListTextFont(font);
        c->EnableListMouseWheelHandling((r.listFlags & 8) != 0);
        c->EnableListSingleSelection((r.listFlags & 1) != 0);
        c->EnableListSmoothScrolling((r.listFlags & 2) != 0);
        c->EnableListFingerScrolling((r.listFlags & 0x20) != 0);
        c->EnableListSelection((r.listFlags & 4) == 0);
        c->EnableListSingleSelectionToggling((r.listFlags & 0x10) == 0);
        c->listRowHeight = r.listRowHeight;
        c->SetListItemsBackgroundImage(As<GFXTexture>(res[kHUDTemplateListItemsBackground]));
        c->listOddRowColor = r.listColors[0];
        c->listEvenRowColor = r.listColors[1];
        c->SetListItemsBackgroundImageSelected(As<GFXTexture>(res[kHUDTemplateListSelectedRow]));
        c->listSelectedRowColor = r.listColors[2];
        c->listSelectedTextColor = r.listColors[3];
        for (u32 i = 0; i < 3; ++i)
            c->listScrollBarColors[i] = r.listColors[4 + i];
        // The element orders its bar images as the file does.
        for (u32 i = 0; i < 8; ++i)
            c->SetListScrollBarImage(
                i,
                As<GFXTexture>(res[kHUDTemplateScrollBarFirst + HUDTemplate::kScrollBarSlotOfFileIndex[i]]));
        c->listScrollBarWidth = r.listBarWidth;
        c->listArrowHeight = r.listArrowHeight;
        break;
    }
    case kHUDComponentMovie:
        c->SetMovie(As<MOVMovie>(res[kHUDTemplateMovie]));
        break;
    case kHUDComponentProgress:
        c->progressValue = r.progressValue;
        c->progressType = r.progressType;
        break;
    case kHUDComponentSlider:
    {
        c->progressType = r.sliderType;
        c->sliderMinimum = r.sliderMinimum;
        c->sliderMaximum = r.sliderMaximum;
        s16 value = r.sliderValue;
        if (value > r.sliderMaximum)
            value = r.sliderMaximum;
        if (value < r.sliderMinimum)
            value = r.sliderMinimum;
        c->sliderValue = value;
        c->SetSliderThumbImage(As<GFXTexture>(res[kHUDTemplateSliderThumb]));
        break;
    }
    case kHUDComponentRenderMap:
        c->SetRenderMap(As<GFXRenderMap>(res[kHUDTemplateRenderMap]));
        break;
    case kHUDComponentPixelMap:
        c->SetPixelMap(As<GFXPixelMap>(res[kHUDTemplatePixelMap]));
        break;
    default:
        break;
    }
}
} // namespace

// The commands of one text appended to the action's stream.
static void ParseCommandText(HUDTree &tree, HUDAction *action, const String &command, const char *prefix)
{
    const char *p = command.GetBuffer();
    const char *end = p + command.GetCharCount();
    s32 type = 0;
    if (!ParseBracket(p, end, &type, 1, p))
        return;
    if (!action->BeginCommand(static_cast<u8>(type)))
        return;
    while (p < end)
    {
        s32 header[2];
        if (!ParseBracket(p, end, header, 2, p))
            break;
        // A negative length skips the rest; a length past the text is cut at its end.
        if (header[1] < 0)
            break;
        const u32 left = u32(end - p);
        const u32 length = u32(header[1]) < left ? u32(header[1]) : left;
        const char *value = p;
        char scratch[64];
        switch (header[0])
        {
        case kTextNumber:
        case kTextNumber2:
            CopyValue(value, length, scratch);
            action->PushNumberArgument(ScanNumber(scratch));
            break;
        case kTextString:
        {
            const u32 kept = length < kMaxStringArgument ? length : kMaxStringArgument;
            String text;
            text.AppendBytes(kept, value);
            action->PushStringArgument(text.GetBuffer());
            break;
        }
        case kTextBoolean:
            CopyValue(value, length, scratch);
            action->PushBooleanArgument(ScanInteger(scratch) != 0);
            break;
        case kTextComponent:
        case kTextTimer:
        case kTextAction:
        {
            String tag;
            HUDHandle handle;
            if (ComposeTag(prefix, value, length, tag))
            {
                if (header[0] == kTextComponent)
                    handle = HUDHandle::FromComponent(tree.GetComponent(tag.GetBuffer()));
                else if (header[0] == kTextTimer)
                    handle = HUDHandle::FromTimer(tree.GetTimer(tag.GetBuffer()));
                else
                    handle = HUDHandle::FromAction(tree.GetAction(tag.GetBuffer()));
            }
            action->PushHandleArgument(handle);
            break;
        }
        case kTextRuntime:
            CopyValue(value, length, scratch);
            action->PushRuntimeArgument(static_cast<u8>(ScanInteger(scratch)));
            break;
        default:
            break;
        }
        p += length;
    }
    action->EndCommand();
}

bool HUDTree::InstantiateTemplate(const HUDTemplate *hudTemplate, const char *prefix)
{
    if (!hudTemplate || !prefix)
        return false;
    const u32 componentCount = hudTemplate->GetComponentCount();
    // The lists are ordered once per step, not once per component, z-order and child.
    const u32 firstNewRoot = rootList.count;
    BeginDeferredOrdering();
    for (u32 i = 0; i < componentCount; ++i)
    {
        const HUDTemplateComponent *record = hudTemplate->GetComponentAt(i);
        const String tag = Tag(prefix, hudTemplate->GetComponentNameAt(i));
        HUDElement *component = CreateComponent(record->kind, tag.GetBuffer());
        if (component)
            ApplyRecord(component, *record);
    }
    EndDeferredOrdering(firstNewRoot);
    BeginDeferredOrdering();
    for (u32 i = 0; i < componentCount; ++i)
    {
        const HUDTemplateComponent *record = hudTemplate->GetComponentAt(i);
        if (record->parentName.IsEmpty())
            continue;
        HUDElement *parent = GetComponent(Tag(prefix, record->parentName).GetBuffer());
        HUDElement *child = GetComponent(Tag(prefix, hudTemplate->GetComponentNameAt(i)).GetBuffer());
        if (parent && child)
            parent->AddChild(child);
    }
    EndDeferredOrdering(rootList.count);
    for (u32 i = 0; i < hudTemplate->GetTimerCount(); ++i)
    {
        HUDTimer *timer = CreateTimer(Tag(prefix, hudTemplate->GetTimerNameAt(i)).GetBuffer());
        if (timer)
            timer->tickTime = static_cast<f32>(hudTemplate->GetTimerAt(i)->tickMilliseconds) * 0.001f;
    }
    for (u32 i = 0; i < hudTemplate->GetActionCount(); ++i)
        CreateAction(Tag(prefix, hudTemplate->GetActionNameAt(i)).GetBuffer());
    for (u32 i = 0; i < hudTemplate->GetActionCount(); ++i)
    {
        HUDAction *action = GetAction(Tag(prefix, hudTemplate->GetActionNameAt(i)).GetBuffer());
        if (!action)
            continue;
        const HUDTemplateAction *record = hudTemplate->GetActionAt(i);
        for (u32 c = 0; c < record->commands.count; ++c)
            ParseCommandText(*this, action, record->commands.items[c], prefix);
    }
    for (u32 i = 0; i < componentCount; ++i)
    {
        const HUDTemplateComponent *r = hudTemplate->GetComponentAt(i);
        HUDElement *c = GetComponent(Tag(prefix, hudTemplate->GetComponentNameAt(i)).GetBuffer());
        if (!c)
            continue;
        const u8 slots[4] = {kHUDEventGainFocus, kHUDEventLooseFocus, kHUDEventMouseEnter,
                             kHUDEventMouseLeave};
        for (u32 e = 0; e < 4; ++e)
        {
            if (!r->eventActions[e].IsEmpty())
                c->eventActions[slots[e]].Set(GetAction(Tag(prefix, r->eventActions[e]).GetBuffer()));
        }
        auto link = [&](HUDActionLink &target, const String &actionName)
        { target.Set(actionName.IsEmpty() ? nullptr : GetAction(Tag(prefix, actionName).GetBuffer())); };
        switch (r->kind)
        {
        case kHUDComponentButton:
        case kHUDComponentCheck:
            link(c->firstKindAction, r->firstAction);
            link(c->secondKindAction, r->secondAction);
            break;
        case kHUDComponentList:
            link(c->firstKindAction, r->firstAction);
            break;
        case kHUDComponentEdit:
        case kHUDComponentSlider:
            link(c->secondKindAction, r->firstAction);
            break;
        default:
            break;
        }
    }
    for (u32 i = 0; i < hudTemplate->GetTimerCount(); ++i)
    {
        HUDTimer *timer = GetTimer(Tag(prefix, hudTemplate->GetTimerNameAt(i)).GetBuffer());
        if (timer)
            timer->onTickAction.Set(
                GetAction(Tag(prefix, hudTemplate->GetTimerAt(i)->onTickAction).GetBuffer()));
    }
    if (!hudTemplate->GetInitialAction().IsEmpty())
        CallActionByTag(Tag(prefix, hudTemplate->GetInitialAction()).GetBuffer());
    return true;
}

namespace
{
using PointerOrder = std::less<const void *>;

template <typename T> bool Holds(const Array<T *, kMemHUD> &sorted, const T *item)
{
    return std::binary_search(sorted.items, sorted.items + sorted.count, item, PointerOrder());
}

// A sorted copy of `items`; false when there is no room for it.
template <typename T> bool SortedCopy(const Array<T *, kMemHUD> &items, Array<T *, kMemHUD> &out)
{
    if (!out.SetCapacity(items.count))
        return false;
    for (u32 i = 0; i < items.count; ++i)
        out.Add(items.items[i]);
    std::sort(out.items, out.items + out.count, PointerOrder());
    return true;
}

// Keeps the pointers that are not in `gone`, in their order.
template <typename T> void KeepOthers(Array<T *, kMemHUD> &list, const Array<T *, kMemHUD> &gone)
{
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i)
    {
        if (!Holds(gone, list.items[i]))
            list.items[kept++] = list.items[i];
    }
    list.count = kept;
}

// The same for a tag table: keys and values stay in step. The keys move as raw bytes, as the
// table's arrays move them themselves.
template <typename T> void KeepOtherTags(HUDTagTable<T> &tags, const Array<T *, kMemHUD> &gone)
{
    u32 kept = 0;
    for (u32 i = 0; i < tags.values.count; ++i)
    {
        if (Holds(gone, tags.values.items[i]))
        {
            tags.keys.items[i].~String();
            continue;
        }
        if (kept != i)
        {
            std::memmove(static_cast<void *>(tags.keys.items + kept),
                         static_cast<void *>(tags.keys.items + i), sizeof(String));
            tags.values.items[kept] = tags.values.items[i];
        }
        ++kept;
    }
    tags.keys.count = kept;
    tags.values.count = kept;
    tags.RebuildIndex();
}

// The set's pointers that are not in `gone`, in the set's order; false without room.
template <typename T>
bool CollectOthers(const SortedPointerSet<T, kMemHUD> &set, const Array<T *, kMemHUD> &gone,
                   Array<T *, kMemHUD> &kept)
{
    if (!kept.SetCapacity(set.GetCount()))
        return false;
    for (u32 i = 0; i < set.GetCount(); ++i)
    {
        if (!Holds(gone, set.GetAt(i)))
            kept.Add(set.GetAt(i));
    }
    return true;
}

// Takes the objects of `gone` out of the tree's membership, as one-by-one removal does: the
// set is refilled with `kept` (ascending already, so each insertion appends into the storage
// the set has) and every object leaves the index, so that no stale handle still resolves and
// a new object made at a freed address is taken in.
template <typename T>
void LetGo(SortedPointerSet<T, kMemHUD> &set, HUDActionTargetIndex &index, const Array<T *, kMemHUD> &kept,
           const Array<T *, kMemHUD> &gone)
{
    set.Clear(false);
    for (u32 i = 0; i < kept.count; ++i)
        set.Add(kept.items[i]);
    for (u32 i = 0; i < gone.count; ++i)
        index.Remove(gone.items[i]);
}
} // namespace

bool HUDTree::DestroyComponentsAtOnce(const Array<HUDElement *, kMemHUD> &collected)
{
    // A component routed to an offscreen output leaves it on its own way.
    if (offscreenOutputs.values.count)
        return false;
    Array<HUDElement *, kMemHUD> tops, order, gone, keptComponents, staying;
    Array<u32, kMemHUD> stayingCounts;
    const u32 total = components.GetCount();
    if (!SortedCopy(collected, tops) || !order.SetCapacity(total))
        return false;
    // Each collected component not below another collected one, last collected first, then
    // its descendants: a parent always before its children. Lists out of step (a child the
    // tree does not know, or listed by a container that is not its parent, or twice) are
    // left to the one-by-one way.
    for (u32 i = collected.count; i-- > 0;)
    {
        HUDElement *c = collected.items[i];
        bool covered = false;
        for (const HUDElement *up = c->GetParent(); up && !covered; up = up->GetParent())
            covered = Holds(tops, up);
        if (covered)
            continue;
        if (order.count == total)
            return false;
        for (u32 next = order.Add(c); next < order.count; ++next)
        {
            HUDElement *parent = order.items[next];
            Array<HUDElement *, kMemHUD> &children = parent->GetChildren();
            for (u32 k = children.count; k-- > 0;)
            {
                HUDElement *child = children.items[k];
                if (order.count == total || child->GetParent() != parent || !HasComponent(child))
                    return false;
                order.Add(child);
            }
        }
    }
    if (!SortedCopy(order, gone) || !CollectOthers(components, gone, keptComponents) ||
        !staying.SetCapacity(order.count) || !stayingCounts.SetCapacity(order.count))
        return false;
    for (u32 i = 1; i < gone.count; ++i)
    {
        if (gone.items[i] == gone.items[i - 1])
            return false;
    }

    // Out of every list at once.
    LetGo(components, componentIndex, keptComponents, gone);
    KeepOthers(rootList, gone);
    KeepOthers(modalStack, gone);
    KeepOtherTags(componentTags, gone);
    HUDElement **pointers[] = {&lastHovered, &previousFocus, &focus, &pressed, &captured, &hovered};
    for (HUDElement **pointer : pointers)
    {
        if (*pointer && Holds(gone, *pointer))
            *pointer = nullptr;
    }
    // The parents that stay lose these children; while the components are deleted their
    // lists read empty, so that no deletion searches them, and then come back.
    for (u32 i = 0; i < order.count; ++i)
    {
        HUDElement *parent = order.items[i]->GetParent();
        Array<HUDElement *, kMemHUD> *children = parent ? &parent->GetChildren() : nullptr;
        // Each staying parent once: after its first visit its list reads empty.
        if (children && children->count && !Holds(gone, parent))
        {
            KeepOthers(*children, gone);
            staying.Add(parent);
            stayingCounts.Add(children->count);
            children->count = 0;
        }
    }
    // Children before their parents, with nothing left to leave.
    for (u32 i = 0; i < order.count; ++i)
        order.items[i]->GetChildren().Clear(false);
    for (u32 i = order.count; i-- > 0;)
    {
        HUDElement *c = order.items[i];
        QEL_DELETE(c);
    }
    for (u32 i = 0; i < staying.count; ++i)
        staying.items[i]->GetChildren().count = stayingCounts.items[i];
    return true;
}

bool HUDTree::DestroyActionsAtOnce(const Array<HUDAction *, kMemHUD> &collected)
{
    Array<HUDAction *, kMemHUD> gone, kept;
    if (!SortedCopy(collected, gone) || !CollectOthers(actions, gone, kept))
        return false;
    LetGo(actions, actionIndex, kept, gone);
    KeepOthers(runningActions, gone);
    KeepOthers(stopList, gone);
    KeepOtherTags(actionTags, gone);
    for (u32 i = collected.count; i-- > 0;)
    {
        HUDAction *action = collected.items[i];
        QEL_DELETE(action);
    }
    return true;
}

bool HUDTree::DestroyTimersAtOnce(const Array<HUDTimer *, kMemHUD> &collected)
{
    Array<HUDTimer *, kMemHUD> gone, kept;
    if (!SortedCopy(collected, gone) || !CollectOthers(timers, gone, kept))
        return false;
    LetGo(timers, timerIndex, kept, gone);
    KeepOtherTags(timerTags, gone);
    for (u32 i = collected.count; i-- > 0;)
    {
        HUDTimer *timer = collected.items[i];
        QEL_DELETE(timer);
    }
    return true;
}

void HUDTree::DestroyTemplateInstance(const char *prefix)
{
    if (!prefix)
        return;
    const String start = Tag(prefix, String());
    Array<HUDElement *, kMemHUD> doomedComponents;
    Array<HUDAction *, kMemHUD> doomedActions;
    Array<HUDTimer *, kMemHUD> doomedTimers;
    for (u32 i = 0; i < componentTags.keys.count; ++i)
    {
        if (componentTags.keys.items[i].BeginsWith(start) && HasComponent(componentTags.values.items[i]))
            doomedComponents.Add(componentTags.values.items[i]);
    }
    for (u32 i = 0; i < actionTags.keys.count; ++i)
    {
        if (actionTags.keys.items[i].BeginsWith(start) && HasAction(actionTags.values.items[i]))
            doomedActions.Add(actionTags.values.items[i]);
    }
    for (u32 i = 0; i < timerTags.keys.count; ++i)
    {
        if (timerTags.keys.items[i].BeginsWith(start) && HasTimer(timerTags.values.items[i]))
            doomedTimers.Add(timerTags.values.items[i]);
    }
    // At once where the scratch lists can be had; else last collected first, each on its own
    // (one destroyed with its parent is no longer in the set).
    if (!DestroyComponentsAtOnce(doomedComponents))
    {
        for (u32 i = doomedComponents.count; i-- > 0;)
            DestroyComponent(doomedComponents.items[i]);
    }
    if (!DestroyActionsAtOnce(doomedActions))
    {
        for (u32 i = doomedActions.count; i-- > 0;)
            DestroyAction(doomedActions.items[i]);
    }
    if (!DestroyTimersAtOnce(doomedTimers))
    {
        for (u32 i = doomedTimers.count; i-- > 0;)
            DestroyTimer(doomedTimers.items[i]);
    }
    doomedComponents.Clear(true);
    doomedActions.Clear(true);
    doomedTimers.Clear(true);
}
