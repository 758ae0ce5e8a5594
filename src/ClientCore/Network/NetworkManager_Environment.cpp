// NetworkManager: the network environment document, the authentication server's answer
// that names the game servers, the environment, authentication and data servers and the
// local user.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLText.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
// The attributes that carry session tokens: never written to the log.
const char *const kSecretAttributes[] = {"s", "session", "ids"};
// FirstValue tries the names in array order, so the short spelling wins when an element carries
// both.
const char *const kAddressAttributes[] = {"u", "url"};
const char *const kNameAttributes[] = {"n", "name"};
const char *const kMethodAttributes[] = {"m", "method"};
const char *const kUserIDAttributes[] = {"idu", "userId"};
const char kMask[] = "***";

// Skips an attribute that is present but empty, so u="" with url="host" gives "host". The result
// is never null: callers test its first character for a missing value.
template <u32 N> const char *FirstValue(const XMLNode *node, const char *const (&names)[N])
{
    for (const char *name : names)
    {
        const char *value = node->GetValue(name);
        if (value && *value)
            return value;
    }
    return "";
}

// A candidate preceded by one of these characters is the tail of a longer name, so the "s" that
// ends "ids" or "x:s" is not taken for the session attribute.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// The length of one of the attribute names at `p`, followed (after blanks) by "=", or 0.
template <u32 N>
u32 MatchAttributeName(const char *const (&names)[N], const char *text, const char *p, const char *end)
{
    // The test p > text keeps p[-1] from reading in front of the text.
    if (p > text && IsNameChar(p[-1]))
        return 0;
    for (const char *name : names)
    {
        const u32 length = (u32)std::strlen(name);
        // At least one character must follow the name, which also keeps memcmp inside the text.
        if (*p != *name || (u32)(end - p) <= length || std::memcmp(p, name, length) != 0)
            continue;
        // The "=" test settles prefixes: in session="x" the name "s" is followed by "e", so the
        // loop goes on to "session". The order of the names therefore does not affect the match.
        const char *after = XMLText::SkipBlanks(p + length, end);
        // The result covers the name, the blanks and the "=", so s = "x" gives 3 and the caller
        // continues just behind the sign.
        if (after < end && *after == '=')
            return (u32)(after + 1 - p);
    }
    return 0;
}

// Appends [begin, end) as LogURL masks a URL.
bool AppendMaskedURL(Buffer &out, const char *begin, const char *end)
{
    // The first call has no output and only measures; the second writes into the space made for
    // it.
    const u64 length = LogURL::Mask(begin, (u64)(end - begin), nullptr, 0);
    const u64 at = out.GetSize();
    // The sum is taken in 64 bits so that it cannot wrap before it is compared with the 32-bit
    // limit of a Buffer size.
    if (at + length > 0xFFFFFFFFull || !out.Reserve((u32)(at + length)))
        return false;
    out.SetSize((u32)(at + length));
    // GetData is asked for only after Reserve, because growing the buffer may move its storage.
    LogURL::Mask(begin, (u64)(end - begin), reinterpret_cast<char *>(out.GetData()) + at, length);
    return true;
}

// The text with the value of every "s", "session" and "ids" attribute replaced by "***",
// and every "u" and "url" address and every text between tags (a value, which may be an
// address too) masked as LogURL masks a URL, read the way the XML parser reads attribute
// values (quoted up to the same quote, with the parser's escape; unquoted up to a space or
// ">"). Text that only looks like such an attribute is masked too: the copy is for the log
// alone.
String MaskSecrets(const String &text)
{
    // Built in a Buffer, which grows by doubling, and made a String once.
    Buffer out;
    const char *begin = text.GetBuffer();
    const char *end = begin + text.GetCharCount();
    // Everything before this pointer is already in the output, as it was or masked. Each step
    // appends from here to the start of the next masked range, then moves it to that range's end.
    const char *copied = begin;
    bool whole = out.Reserve((u32)(end - begin) + 1);
    for (const char *p = begin; p < end && whole; ++p)
    {
        // The start of the text counts as text between tags, so an answer that is a bare address
        // without any markup is masked as well.
        if (p == begin || *p == '>')
        {
            // A text up to the next tag.
            const char *from = *p == '>' ? p + 1 : p;
            const char *to = from;
            while (to < end && *to != '<')
                ++to;
            whole = out.Append((u32)(from - copied), copied) && AppendMaskedURL(out, from, to);
            copied = to;
            // The loop's ++p then lands on the "<". When the text opens with "<" nothing was
            // consumed, and p must stay: stepping back would repeat the same position for ever.
            p = to > p ? to - 1 : p;
            continue;
        }
        const u32 secretLength = MatchAttributeName(kSecretAttributes, begin, p, end);
        // An address is looked for only when no secret matched, so at most one length is non-zero
        // and their sum is the length of the match.
        const u32 addressLength = secretLength ? 0 : MatchAttributeName(kAddressAttributes, begin, p, end);
        const u32 nameLength = secretLength + addressLength;
        if (!nameLength)
            continue;
        const char *value = XMLText::SkipBlanks(p + nameLength, end);
        const char *valueEnd = end;
        if (value < end && (*value == '"' || *value == '\''))
        {
            // Both quotes stay outside the replaced range: s="abc" becomes s="***". After the
            // step, value[-1] is the opening quote, which ScanTo looks for again.
            ++value;
            valueEnd = XMLText::ScanTo(value, end, value[-1], XMLText::kTextEscape);
        }
        else
        {
            valueEnd = value;
            while (valueEnd < end && *valueEnd != ' ' && *valueEnd != '>')
                ++valueEnd;
        }
        // The size without the terminator keeps a zero byte out of the log text. A secret's mask
        // has a fixed length, so it does not show how long the token was.
        whole = out.Append((u32)(value - copied), copied) &&
                (secretLength ? out.Append(sizeof(kMask) - 1, kMask) : AppendMaskedURL(out, value, valueEnd));
        copied = valueEnd;
        // Resumes exactly at the end of the value. In s=abc>text that is the ">", which has to be
        // seen to mask the text behind it.
        p = valueEnd > p ? valueEnd - 1 : p;
    }
    String masked;
    // Without memory for the copy nothing of the text is logged.
    if (whole && out.Append((u32)(end - copied), copied))
        masked.AppendBytes(out.GetSize(), out.GetData());
    return masked;
}

// A user id as a 32-bit strtoul reads it: "-1" and anything past 32 bits give 4294967295.
u32 ReadUserID(const char *text)
{
    // Blanks and the sign are read by hand because strtoull accepts both itself; the digit test
    // below then turns "--1" or "+ 5" into 0.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an older ERANGE would
    // be mistaken for this call's.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    // Unsigned negation wraps: "-5" gives 4294967291. Characters after the digits are ignored, so
    // "12abc" gives 12.
    return negative ? (u32)(0u - (u32)value) : (u32)value;
}

bool IsLocal(const char *address)
{
    return String(address).Compare(String("LOCAL"), false) == 0;
}

// Applies the environment document's elements to the environment and the game manager.
class EnvironmentDocument
{
  public:
    // Holds references and a plain pointer and owns nothing, so it must not outlive the call that
    // builds it. The kernel may be null.
    EnvironmentDocument(NetworkEnvironment &environment, GameManager &gameManager, Kernel *kernel)
        : environment(environment), gameManager(gameManager), kernel(kernel)
    {
    }

    // A null list is treated as empty, and elements with other names are skipped. Elements apply
    // in document order, which matters for the data server's key.
    void ApplyServers(const XMLNode *list)
    {
        for (u32 i = 0; list && i < list->GetChildCount(); ++i)
        {
            const XMLNode *node = list->GetChildAt(i);
            const String &name = node->GetName();
            if (name.Equals("SS") || name.Equals("QelServer") || name.Equals("S"))
                ApplyGameServer(node);
            else if (name.Equals("ES") || name.Equals("EnvServer") || name.Equals("I"))
                ApplyEnvironmentServer(node);
            else if (name.Equals("AS") || name.Equals("AuthServer"))
                ApplyAuthServer(node);
            else if (name.Equals("DS") || name.Equals("DataServer"))
                ApplyDataServer(node);
        }
    }

    void ApplyUsers(const XMLNode *list)
    {
        for (u32 i = 0; list && i < list->GetChildCount(); ++i)
        {
            const XMLNode *node = list->GetChildAt(i);
            if (node->GetName().Equals("L") || node->GetName().Equals("Local"))
                ApplyLocalUser(FirstValue(node, kUserIDAttributes));
        }
    }

  private:
    void ApplyGameServer(const XMLNode *node)
    {
        const char *address = FirstValue(node, kAddressAttributes);
        if (!*address)
            return;
        const char *name = FirstValue(node, kNameAttributes);
        // A game server is keyed by its name, while the other three kinds are keyed by their
        // address. Two elements with the same name share a key.
        const u32 key = CRC32::ComputeString(name);
        NetworkHost *record = environment.AddServer(key);
        if (!record)
            return;
        NetworkManager::SplitHostPort(String(address), record->host, record->port);
        record->name.AssignText(name);
        record->session.AssignText(FirstValue(node, kSecretAttributes));
        // CopyLearnedServers uses this key to find or add the server in the kernel's table.
        record->key = key;
        if (record->session.IsEmpty())
            return;
        const u32 sessionKey = CRC32::ComputeString(record->session.GetBuffer());
        // A session already listed is reused, so AddKey runs only for a new key. If it fails, the
        // server stays recorded without this session.
        if (!record->sessions.FindValue(sessionKey) && !record->sessions.AddKey(sessionKey))
            return;
        record->sessions.FindValue(sessionKey)->name = record->session;
    }

    void ApplyEnvironmentServer(const XMLNode *node)
    {
        const char *address = FirstValue(node, kAddressAttributes);
        if (!*address)
        {
            Log::Warning(kLogNetworkConfig,
                         "Malformed network configuration (Environnement Server address missing).");
            return;
        }
        // A missing method, or one other than POST, selects the XML field. The mode is set before
        // the LOCAL test, so it applies to a local server too.
        gameManager.SetEnvironmentUploadMode(
            String(FirstValue(node, kMethodAttributes)).Compare(String("POST"), false) == 0
                ? GameManager::kUploadFormFields
                : GameManager::kUploadXMLField);
        if (IsLocal(address))
        {
            environment.environmentServerKey = 0;
            return;
        }
        environment.environmentServerKey = CRC32::ComputeString(address);
        // Without a data server of its own the environment server's key serves for both. A data
        // server element read later replaces it.
        if (environment.dataServerKey == 0)
            environment.dataServerKey = environment.environmentServerKey;
        NetworkHost *record = environment.GetEnvironmentServerHost();
        if (!record)
            return;
        // SyncServerTable derives a key from this URL and, when it differs from
        // environmentServerKey, takes over the table's URL and clears the host's session. The
        // table must therefore follow the document.
        if (NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr)
            table->environmentURL = address;
        record->host = address;
        record->session = FirstValue(node, kSecretAttributes);
    }

    void ApplyAuthServer(const XMLNode *node)
    {
        const char *address = FirstValue(node, kAddressAttributes);
        if (!*address)
        {
            Log::Warning(kLogNetworkConfig,
                         "Malformed network configuration (Authenticate Server address missing).");
            return;
        }
        // The key is set before the host record is requested, as OnAuthenticate does when it names
        // a new server.
        environment.authServerKey = CRC32::ComputeString(address);
        SetServiceRecord(environment.GetAuthServerHost(), address, node);
    }

    void ApplyDataServer(const XMLNode *node)
    {
        const char *address = FirstValue(node, kAddressAttributes);
        if (!*address)
        {
            Log::Warning(kLogNetworkConfig, "Malformed network configuration (Data Server address missing).");
            return;
        }
        if (IsLocal(address))
        {
            environment.dataServerKey = 0;
            return;
        }
        environment.dataServerKey = CRC32::ComputeString(address);
        SetServiceRecord(environment.GetDataServerHost(), address, node);
    }

    // The address is stored whole, without the host and port split that game servers get. A
    // missing session attribute replaces the earlier session with an empty one.
    static void SetServiceRecord(NetworkHost *record, const char *address, const XMLNode *node)
    {
        if (!record)
            return;
        record->host = address;
        record->session = FirstValue(node, kSecretAttributes);
    }

    void ApplyLocalUser(const char *id)
    {
        if (String(id).Compare(String("INVALID"), false) == 0)
        {
            RefuseLogin();
            return;
        }
        if (!*id)
        {
            Log::Warning(kLogNetworkConfig, "Malformed network configuration (User id missing).");
            return;
        }
        const u32 userID = ReadUserID(id);
        // "-1", 4294967295 and larger numbers all arrive as this value and are refused just like
        // "INVALID".
        if (userID == 0xFFFFFFFFu)
        {
            RefuseLogin();
            return;
        }
        // Without a pending login, the user is accepted only if a server or a cookie host is
        // known. Servers named in the same document count, because ApplyServers has already run.
        const bool known = environment.GetServerCount() != 0 || environment.GetCookieHostCount() != 0;
        if (environment.status == NetworkEnvironment::kStatusPending ||
            (environment.status == NetworkEnvironment::kStatusNone && known))
            environment.status = NetworkEnvironment::kStatusAuthenticated;
        if (Game *game = gameManager.GetGame())
        {
            Log::MessageF(kLogLoading, "Local User : %i", (int)userID);
            gameManager.ChangeLocalUserID(game->GetDefaultUserID(), userID);
        }
    }

    void RefuseLogin()
    {
        // Only a pending login is refused; a status that is already authenticated stays.
        if (environment.status == NetworkEnvironment::kStatusPending)
            environment.status = NetworkEnvironment::kStatusNone;
    }

    NetworkEnvironment &environment;
    GameManager &gameManager;
    Kernel *kernel;
};
} // namespace

// Masking comes first, on the raw text, because MaskSecrets has to recognise the quotes and tags
// before LogQuote rewrites them for the log.
void NetworkManager::LogDocument(u32 channel, const String &text)
{
    const String masked = MaskSecrets(text);
    Buffer line;
    if (!line.Reserve(Log::kMaxTextLength + 1))
        return;
    char *quoted = reinterpret_cast<char *>(line.GetData());
    LogQuote::Write(masked.GetBuffer(), masked.GetCharCount(), quoted, Log::kMaxTextLength + 1);
    Log::Message(channel, quoted);
}

s32 NetworkManager::OnEnvironmentResponse(const void *data, s32 size, u32, bool done, const char *, void *,
                                          void *user2)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user2);
    if (!manager)
        return -2;
    NetworkEnvironment *environment = manager->environment;
    // A size of -2, or no game manager to parse with, ends a pending login so that it does not
    // wait for ever.
    if (size == -2 || !manager->gameManager)
    {
        if (environment && environment->status == NetworkEnvironment::kStatusPending)
            environment->status = NetworkEnvironment::kStatusNone;
        return -2;
    }
    // Only a finished answer is parsed. An empty one also leaves here with its status untouched,
    // and OnLoginResponse then ends the pending login.
    if (!done || size == 0)
        return -16;
    if (!data || size < 0)
        return 0;
    String text;
    text.AppendBytes((u32)size, data);
    // Decoding comes before both logging and parsing, so the masking works on the same text that
    // the parser reads.
    text.DecodeURL();
    Log::Message(kLogLoading, "Network Environement");
    LogDocument(kLogLoading, text);

    GameManager &document = *manager->gameManager;
    if (!document.IsEmpty())
        document.Clear();
    document.Parse(text.GetBuffer());
    if (document.HasError())
    {
        document.Clear();
        // The error text is read before ResetError, so the order of these steps matters.
        Log::WarningF(kLogLoading, "incomplete XML : %s", LogQuote(document.GetErrorText()).GetText());
        document.ResetError();
        // The size is positive here, so ApplyEnvironmentText sees a non-zero result and reports
        // failure.
        return size;
    }
    const XMLNode *root = document.GetRootElement();
    if (!root)
        return 0;
    if (environment)
    {
        // The game manager is both the parsed document and the object whose upload mode and user
        // id are changed, so these changes happen while its nodes are being read.
        EnvironmentDocument apply(*environment, document, manager->kernel);
        const XMLNode *servers = root->GetFirstChild("N");
        apply.ApplyServers(servers ? servers : root->GetFirstChild("Network"));
        const XMLNode *users = root->GetFirstChild("U");
        apply.ApplyUsers(users ? users : root->GetFirstChild("Users"));
        // A refused login has already left the pending state and is not revived here. A document
        // without a local user element still completes a pending login.
        if (environment->status == NetworkEnvironment::kStatusPending)
            environment->status = NetworkEnvironment::kStatusAuthenticated;
    }
    return 0;
}

// Feeds text already at hand through the response handler as one finished answer. Empty text gives
// -16 and so false; text that parses without a root element gives true.
bool NetworkManager::ApplyEnvironmentText(const String &text)
{
    const u32 size = text.GetCharCount();
    return OnEnvironmentResponse(text.GetBuffer(), (s32)size, size, true, "", nullptr, this) == 0;
}
