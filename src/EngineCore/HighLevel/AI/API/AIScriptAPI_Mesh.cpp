// The script package "mesh": scripts reach its functions and constants as mesh.name.
// Its function and constant records are not written yet: both tables are empty.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"

namespace
{
class AIScriptAPI_Mesh final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "mesh"; }
    u32 GetFunctionCount() const override { return 0; }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32) const override { return nullptr; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Mesh package;
} // namespace

AIScriptPackage *AIScriptAPI::GetMeshPackage()
{
    return &package;
}
