// CacheManager: construction, settings and the file status.
#include "ClientCore/Cache/CacheManager.h"

CacheManager::CacheManager() : network(nullptr), kernel(nullptr), emptyOnQuit(0), checkHeaders(0) {}

CacheManager::~CacheManager() {}

bool CacheManager::Init(NetworkManager *networkManager, Kernel *owner)
{
    network = networkManager;
    kernel = owner;
    return true;
}

void CacheManager::Reset(const String &name)
{
    context = name;
}

// The cache holds no entries yet: every file is not present.
f32 CacheManager::GetFileStatus(const String &, bool)
{
    return -1.0f;
}
