// The script package "navigation": scripts reach its functions and constants as navigation.name.
// Its function and constant records are not written yet: both tables are empty.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"

namespace
{
class AIScriptAPI_Navigation final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "navigation"; }
    u32 GetFunctionCount() const override { return 0; }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32) const override { return nullptr; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Navigation package;
} // namespace

AIScriptPackage *AIScriptAPI::GetNavigationPackage()
{
    return &package;
}
