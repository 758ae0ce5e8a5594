// The plug-in certificate and signature checks: refusing stubs, each logging why.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Calls both PluginSecurity checks and expects each to return false and to warn on channel 1. The
// callback hands the channel to the test through lastChannel, whose starting value differs from 1
// so that a silent check is noticed.
u32 lastChannel = 0xFFFFFFFF;

void KeepChannel(u32 channel, const char *)
{
    lastChannel = channel;
}

TEST(PluginSecurityTest, ChecksRefuseAndSayWhy)
{
    paktest::LogCapture log;
    Log::SetWarningCallback(KeepChannel);
    String certificate("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    Buffer signature, signedData;
    signature.Append(4, "sign");
    signedData.Append(4, "data");

    EXPECT_FALSE(PluginSecurity::ValidateCertificate(certificate, true, true));
    EXPECT_EQ(lastChannel, 1u);
    // Without this reset the 1 left by the certificate check would satisfy the next comparison
    // even if the signature check logged nothing.
    lastChannel = 0xFFFFFFFF;
    EXPECT_FALSE(PluginSecurity::ValidateSignature(certificate, signature, signedData));
    EXPECT_EQ(lastChannel, 1u);

    Log::SetWarningCallback(nullptr);
    // The checks run a second time for their wording, because KeepChannel discards the text.
    paktest::LogCapture texts;
    PluginSecurity::ValidateCertificate(certificate, false, false);
    PluginSecurity::ValidateSignature(certificate, signature, signedData);
    EXPECT_TRUE(texts.Has("Certificate validation not supported in this version of the engine."));
    EXPECT_TRUE(texts.Has("Signature validation not supported in this version of the engine."));
}
} // namespace
