// Certificate and signature checks of native plug-ins: the refusing stubs and their test seam.
#include "EngineCore/LowLevel/Core/PluginSecurity.h"

#include <atomic>

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Routes each check through a replaceable function pointer: when SetChecks has installed one, its
// verdict is returned as is, otherwise the call logs a warning and refuses. The two pointers are
// independent, so one check can be replaced while the other still refuses.
std::atomic<PluginSecurity::CertificateCheck> certificateOverride(nullptr);
std::atomic<PluginSecurity::SignatureCheck> signatureOverride(nullptr);
} // namespace

bool PluginSecurity::ValidateCertificate(const String &certificate, bool checkChain, bool acceptUntrusted)
{
    // Loaded once into a local, so the pointer tested is the one called even if SetChecks swaps it
    // meanwhile; acquire pairs with the release store there.
    if (CertificateCheck check = certificateOverride.load(std::memory_order_acquire))
        return check(certificate, checkChain, acceptUntrusted);
    Log::Warning(kLogDebug, "Certificate validation not supported in this version of the engine.");
    return false;
}

bool PluginSecurity::ValidateSignature(const String &certificate, const Buffer &signature,
                                       const Buffer &signedData)
{
    if (SignatureCheck check = signatureOverride.load(std::memory_order_acquire))
        return check(certificate, signature, signedData);
    Log::Warning(kLogDebug, "Signature validation not supported in this version of the engine.");
    return false;
}

void PluginSecurity::SetChecks(CertificateCheck certificateCheck, SignatureCheck signatureCheck)
{
    certificateOverride.store(certificateCheck, std::memory_order_release);
    signatureOverride.store(signatureCheck, std::memory_order_release);
}
