// The script package "application": scripts reach its functions and constants as application.name.
// Its function and constant records are not written yet: both tables are empty.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"

namespace
{
class AIScriptAPI_Application final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "application"; }
    u32 GetFunctionCount() const override { return 0; }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32) const override { return nullptr; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Application package;
} // namespace

AIScriptPackage *AIScriptAPI::GetApplicationPackage()
{
    return &package;
}
