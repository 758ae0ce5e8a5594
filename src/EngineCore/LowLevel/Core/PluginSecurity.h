// Certificate and signature checks of native plug-ins: refusing stubs until a real check exists.
#pragma once

class Buffer;
class String;

// Neither check is implemented in this engine: both log that and answer false, so a
// plug-in that carries signature data is never taken as validated. The pack reader calls
// them for the signature blocks of a plug-in manifest, the game's manifest reader calls
// ValidateCertificate for the certificate of a manifest.
class PluginSecurity
{
  public:
    typedef bool (*CertificateCheck)(const String &certificate, bool checkChain, bool acceptUntrusted);
    typedef bool (*SignatureCheck)(const String &certificate, const Buffer &signature,
                                   const Buffer &signedData);

    // certificate: PEM text. checkChain asks for the issuer chain to be checked;
    // acceptUntrusted lets a certificate of an unknown issuer pass.
    static bool ValidateCertificate(const String &certificate, bool checkChain, bool acceptUntrusted);
    // signedData: the digest texts the signature covers; signature: its bytes, unscrambled.
    static bool ValidateSignature(const String &certificate, const Buffer &signature,
                                  const Buffer &signedData);

    // Test seam: replaces the two checks (null restores the refusing ones), so that tests
    // can see what would be checked and drive the paths of an accepted plug-in.
    static void SetChecks(CertificateCheck certificateCheck, SignatureCheck signatureCheck);
};
