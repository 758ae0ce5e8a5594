// AIScriptPackage: base of the script packages (object, hud, scene...) and their records.
#pragma once

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/LowLevel/Core/Types.h"

// One Lua-callable function of a package. The texts describe it for tools; "" when absent.
struct AIFunctionRecord
{
    // The name inside the package ("changeClip").
    const char *name;
    lua_CFunction function;
    // Result names separated by ", " ("bHit, x, y, z").
    const char *results;
    // Argument names separated by ", " ("hObject, nBlendLayer, nClipIndex").
    const char *arguments;
    // A remark such as "Deprecated".
    const char *note;
    // 1 keeps the function out of listings; scripts call it like any other.
    u32 hidden;
};

// One named constant of a package: a number, or a text that lives as long as the program.
struct AIConstantRecord
{
    enum : u32
    {
        kTypeNumber = 1,
        kTypeString = 2,
    };

    union Value
    {
        constexpr Value(f32 n) : number(n) {}
        constexpr Value(const char *t) : text(t) {}
        f32 number;
        const char *text;
    };

    // "kPlaybackModeLoop".
    const char *name;
    u32 type;
    Value value;
    // 1 keeps the constant out of listings; scripts read it like any other.
    u32 hidden;
};

// A package answers its name and two static tables. Records are read by index below the
// counts, without a bounds test. Packages are static singletons: nothing is owned.
class AIScriptPackage
{
  public:
    AIScriptPackage() = default;
    virtual ~AIScriptPackage() = default;
    AIScriptPackage(const AIScriptPackage &) = delete;
    AIScriptPackage &operator=(const AIScriptPackage &) = delete;

    // The name scripts write before the dot ("object").
    virtual const char *GetName() const = 0;
    // A description for tools; no package has one.
    virtual const char *GetInfoText() const { return ""; }
    virtual u32 GetFunctionCount() const = 0;
    virtual u32 GetConstantCount() const = 0;
    virtual const AIFunctionRecord *GetFunction(u32 index) const = 0;
    virtual const AIConstantRecord *GetConstant(u32 index) const = 0;
};
