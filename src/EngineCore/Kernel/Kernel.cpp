// The Kernel singleton: paths, client flags and the engine-wide services it owns.
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// Constructed during static initialisation, as the rest of the engine expects of it.
Kernel *const constructedBeforeMain = Kernel::GetInstance();
} // namespace

Kernel *Kernel::GetInstance()
{
    static Kernel instance;
    return &instance;
}

Kernel::Kernel() : clientFlag(1), embedded(0), fileManager(nullptr) {}

Kernel::~Kernel() {}

void Kernel::SetDataPath(const String &path)
{
    dataPath.Assign(path);
    if (dataPath.IsEmpty())
        return;
    char last = dataPath.GetBuffer()[dataPath.GetCharCount() - 1];
    if (last != '/' && last != '\\')
        dataPath.AppendChar('/');
}

void Kernel::OnCorruptedData() {}
