// The script package "dynamics": what its files share (the controller an object argument
// names) and the joint records, which the package object places after the body records.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class DYNController;
class Object;
struct AIFunctionRecord;
struct lua_State;

namespace AIScriptAPI
{
namespace Dynamics
{
// The object an object handle argument names when it has a dynamics controller, and that
// controller; null (and `object` null) for a bad handle, a handle of another kind or an
// object without one.
DYNController *GetControllerArgument(lua_State *L, int index, Object **object = nullptr);

// The joint records, in their fixed order, and the two hidden aliases that end the package.
extern const AIFunctionRecord kJointFunctions[];
extern const u32 kJointFunctionCount;
extern const AIFunctionRecord kJointAliasFunctions[];
extern const u32 kJointAliasFunctionCount;
} // namespace Dynamics
} // namespace AIScriptAPI
