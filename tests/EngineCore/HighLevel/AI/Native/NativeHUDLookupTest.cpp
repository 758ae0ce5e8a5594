// The native callbacks of the hud package that find components, actions and timers by tag or
// position, a container's children and a list cell's text, and make components and actions:
// the current user taken for a user handle that names none, remote users, the address-ordered
// sets walked whole, the cells' bounds, the tags of new objects, and each callback beside its
// script twin from Lua.
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "NativeHUDFixture.h"

// Checks which object a lookup or creation callback reaches when three players each have a HUD:
// `user`, the separate current player, and one flagged as remote. SetUp prepares the players and
// two Lua helper functions; the tests then fill the HUDs with objects, often under equal tags, so
// that the object found tells whose HUD was searched. Found turns a callback's handle back into a
// pointer for direct comparison. The last test works from Lua, where the helpers turn handles into
// text so that a callback and its script twin can be compared.
class NativeHUDLookupTest : public NativeHUDFixture
{
  protected:
    void SetUp() override
    {
        // The base class comes first: it sets up the `user` and `tree` that the tests use, and the
        // checks below compare against `user`.
        NativeHUDFixture::SetUp();
        current = game->GetCurrentPlayer();
        // These are ASSERTs because the next lines and every test dereference the players. If the
        // current player were `user`, falling back to the current user would give the same object
        // as using the handle, and no test could tell them apart.
        ASSERT_NE(current, nullptr);
        ASSERT_NE(current, user) << "the lookups must show which user they took";
        remote = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        // The flag is what makes this player remote for the callbacks; it still has a HUD tree of
        // its own, which the tests fill directly.
        remote->flags |= kGamePlayerRemote;
        // Registered as globals of the Lua state, so that the script texts in the last test can
        // call them by name.
        lua_register(L, "hudLookupObject", PushObjectText);
        lua_register(L, "hudLookupMade", PushMadeText);
    }

    // What the callback's one result names as a `kind` object; null for nil and anything else.
    template <typename T>
    T *Found(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments, u8 kind)
    {
        // The callback is called directly instead of through Call, because the handle itself is
        // needed and not its text. The returned 1 is the number of results, and a lookup that
        // finds nothing still gives one, nil. With T as void, one loop can handle components,
        // actions and timers.
        QelX::AIVariable results[2];
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_EQ(callback(int(arguments.size()), arguments.data(), results), 1);
        return results[0].type == QelX::AIVariable::kTypeHandle
                   ? static_cast<T *>(engine->ResolveHandle(results[0], kind))
                   : nullptr;
    }

    // The entry of the handle at 1; null for anything else.
    static const AIHandleEntry *EntryOf(lua_State *L)
    {
        // A static function called by Lua has no fixture to ask, so the engine comes from the
        // script API. A handle travels in Lua as a light userdata whose pointer value is the
        // handle's number, and the cast through uintptr_t recovers it.
        AIEngine *engine = AIScriptAPI::GetEngine();
        return engine && lua_type(L, 1) == LUA_TLIGHTUSERDATA
                   ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, 1))))
                   : nullptr;
    }
    // hudLookupObject ( h ): the handle's kind and object address as text, "nil" for none.
    static int PushObjectText(lua_State *L)
    {
        const AIHandleEntry *entry = EntryOf(L);
        // The text starts as "nil" and is replaced only when the entry has an object, so a missing
        // entry and an empty one read the same. The low byte of the entry's kind is the object
        // kind; together with the address it tells whether two handles name the same object.
        char text[64] = "nil";
        if (entry && entry->object)
            std::snprintf(text, sizeof(text), "%u@%p", entry->kind & 0xFFu, entry->object);
        lua_pushstring(L, text);
        return 1;
    }
    // hudLookupMade ( h ): what a new component or action is (kind, tree, component type,
    // tag), not where it lives, so that two made alike read alike.
    static int PushMadeText(lua_State *L)
    {
        const AIHandleEntry *entry = EntryOf(L);
        char text[128] = "nil";
        // The object is an untyped pointer, so the kind has to be checked before the cast. The
        // tree's address is part of the text, which shows whose HUD received the object.
        if (entry && entry->object && (entry->kind & 0xFFu) == kAIHandleHUDComponent)
        {
            const HUDElement *c = static_cast<const HUDElement *>(entry->object);
            const char *tag = c->GetTree()->GetComponentTag(c);
            // An untagged object has a null tag, which must not reach %s, so "(none)" is written
            // instead.
            std::snprintf(text, sizeof(text), "component in %p type %u tag %s",
                          static_cast<const void *>(c->GetTree()), c->GetType(), tag ? tag : "(none)");
        }
        else if (entry && entry->object && (entry->kind & 0xFFu) == kAIHandleHUDAction)
        {
            const HUDAction *a = static_cast<const HUDAction *>(entry->object);
            const char *tag = a->GetOwner()->GetActionTag(a);
            std::snprintf(text, sizeof(text), "action in %p tag %s", static_cast<const void *>(a->GetOwner()),
                          tag ? tag : "(none)");
        }
        lua_pushstring(L, text);
        return 1;
    }

    // The player whose HUD is used when a user argument names no user; never the same as `user`.
    GamePlayer *current = nullptr;
    // A player flagged as remote, whose HUD the callbacks must neither search nor add to.
    GamePlayer *remote = nullptr;
};

TEST_F(NativeHUDLookupTest, TagLookupsTakeTheCurrentUserForAHandleThatNamesNoUser)
{
    // The tag "panel" is used in all three HUDs, so the pointer found shows which HUD was
    // searched. The tag "5" exists only in the current user's HUD, for the case with a number as
    // the tag.
    HUDTree *currentTree = current->GetHUDTree();
    HUDElement *mine = New(kHUDComponentLabel, "panel");
    HUDElement *theirs = currentTree->CreateComponent(kHUDComponentLabel, "panel");
    HUDElement *numbered = currentTree->CreateComponent(kHUDComponentLabel, "5");
    HUDAction *myAction = tree->CreateAction("panel");
    HUDAction *theirAction = currentTree->CreateAction("panel");
    HUDAction *numberedAction = currentTree->CreateAction("5");
    ASSERT_TRUE(theirs && numbered && myAction && theirAction && numberedAction);
    // The remote HUD holds the tag too, so a nil for that user means that the user was refused,
    // not that the tag was missing.
    remote->GetHUDTree()->CreateComponent(kHUDComponentLabel, "panel");
    remote->GetHUDTree()->CreateAction("panel");

    const QelX::AIVariable panel = NativeText("panel");
    // Each row gives the user and tag arguments and what both lookups must find, where null stands
    // for a nil result. Handles that name no user, On(mine) among them, fall back to the current
    // user, but a handle of a remote user does not. "Panel" finds nothing because tags are
    // compared with their case.
    const struct
    {
        const char *what;
        QelX::AIVariable user, tag;
        HUDElement *component;
        HUDAction *action;
    } cases[] = {
        {"the user's own", OnUser(user), panel, mine, myAction},
        {"nil: the current user", NativeNil(), panel, theirs, theirAction},
        {"handle 0", NativeHandle(0), panel, theirs, theirAction},
        {"a handle past the table", Bad(), panel, theirs, theirAction},
        {"a handle of another kind", On(mine), panel, theirs, theirAction},
        {"a number tag is its text", NativeNil(), NativeNumber(5), numbered, numberedAction},
        {"a remote user is not replaced", OnUser(remote), panel, nullptr, nullptr},
        {"no such tag", OnUser(user), NativeText("Panel"), nullptr, nullptr},
        {"no tag", OnUser(user), NativeNil(), nullptr, nullptr},
        {"a handle as the tag", OnUser(user), OnUser(user), nullptr, nullptr},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(Found<HUDElement>(kNativeAPI_hud_getComponent, {c.user, c.tag}, kAIHandleHUDComponent),
                  c.component)
            << c.what;
        EXPECT_EQ(Found<HUDAction>(kNativeAPI_hud_getAction, {c.user, c.tag}, kAIHandleHUDAction), c.action)
            << c.what;
    }

    // A current user added for a remote player is no fallback either.
    current->flags |= kGamePlayerRemote;
    // "panel" is still in the current user's HUD, so only the flag set above can turn these
    // results into nil.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponent, {NativeNil(), panel}), "nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getAction, {NativeNil(), panel}), "nil");
    current->flags &= ~u32(kGamePlayerRemote);
}

// Which object comes first in a set is the addresses' order: each index must give another
// object of the set, and the indices below the count must give them all.
TEST_F(NativeHUDLookupTest, PositionalLookupsWalkEachSetWholeAndTakeOnlyTheNamedUser)
{
    // The three sets differ in size, 5, 4 and 3, so a callback that walked the wrong kind of
    // object would fail on the count as well.
    std::set<void *> components, actions, timers;
    for (int i = 0; i < 5; ++i)
        components.insert(New(kHUDComponentLabel));
    for (int i = 0; i < 4; ++i)
        actions.insert(tree->CreateAction(nullptr));
    for (int i = 0; i < 3; ++i)
        timers.insert(tree->CreateTimer(nullptr));
    // One object of each kind in the other two HUDs makes the nil results at the end of the loop
    // meaningful: there would be something to return if the wrong HUD were used.
    for (HUDTree *other : {current->GetHUDTree(), remote->GetHUDTree()})
    {
        other->CreateComponent(kHUDComponentLabel, nullptr);
        other->CreateAction(nullptr);
        other->CreateTimer(nullptr);
    }
    // `made` refers to the sets above, and the counts are read here, after every object has been
    // made. Objects added to the tree later would make `count` wrong.
    const struct
    {
        NativeAPIIdentifier identifier;
        u8 kind;
        const std::set<void *> &made;
        u32 count;
    } sets[] = {
        {kNativeAPI_hud_getComponentAt, kAIHandleHUDComponent, components, tree->GetComponentCount()},
        {kNativeAPI_hud_getActionAt, kAIHandleHUDAction, actions, tree->GetActionCount()},
        {kNativeAPI_hud_getTimerAt, kAIHandleHUDTimer, timers, tree->GetTimerCount()},
    };
    const QelX::AIVariable u = OnUser(user);
    for (const auto &s : sets)
    {
        const std::string what = Slot(s.identifier);
        // The walk below relies on the tree holding exactly the objects made here; one left from
        // elsewhere would shift the indices and not be found in `made`.
        ASSERT_EQ(s.count, s.made.size()) << what << ": the user's HUD holds only what the test made";
        std::set<void *> walked;
        // insert reports false for an address already seen, so a repeated object fails at its own
        // index. As many different members as the set has must then add up to the whole set.
        for (u32 i = 0; i < s.count; ++i)
        {
            void *found = Found<void>(s.identifier, {u, NativeNumber(f32(i))}, s.kind);
            EXPECT_EQ(s.made.count(found), 1u) << what << " index " << i;
            EXPECT_TRUE(walked.insert(found).second) << what << " index " << i << " gave an object twice";
        }
        EXPECT_EQ(walked, s.made) << what;
        // Valid indices end at count - 1; with five components, index 5 already gives nil.
        EXPECT_EQ(Call(s.identifier, {u, NativeNumber(f32(s.count))}), "nil") << what << ": the count";
        // A negative index is raised to 0 and a fraction is dropped, so -1 finds what 0 finds and
        // 1.9 what 1 finds. Infinity must give nil and not wrap round to some valid index.
        void *first = Found<void>(s.identifier, {u, NativeNumber(0)}, s.kind);
        EXPECT_EQ(Found<void>(s.identifier, {u, NativeNumber(-1)}, s.kind), first) << what << ": -1 reads 0";
        EXPECT_EQ(Found<void>(s.identifier, {u, NativeNumber(1.9f)}, s.kind),
                  Found<void>(s.identifier, {u, NativeNumber(1)}, s.kind))
            << what << ": 1.9 reads 1";
        EXPECT_EQ(Call(s.identifier, {u, NativeNumber(std::numeric_limits<f32>::infinity())}), "nil") << what;
        // Only a handle that names a local user: the current user has one of each as well.
        EXPECT_EQ(Call(s.identifier, {NativeNil(), NativeNumber(0)}), "nil") << what << ": nil";
        EXPECT_EQ(Call(s.identifier, {OnUser(remote), NativeNumber(0)}), "nil") << what << ": remote";
        // The component belongs to the right user's HUD, but its handle does not name a user, and
        // positional lookups have no fallback. The tag lookups, given such a handle, search the
        // current user's HUD.
        EXPECT_EQ(Call(s.identifier, {On(tree->GetComponentAt(0)), NativeNumber(0)}), "nil")
            << what << ": a component handle";
    }
}

// Two kinds of indexed reading are checked here: children of a container, where nothing found is
// nil, and texts of list cells, where nothing found is an empty string.
TEST_F(NativeHUDLookupTest, ContainerChildrenAndListCellTexts)
{
    HUDElement *container = New(kHUDComponentContainer);
    HUDElement *first = New(kHUDComponentLabel), *second = New(kHUDComponentButton);
    container->AddChild(first);
    container->AddChild(second);
    ASSERT_EQ(container->GetChildCount(), 2u);
    const QelX::AIVariable h = On(container);
    // The two results are compared as a set because the order of the children is not assumed. If
    // both indices gave the same child, the set would have one member and the comparison would
    // fail.
    std::set<HUDElement *> children = {
        Found<HUDElement>(kNativeAPI_hud_getContainerChildAt, {h, NativeNumber(0)}, kAIHandleHUDComponent),
        Found<HUDElement>(kNativeAPI_hud_getContainerChildAt, {h, NativeNumber(1)}, kAIHandleHUDComponent)};
    EXPECT_EQ(children, (std::set<HUDElement *>{first, second}));
    // Two children have indices 0 and 1, so 2 is the first past the end, while -1 is read as 0.
    EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildAt, {h, NativeNumber(2)}), "nil");
    EXPECT_EQ(
        Found<HUDElement>(kNativeAPI_hud_getContainerChildAt, {h, NativeNumber(-1)}, kAIHandleHUDComponent),
        Found<HUDElement>(kNativeAPI_hud_getContainerChildAt, {h, NativeNumber(0)}, kAIHandleHUDComponent));
    // A label has no children, so even the indices that would be valid, or be raised to 0, give
    // nil.
    for (const f32 index : {0.0f, 1.0f, 5.0f, -1.0f})
        EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildAt, {On(first), NativeNumber(index)}), "nil")
            << "a label, index " << index;
    EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildAt, {OnUser(user), NativeNumber(0)}), "nil");

    // Row 0 holds three texts, the middle one empty; row 1 one text.
    HUDElement *list = New(kHUDComponentList);
    list->AddListItem(String("a0"), nullptr);
    // Writing the text of column 2 in a row that has one text lengthens the row to three and
    // leaves column 1 empty. The ASSERTs below pin this down, because the table relies on the rows
    // having different lengths.
    list->SetListItemTextAt(0, 2, String("a2"));
    list->AddListItem(String("b0"), nullptr);
    ASSERT_EQ(list->GetListItemAt(0).texts.count, 3u);
    ASSERT_EQ(list->GetListItemAt(1).texts.count, 1u);
    // The expected text is s followed by the string, so a lone "s" is an empty string and not nil.
    // It is the answer for an empty cell, a row or column past the end, a component that is no
    // list and a bad handle. Row -1 and column -5 are both read as 0 and give "a0"; row 1.7 and
    // column 0.2 are cut to 1 and 0 and give "b0".
    const struct
    {
        QelX::AIVariable component;
        f32 row, column;
        const char *text;
    } cells[] = {
        {On(list), 0, 0, "sa0"},   {On(list), 0, 1, "s"},
        {On(list), 0, 2, "sa2"},   {On(list), 0, 3, "s"},
        {On(list), 1, 0, "sb0"},   {On(list), 1, 1, "s"}, // fewer texts than column + 1
        {On(list), 2, 0, "s"},                            // past the rows
        {On(list), -1, -5, "sa0"}, {On(list), 1.7f, 0.2f, "sb0"},
        {On(first), 0, 0, "s"}, // not a list
        {Bad(), 0, 0, "s"},        {OnUser(user), 0, 0, "s"},
    };
    for (const auto &c : cells)
        EXPECT_EQ(Call(kNativeAPI_hud_getListItemTextAt,
                       {c.component, NativeNumber(c.row), NativeNumber(c.column)}),
                  c.text)
            << c.row << ", " << c.column;
}

TEST_F(NativeHUDLookupTest, NewComponentsAndActionsTakeTheirTagsByArgumentCount)
{
    const QelX::AIVariable u = OnUser(user);
    // The checks below compare with this starting count, so they hold whatever the HUD already
    // contains.
    const u32 components = tree->GetComponentCount();

    HUDElement *plain = Found<HUDElement>(kNativeAPI_hud_newComponent, {u, NativeNumber(kHUDComponentLabel)},
                                          kAIHandleHUDComponent);
    ASSERT_NE(plain, nullptr) << "two arguments";
    EXPECT_EQ(plain->GetType(), kHUDComponentLabel);
    EXPECT_EQ(plain->GetTree(), tree);
    EXPECT_EQ(tree->GetComponentTag(plain), nullptr) << "untagged";

    HUDElement *tagged =
        Found<HUDElement>(kNativeAPI_hud_newComponent,
                          {u, NativeNumber(kHUDComponentButton), NativeText("ok")}, kAIHandleHUDComponent);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tree->GetComponent("ok"), tagged);
    HUDElement *numbered =
        Found<HUDElement>(kNativeAPI_hud_newComponent,
                          {u, NativeNumber(kHUDComponentLabel), NativeNumber(12)}, kAIHandleHUDComponent);
    EXPECT_EQ(tree->GetComponent("12"), numbered) << "a number tag is its text";
    // A third argument is present here but nil, which has to give an untagged component and not a
    // refusal.
    HUDElement *nilTag =
        Found<HUDElement>(kNativeAPI_hud_newComponent, {u, NativeNumber(kHUDComponentLabel), NativeNil()},
                          kAIHandleHUDComponent);
    ASSERT_NE(nilTag, nullptr);
    EXPECT_EQ(tree->GetComponentTag(nilTag), nullptr) << "a nil tag";
    // The four are the plain, the tagged, the numbered and the nil-tagged component.
    EXPECT_EQ(tree->GetComponentCount(), components + 4);

    // Clearing the log first means the count of 1 below can come only from the refused creation.
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_hud_newComponent, {u, NativeNumber(kHUDComponentLabel), NativeText("ok")}),
              "nil");
    EXPECT_EQ(log.Count(log.warnings, "Could not create component : tag 'ok' already in use"), 1u);
    // The refused creation must not take the tag away from its first holder.
    EXPECT_EQ(tree->GetComponent("ok"), tagged);
    // Cut to one byte, 256 + kHUDComponentLabel would be a valid label, so the number has to be
    // checked before it is narrowed.
    EXPECT_EQ(Call(kNativeAPI_hud_newComponent, {u, NativeNumber(256 + kHUDComponentLabel)}), "nil")
        << "a kind above 255";
    EXPECT_EQ(Call(kNativeAPI_hud_newComponent, {OnUser(remote), NativeNumber(kHUDComponentLabel)}), "nil");
    // Nothing was ever made in the remote HUD in this test, so a count of 0 shows that the refusal
    // created nothing there.
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
    // Still four more than at the start: the duplicate tag, the kind above 255 and the remote user
    // each left the tree as it was.
    EXPECT_EQ(tree->GetComponentCount(), components + 4);
    HUDElement *theirs = Found<HUDElement>(
        kNativeAPI_hud_newComponent, {NativeNil(), NativeNumber(kHUDComponentLabel)}, kAIHandleHUDComponent);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->GetTree(), current->GetHUDTree()) << "nil: the current user";

    // An action is tagged only by exactly two arguments.
    const u32 actions = tree->GetActionCount();
    HUDAction *go = Found<HUDAction>(kNativeAPI_hud_newAction, {u, NativeText("go")}, kAIHandleHUDAction);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(tree->GetAction("go"), go);
    // The extra nil turns off the tag although "three" is a usable one. For an action the number
    // of arguments decides, whereas a component given a nil tag is untagged because of the value.
    HUDAction *three =
        Found<HUDAction>(kNativeAPI_hud_newAction, {u, NativeText("three"), NativeNil()}, kAIHandleHUDAction);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(tree->GetActionTag(three), nullptr) << "three arguments: untagged";
    EXPECT_EQ(tree->GetAction("three"), nullptr);
    HUDAction *one = Found<HUDAction>(kNativeAPI_hud_newAction, {u}, kAIHandleHUDAction);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(tree->GetActionTag(one), nullptr) << "one argument: untagged";
    // The tagged one and the two untagged ones; all three calls made an action.
    EXPECT_EQ(tree->GetActionCount(), actions + 3);

    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_hud_newAction, {u, NativeText("go")}), "nil");
    EXPECT_EQ(log.Count(log.warnings, "Could not create action : tag 'go' already in use"), 1u);
    EXPECT_EQ(Call(kNativeAPI_hud_newAction, {OnUser(remote), NativeText("r")}), "nil");
    EXPECT_EQ(remote->GetHUDTree()->GetActionCount(), 0u);
    // "go" is already taken in the user's HUD, yet this succeeds, because a tag has to be unique
    // only within one HUD and the bad handle leads to the current user's.
    HUDAction *theirAction =
        Found<HUDAction>(kNativeAPI_hud_newAction, {Bad(), NativeText("go")}, kAIHandleHUDAction);
    ASSERT_NE(theirAction, nullptr);
    EXPECT_EQ(current->GetHUDTree()->GetAction("go"), theirAction) << "a bad handle: the current user";
    EXPECT_EQ(tree->GetActionCount(), actions + 3);
}

TEST_F(NativeHUDLookupTest, TwinsFindAndMakeTheSameObjects)
{
    // The user's HUD ends up with three components and two timers, which makes "u, 3" for
    // components and "u, 2" for timers the first indices past the end in the table below.
    HUDElement *container = New(kHUDComponentContainer, "C");
    HUDElement *list = New(kHUDComponentList, "L");
    container->AddChild(New(kHUDComponentLabel, "B"));
    list->AddListItem(String("a0"), nullptr);
    list->SetListItemTextAt(0, 2, String("a2"));
    tree->CreateAction("go");
    tree->CreateTimer(nullptr);
    tree->CreateTimer(nullptr);
    // The current user gets the same tags, so "nil, 'C'" and "L, 'C'" find an object there, at
    // another address than the one "u, 'C'" finds.
    current->GetHUDTree()->CreateComponent(kHUDComponentLabel, "C");
    current->GetHUDTree()->CreateAction("go");
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } lookups[] = {
        {"getComponent", kNativeAPI_hud_getComponent, "u, 'C'"},
        {"getComponent", kNativeAPI_hud_getComponent, "nil, 'C'"},
        {"getComponent", kNativeAPI_hud_getComponent, "L, 'C'"},
        {"getComponent", kNativeAPI_hud_getComponent, "u, 'X'"},
        {"getAction", kNativeAPI_hud_getAction, "u, 'go'"},
        {"getAction", kNativeAPI_hud_getAction, "nil, 'go'"},
        {"getComponentAt", kNativeAPI_hud_getComponentAt, "u, 2"},
        {"getComponentAt", kNativeAPI_hud_getComponentAt, "u, -1"},
        {"getComponentAt", kNativeAPI_hud_getComponentAt, "u, 3"},
        {"getComponentAt", kNativeAPI_hud_getComponentAt, "nil, 0"},
        {"getActionAt", kNativeAPI_hud_getActionAt, "u, 0"},
        {"getTimerAt", kNativeAPI_hud_getTimerAt, "u, 1"},
        {"getTimerAt", kNativeAPI_hud_getTimerAt, "u, 2"},
        {"getContainerChildAt", kNativeAPI_hud_getContainerChildAt, "C, 0"},
        {"getContainerChildAt", kNativeAPI_hud_getContainerChildAt, "L, 0"},
    };
    for (const auto &t : lookups)
    {
        // Both results pass through hudLookupObject, so the comparison is about the object's kind
        // and address and not about the handle that each call happened to return.
        const std::vector<std::string> traced =
            Lua("trace ( hudLookupObject ( qeltest.call ( " + Slot(t.identifier) + ", " + t.arguments +
                    " ) ) )\ntrace ( hudLookupObject ( hud." + t.function + " ( " + t.arguments + " ) ) )",
                {"C", "L"});
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
    // Cell texts are plain strings, so they can be traced as they are, without the helper.
    ExpectTwinResults(
        {
            {"getListItemTextAt", kNativeAPI_hud_getListItemTextAt, "L, 0, 2"},
            {"getListItemTextAt", kNativeAPI_hud_getListItemTextAt, "L, 0, 1"},
            {"getListItemTextAt", kNativeAPI_hud_getListItemTextAt, "L, 0, 3"},
            {"getListItemTextAt", kNativeAPI_hud_getListItemTextAt, "L, 1, 0"},
            {"getListItemTextAt", kNativeAPI_hud_getListItemTextAt, "C, 0, 0"},
        },
        {"C", "L"});

    // Each made object is destroyed before its twin is made, so a tag is free for both.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
        const char *destroy;
    } creations[] = {
        {"newComponent", kNativeAPI_hud_newComponent, "u, 4", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "u, 2, 'T'", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "u, 2, 7", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "u, 2, nil", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "nil, 3, 'T'", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "u, 4, 'C'", "destroyComponent"},
        {"newComponent", kNativeAPI_hud_newComponent, "u, 300", "destroyComponent"},
        {"newAction", kNativeAPI_hud_newAction, "u, 'T'", "destroyAction"},
        {"newAction", kNativeAPI_hud_newAction, "u, 'T', 1", "destroyAction"},
        {"newAction", kNativeAPI_hud_newAction, "u", "destroyAction"},
        {"newAction", kNativeAPI_hud_newAction, "L, 'T'", "destroyAction"},
        {"newAction", kNativeAPI_hud_newAction, "u, 'go'", "destroyAction"},
    };
    for (const auto &t : creations)
    {
        // A refused creation leaves `made` as nil, and the condition then skips the destroy call.
        const std::string destroy = std::string(" if made then hud.") + t.destroy + " ( made ) end\n";
        const std::vector<std::string> traced =
            Lua("local made = qeltest.call ( " + Slot(t.identifier) + ", " + t.arguments +
                    " )\ntrace ( hudLookupMade ( made ) )\n" + destroy + "made = hud." + t.function + " ( " +
                    t.arguments + " )\ntrace ( hudLookupMade ( made ) )\n" + destroy,
                {"C", "L"});
        // A refused creation is traced as "nil", so two entries are expected in every case.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
}
