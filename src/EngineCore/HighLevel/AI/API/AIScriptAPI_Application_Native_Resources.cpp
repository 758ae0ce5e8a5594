// The native callbacks of the application package that ask the resource factory about a
// resource by name and type. Names are used as given, not relative to the calling model.
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;

namespace
{
// Whether the factory holds the resource; it is not loaded for the question.
int ApplicationIsResourceLoaded(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const ResourceFactory *factory = ResourceContext::Get().factory;
    const char *name = a.Text(0);
    String view;
    return NativeCallback::Boolean(
        results[0], factory && name && factory->FindResource(a.Unsigned(1), String::Borrow(view, name)));
}

// No property has a value: always nil. A texture is found or loaded for the question and
// its reference given back at once, as the script function does.
int ApplicationGetResourceProperty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    ResourceFactory *factory = ResourceContext::Get().factory;
    const char *name = a.Text(0);
    String view;
    if (factory && name && a.Unsigned(1) == kResourceTexture)
    {
        if (Resource *texture = factory->GetResource(kResourceTexture, String::Borrow(view, name)))
            texture->Release();
    }
    return NativeCallback::Nil(results[0]);
}

const NativeCallback::Registration kApplicationResourceRegistrations[] = {
    {kNativeAPI_application_isResourceLoaded, ApplicationIsResourceLoaded},
    {kNativeAPI_application_getResourceProperty,
     NativeCallback::InGame<ApplicationGetResourceProperty, NativeCallback::NilResult>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetApplicationResourceRegistrations()
{
    return {kApplicationResourceRegistrations,
            sizeof(kApplicationResourceRegistrations) / sizeof(kApplicationResourceRegistrations[0])};
}
