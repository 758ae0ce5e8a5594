// The script package "system" from Lua, against the facts of the machine the test runs on:
// the operating system from uname, the GPU texts from a separate GL ES context, the local
// time from the C library, listings from ls; host functions both ways, the host services'
// neutral answers without a host, and listings confined to the directories it hands out.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"

namespace
{
// The renderer and version texts of a GL ES 2.0 context of its own, made on a thread of its
// own so that the engine's context stays current here; "" when none can be made.
void ReadSeparateContextTexts(std::string &renderer, std::string &version)
{
    std::thread reader(
        [&]
        {
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT"));
            EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                         EGL_DEFAULT_DISPLAY, nullptr)
                                                    : EGL_NO_DISPLAY;
            if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
                !eglBindAPI(EGL_OPENGL_ES_API))
                return;
            const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                               EGL_PBUFFER_BIT, EGL_NONE};
            EGLConfig config;
            EGLint configs = 0;
            if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
                return;
            const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
            EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
            const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
            if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
                eglMakeCurrent(display, surface, surface, context))
            {
                renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
                version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(display, context);
            eglReleaseThread();
        });
    reader.join();
}

// What a command prints, one line an entry.
std::vector<std::string> CommandLines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe))
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    pclose(pipe);
    return lines;
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string joined;
    for (const std::string &line : lines)
        joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

class AIScriptAPI_SystemTest : public HeadlessDevice<ObjectScriptFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ObjectScriptFixture>::SetUp();
        if (HasFatalFailure())
            return;
        SetUpPackages({AIScriptAPI::GetSystemPackage(), AIScriptAPI::GetTablePackage()});
    }
};

// A host function of the test: what it was called with, and the results it answers.
struct HostCall
{
    int count = -1;
    std::vector<QelX::AIVariable> arguments;
    std::vector<QelX::AIVariable> results;
    int reported = 0;
};
HostCall hostCall;
// Lua text defining count ( ... ), the number of values it is given (nil ones included), and
// pack ( ... ), a table of them with their number as n.
const std::string kCounting = "local function count ( ... ) return arg.n end "
                              "local function pack ( ... ) return arg end ";

int RecordHostCall(int count, const void *arguments, void *results)
{
    hostCall.count = count;
    const auto *values = static_cast<const QelX::AIVariable *>(arguments);
    hostCall.arguments.assign(values, values + (count > 0 ? count : 0));
    auto *out = static_cast<QelX::AIVariable *>(results);
    for (size_t i = 0; i < hostCall.results.size() && i < 32; ++i)
        out[i] = hostCall.results[i];
    return hostCall.reported;
}
} // namespace

TEST_F(AIScriptAPI_SystemTest, PlatformFactsAreTheMachines)
{
    utsname name;
    ASSERT_EQ(uname(&name), 0);
    unsigned major = 0, minor = 0, bugfix = 0;
    std::sscanf(name.release, "%u.%u.%u", &major, &minor, &bugfix);
    EXPECT_EQ(RunOne("trace ( system.getOSType ( ), system.getOSVersion ( ) )"),
              "23 " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(bugfix));
    EXPECT_EQ(RunOne("trace ( system.getOSVersionString ( ) )"), name.sysname);
    EXPECT_EQ(RunOne("trace ( system.getDeviceName ( ) )"), name.nodename);
    EXPECT_EQ(RunOne("trace ( system.getClientType ( ) == system.kClientTypeStandalone, "
                     "system.getLanguage ( ) == system.getOSLanguage ( ) )"),
              "true true");

    // The identifier is stable, 32 hexadecimal digits or nothing.
    const std::string identifier = RunOne("trace ( system.getDeviceUniqueIdentifier ( ) )");
    EXPECT_EQ(RunOne("trace ( system.getDeviceUniqueIdentifier ( ) )"), identifier);
    EXPECT_TRUE(identifier.empty() || (identifier.size() == 32 &&
                                       identifier.find_first_not_of("0123456789abcdef") == std::string::npos))
        << identifier;

    // The language follows the locale.
    const char *savedLanguage = std::getenv("LANG");
    const std::string saved = savedLanguage ? savedLanguage : "";
    setenv("LANG", "fr_FR.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    System::SetOSLanguage(0);
    EXPECT_EQ(RunOne("trace ( system.getOSLanguage ( ), system.getLanguage ( ), system.kLanguageFrench )"),
              "12 12 12");
    savedLanguage ? setenv("LANG", saved.c_str(), 1) : unsetenv("LANG");
    System::SetOSLanguage(0);
}

TEST_F(AIScriptAPI_SystemTest, GraphicsFactsAreTheDriversAndTheWindows)
{
    std::string renderer, version;
    ReadSeparateContextTexts(renderer, version);
    ASSERT_FALSE(renderer.empty());
    EXPECT_EQ(RunOne("trace ( system.getGPUModelDescription ( ) )"), renderer.substr(0, 63));
    EXPECT_EQ(RunOne("trace ( system.getGPUDriverDescription ( ) )"), version.substr(0, 63));

    // The filters, shaders and hardware rendering of GLES2; neither occlusion queries nor the
    // depth-based filters; shadows and anisotropy as the driver's extensions say.
    std::string expected;
    for (int capability = -1; capability <= 17; ++capability)
    {
        bool supported = capability <= 4 || capability == 6 || capability == 8 || capability == 10 ||
                         capability == 12 || capability == 15;
        if (capability == 5)
            supported = device->caps.hasDepthTextures;
        if (capability == 16)
            supported = device->caps.hasAnisotropicFiltering;
        expected += (capability > -1 ? " " : "") + std::string(supported ? "true" : "false");
    }
    EXPECT_EQ(RunOne("local s = tostring ( system.getGPUCapability ( -1 ) ) for c = 0, 17 do "
                     "s = s .. ' ' .. tostring ( system.getGPUCapability ( c ) ) end trace ( s )"),
              expected);

    EXPECT_EQ(RunOne("trace ( system.getSupportedScreenResolutionCount ( ) ) "
                     "trace ( system.getSupportedScreenResolutionAt ( 0 ) ) "
                     "trace ( system.getSupportedScreenResolutionAt ( 1 ) ) "
                     "trace ( system.getCurrentScreenResolution ( ) ) "
                     "trace ( system.getCurrentScreenPixelAspectRatio ( ) )"),
              "1 | 64 32 | nil nil | 64 32 | 1");
}

// Before the device starts there is no driver to describe and no display mode.
class AIScriptAPI_SystemUnstartedTest : public HeadlessWindow<ObjectScriptFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessWindow<ObjectScriptFixture>::SetUp();
        if (HasFatalFailure())
            return;
        SetUpPackages({AIScriptAPI::GetSystemPackage()});
    }
};

TEST_F(AIScriptAPI_SystemUnstartedTest, NoDriverTextsOrModesBeforeTheDeviceStarts)
{
    EXPECT_EQ(RunOne("trace ( system.getGPUModelDescription ( ), system.getGPUDriverDescription ( ), "
                     "system.getSupportedScreenResolutionCount ( ), system.getGPUCapability ( 0 ) )"),
              "  0 false");
}

TEST_F(AIScriptAPI_SystemTest, HostFunctionsExchangeValuesBothWays)
{
    ClientFunction record = {0, RecordHostCall};
    ASSERT_TRUE(kernel->RegisterClientFunction(String("echo"), &record));
    // No such function: no value at all.
    EXPECT_EQ(RunOne(kCounting + "trace ( count ( system.callClientFunction ( 'noSuchFunction', 1 ) ) )"),
              "0");

    // No argument: a count of 0.
    hostCall = HostCall();
    EXPECT_EQ(RunOne(kCounting + "trace ( count ( system.callClientFunction ( 'echo' ) ) )"), "0");
    EXPECT_EQ(hostCall.count, 0);

    // 32 arguments of each type reach the host; more are not read. Its 32 results come back
    // in order; a count above 32 gives the first 32.
    const struct
    {
        const char *value;
        u8 type;
    } kinds[] = {{"2.5", QelX::AIVariable::kTypeNumber},   {"'text'", QelX::AIVariable::kTypeString},
                 {"true", QelX::AIVariable::kTypeBoolean}, {"nil", QelX::AIVariable::kTypeNil},
                 {"{ }", QelX::AIVariable::kTypeNil},      {"h", QelX::AIVariable::kTypeHandle}};
    for (const auto &kind : kinds)
    {
        hostCall = HostCall();
        hostCall.results.resize(32);
        for (int i = 0; i < 32; ++i)
            hostCall.results[i].SetNumberValue(f32(i));
        hostCall.reported = 40;
        std::string arguments;
        for (int i = 0; i < 34; ++i)
            arguments += std::string(", ") + kind.value;
        const std::string traced = RunOne(kCounting + "local r = pack ( system.callClientFunction ( 'echo'" +
                                          arguments + " ) ) trace ( r.n, r[1], r[32] )");
        EXPECT_EQ(traced, "32 0 31") << kind.value;
        ASSERT_EQ(hostCall.count, 32) << kind.value;
        for (const QelX::AIVariable &argument : hostCall.arguments)
            EXPECT_EQ(argument.type, kind.type) << kind.value;
        if (kind.type == QelX::AIVariable::kTypeString)
        {
            EXPECT_STREQ(hostCall.arguments[31].stringValue, "text");
        }
        if (kind.type == QelX::AIVariable::kTypeHandle)
        {
            EXPECT_GT(hostCall.arguments[0].handleValue, 0u);
        }
    }

    // Results of every type: a handle value comes back as a handle, and a type scripts have
    // no value for ends the results.
    hostCall = HostCall();
    hostCall.results.resize(5);
    hostCall.results[0].SetStringValue("back");
    hostCall.results[1].SetBooleanValue(true);
    hostCall.results[2].SetNil();
    hostCall.results[3].SetNil();
    hostCall.results[3].type = QelX::AIVariable::kTypeHandle;
    hostCall.reported = 4;
    EXPECT_EQ(RunOne("local a, b, c, d = system.callClientFunction ( 'echo', h ) "
                     "hostCall = d trace ( a, b, c, type ( d ) )"),
              "back true nil userdata");
    hostCall = HostCall();
    hostCall.results.resize(3);
    hostCall.results[0].SetNumberValue(4.0f);
    hostCall.results[1].SetNil();
    hostCall.results[1].type = 7;
    hostCall.results[2].SetStringValue("lost");
    hostCall.reported = 3;
    EXPECT_EQ(RunOne(kCounting + "trace ( count ( system.callClientFunction ( 'echo' ) ), "
                                 "system.callClientFunction ( 'echo' ) )"),
              "1 4");
    kernel->UnregisterClientFunction(String("echo"));
}

TEST_F(AIScriptAPI_SystemTest, LocalTimeIsTheCLibrarys)
{
    const char *savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    // Read again when the second changed during the call.
    std::string traced, expected;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const time_t before = time(nullptr);
        traced =
            RunOne("trace ( system.getYear ( ), system.getMonth ( ), system.getDayOfMonth ( ), "
                   "system.getDayOfWeek ( ), system.getTimeOfDay ( ), system.getUnixTimestampString ( ) )");
        if (time(nullptr) != before)
            continue;
        tm local;
        localtime_r(&before, &local);
        expected = std::to_string(local.tm_year + 1900) + " " + std::to_string(local.tm_mon) + " " +
                   std::to_string(local.tm_mday) + " " + std::to_string(local.tm_wday) + " " +
                   std::to_string(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) + " " +
                   std::to_string(long(before));
        break;
    }
    EXPECT_EQ(traced, expected);
    savedZone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(AIScriptAPI_SystemTest, ServicesThisPlatformLacksGiveTheirNeutralAnswers)
{
    EXPECT_EQ(
        RunOne("trace ( system.areLocationUpdatesSupported ( ), system.areLocationUpdatesEnabled ( ), "
               "system.enableLocationUpdates ( true ), system.areLocationUpdatesEnabled ( ) ) "
               "trace ( system.getLastKnownLocation ( ) ) "
               "trace ( system.areHeadingUpdatesSupported ( ), system.enableHeadingUpdates ( true ), "
               "system.areHeadingUpdatesEnabled ( ), system.getLastKnownHeading ( ), "
               "system.getLastKnownTrueHeading ( ) ) "
               "trace ( system.hasPersistentStorageManager ( ), "
               "system.openPersistentStorageManager ( 3, 4, true ), system.getDirectoryFreeSpace ( '/' ) ) "
               "system.setClipboardText ( 'x' ) system.setWakeLock ( true ) "
               "trace ( system.getClipboardText ( ) == '', system.getClientConfigString ( 'never' ) )"),
        "false false false false | 0 0 0 | false false false -1 -1 | false false nil | true nil");

    // Without the host's services the kernel says so, and the packs' functions answer nothing,
    // false, 0 and false.
    log.Clear();
    EXPECT_EQ(RunOne(kCounting + "system.openURL ( 'http://example.com', '_blank' ) "
                                 "trace ( count ( system.install ( 'p' ) ), system.isInstalled ( 'p' ), "
                                 "system.getInstallationStatus ( 'p' ), system.launch ( 'p', 'c' ) )"),
              "0 false 0 false");
    std::vector<std::string> warnings;
    for (const auto &entry : log.channels)
        if (entry.first == kLogNone)
            warnings.push_back(entry.second);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "OpenURL system not available...", "Pack install system not available...",
                            "Pack install system not available...", "Pack install system not available...",
                            "Pack install system not available..."}));

    // With an open-URL service the texts reach it as the script gave them, nil as "".
    static std::string opened;
    kernel->SetOpenURLService([](const String &url, const String &target, void *)
                              { opened = std::string(url.GetBuffer()) + "|" + target.GetBuffer(); },
                              nullptr);
    RunOne("system.openURL ( 'http://example.com/a b', nil )");
    EXPECT_EQ(opened, "http://example.com/a b|");
    kernel->SetOpenURLService(nullptr, nullptr);
}

// Listings read a directory tree the test makes under a HOME of its own.
class AIScriptAPI_SystemFilesTest : public AIScriptAPI_SystemTest
{
  protected:
    void SetUp() override
    {
        AIScriptAPI_SystemTest::SetUp();
        if (HasFatalFailure())
            return;
        char base[] = "/tmp/qel-system-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        root = base;
        home = root + "/home";
        const char *savedHome = std::getenv("HOME");
        hadHome = savedHome != nullptr;
        saved = savedHome ? savedHome : "";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/outside").c_str(), 0755), 0);
        for (const char *file :
             {"b.png", "a.png", "c.txt", "d.PNG", ".hidden", ".x.png", "long.name.png", "png"})
            Touch(home + "/" + file);
        Touch(root + "/outside/o.png");
        for (const char *directory : {"shots", "albums", ".cache"})
            ASSERT_EQ(mkdir((home + "/" + directory).c_str(), 0755), 0);
        Touch(home + "/shots/s.png");
        ASSERT_EQ(symlink((root + "/outside").c_str(), (home + "/escape").c_str()), 0);
        setenv("HOME", home.c_str(), 1);
        System::ClearCaches();
    }
    void TearDown() override
    {
        hadHome ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME");
        System::ClearCaches();
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
        AIScriptAPI_SystemTest::TearDown();
    }
    static void Touch(const std::string &path)
    {
        FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        std::fclose(file);
    }
    // The names a listing appended after one item the table held, with its result.
    std::string List(const std::string &call)
    {
        return RunOne("local t = table.newInstance ( ) table.add ( t, 'kept' ) local found = " + call +
                      " local names = '' for i = 0, table.getSize ( t ) - 1 do names = names .. "
                      "( i > 0 and ' ' or '' ) .. table.getAt ( t, i ) end trace ( found, names )");
    }

    std::string root, home, saved;
    bool hadHome = false;
};

TEST_F(AIScriptAPI_SystemFilesTest, ListingsAreLsInReverseOrder)
{
    // The platform's directories, with slashes only.
    String documents, pictures;
    ASSERT_TRUE(System::GetDocumentsDirectory(documents));
    ASSERT_TRUE(System::GetPicturesDirectory(pictures));
    EXPECT_EQ(RunOne("trace ( system.getHomeDirectory ( ), system.getDocumentsDirectory ( ), "
                     "system.getPicturesDirectory ( ) )"),
              home + " " + documents.GetBuffer() + " " + pictures.GetBuffer());
    const std::string ls = "cd '" + home + "' && LC_ALL=C ls -r -a ";
    // Names ending in ".png"; every entry but those beginning with "." unless a dot is fourth
    // from the end; subdirectories, links to them included.
    const std::string png = Joined(CommandLines(ls + "| grep '[.]png$'"));
    const std::string all = Joined(CommandLines(ls + "| grep -E '^[^.]|[.]...$'"));
    const std::string directories =
        Joined(CommandLines(ls + "-L -p | grep '/$' | grep -v '^[.][.]*/$' | sed 's,/$,,'"));
    EXPECT_EQ(List("system.findFiles ( t, '" + home + "', '*.png' )"), "true kept " + png);
    EXPECT_EQ(List("system.findFiles ( t, 'file://" + home + "/', '*.png' )"), "true kept " + png);
    EXPECT_EQ(List("system.findFiles ( t, '" + home + "', '*' )"), "true kept " + all);
    EXPECT_EQ(List("system.findDirectories ( t, 'file://" + home + "/' )"), "true kept " + directories);
    EXPECT_EQ(directories, "shots escape albums .cache");
    EXPECT_EQ(List("system.findFiles ( t, '" + home + "/shots', '*.txt' )"), "false kept");
}

TEST_F(AIScriptAPI_SystemFilesTest, ListingsStayInsideTheHandedOutDirectories)
{
    // Inside: a subdirectory. Outside: another directory, the root, a way up through "..",
    // a link out, and a directory that does not exist.
    EXPECT_EQ(List("system.findFiles ( t, '" + home + "/shots', '*.png' )"), "true kept s.png");
    for (const std::string &directory :
         {root + "/outside", std::string("/"), home + "/..", home + "/../outside", home + "/escape",
          home + "/missing", std::string("")})
    {
        EXPECT_EQ(List("system.findFiles ( t, '" + directory + "', '*.png' )"), "false kept") << directory;
        EXPECT_EQ(List("system.findDirectories ( t, '" + directory + "' )"), "false kept") << directory;
    }
    // A handle that names no table writes nothing anywhere.
    for (const char *handle : {"nil", "0", "h", "testPackage.handle ( 11 )", "testPackage.handle ( 3 )"})
    {
        EXPECT_EQ(RunOne(std::string("trace ( system.findFiles ( ") + handle + ", '" + home +
                         "', '*' ), system.findDirectories ( " + handle + ", '" + home + "' ) )"),
                  "false false")
            << handle;
    }
}

// A game confined to its own folder (the player) has it for its home, with its documents and
// pictures folders inside, and lists what lies there only: relative names start in it, and
// the user's home, another user's link out or a way up is as a folder that is not there; the
// user's own link lists where it leads.
TEST_F(AIScriptAPI_SystemFilesTest, AConfinedGameListsOnlyItsOwnFolder)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    char *real = realpath(home.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string game = std::string(real) + "/GameData/Mine-0";
    std::free(real);
    for (const std::string &folder : {game + "/Saves", game + "/shared/documents", game + "/shared/photos"})
        ASSERT_TRUE(FileUtils::CreateDirectory(String(folder.c_str())));
    Touch(game + "/top.png");
    Touch(game + "/Saves/s.png");
    Touch(game + "/shared/photos/p.png");
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(home, game + "/up"));
    ASSERT_EQ(symlink((home + "/shots").c_str(), (game + "/myshots").c_str()), 0);
    TestContentRoot confined(game + "/");
    EXPECT_EQ(RunOne("trace ( system.getHomeDirectory ( ), system.getDocumentsDirectory ( ), "
                     "system.getPicturesDirectory ( ) )"),
              game + " " + game + "/shared/documents " + game + "/shared/photos");
    EXPECT_EQ(List("system.findFiles ( t, system.getHomeDirectory ( ), '*.png' )"), "true kept top.png");
    EXPECT_EQ(List("system.findFiles ( t, 'Saves', '*.png' )"), "true kept s.png");
    EXPECT_EQ(List("system.findFiles ( t, 'file://' .. system.getPicturesDirectory ( ), '*' )"),
              "true kept p.png");
    EXPECT_EQ(List("system.findDirectories ( t, 'shared' )"), "true kept photos documents");
    EXPECT_EQ(List("system.findFiles ( t, 'myshots', '*.png' )"), "true kept s.png");
    for (const std::string &directory : {home, home + "/shots", game + "/up", std::string("up"), game + "/..",
                                         std::string(".."), std::string("/"), root + "/outside"})
    {
        EXPECT_EQ(List("system.findFiles ( t, '" + directory + "', '*' )"), "false kept") << directory;
        EXPECT_EQ(List("system.findDirectories ( t, '" + directory + "' )"), "false kept") << directory;
    }
    EXPECT_EQ(RunOne("trace ( system.getDirectoryFreeSpace ( system.getHomeDirectory ( ) ), "
                     "system.getDirectoryFreeSpace ( '" +
                     home + "' ) )"),
              "nil nil");
}

// A '\' is a character of a folder's name on Linux: the home, documents and pictures folders
// are answered as the host names them, and the file functions take them by that name. The
// platform's HOME and a confined game's folder below such a folder alike.
TEST_F(AIScriptAPI_SystemFilesTest, FoldersWithBackslashesAreAnsweredAsTheyAre)
{
    char *real = realpath(home.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string resolvedHome = real;
    std::free(real);
    for (const char *name : {"h\\o\\..\\x", "ends\\"})
        for (const bool confined : {false, true})
        {
            const std::string top = resolvedHome + "/" + name;
            const std::string folder = confined ? top + "/GameData/Mine-0" : top;
            SCOPED_TRACE(folder);
            ASSERT_TRUE(FileUtils::CreateDirectory(String(folder.c_str())));
            Touch(folder + "/top.png");
            setenv("HOME", top.c_str(), 1);
            System::ClearCaches();
            // The platform's documents and pictures folders are its own (System's).
            String documents(String::ConcatCString(String(folder.c_str()), "/shared/documents"));
            String pictures(String::ConcatCString(String(folder.c_str()), "/shared/photos"));
            if (!confined)
            {
                ASSERT_TRUE(System::GetDocumentsDirectory(documents));
                ASSERT_TRUE(System::GetPicturesDirectory(pictures));
            }
            std::unique_ptr<TestContentRoot> root;
            if (confined)
                root.reset(new TestContentRoot(folder));
            EXPECT_EQ(RunOne("trace ( system.getHomeDirectory ( ), system.getDocumentsDirectory ( ), "
                             "system.getPicturesDirectory ( ) )"),
                      folder + " " + documents.GetBuffer() + " " + pictures.GetBuffer());
            EXPECT_EQ(List("system.findFiles ( t, system.getHomeDirectory ( ), '*.png' )"),
                      "true kept top.png");
        }
}
