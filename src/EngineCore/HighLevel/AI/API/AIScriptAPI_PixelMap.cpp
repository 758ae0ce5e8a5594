// The script package "pixelmap": scripts reach its functions and constants as pixelmap.name.
// Its function and constant records are not written yet: both tables are empty.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"

namespace
{
class AIScriptAPI_PixelMap final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "pixelmap"; }
    u32 GetFunctionCount() const override { return 0; }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32) const override { return nullptr; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_PixelMap package;
} // namespace

AIScriptPackage *AIScriptAPI::GetPixelMapPackage()
{
    return &package;
}
