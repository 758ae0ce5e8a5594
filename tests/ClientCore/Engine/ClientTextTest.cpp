// ClientText: the client's texts in the localization table, byte for byte in ISO 8859-1,
// and the client's language taken from the platform's.
#include "ClientCore/Engine/ClientText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ClientCore/Engine/ClientOptions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/LocalizationTable.h"
#include "EngineCore/Kernel/LocalizationTableProbe.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

using namespace LocalizationProbe;

namespace
{
// The expected texts, readable here in UTF-8 and turned into ISO 8859-1 bytes before they
// are compared. Columns: section, key, then the texts of languages 1 (French), 2 (English)
// and 3 ("Unknown"); an empty column means the language has no entry for the key.
const char kSectionTexts[] = R"(Console|Copy to Clipbloard|Copier vers le presse-papier||
Console|Copy to Clipboard||Copy to Clipboard|Copy to Clipboard
Console|Hide|Cacher|Hide|Hide
About|Version||ver. 2.1.9.8|ver. 2.1.9.8
About|Web : www.qel-player.example.org||Web : www.qel-player.example.org|Web : www.qel-player.example.org
About|Contact : contact@qel-player.example.org||Contact : contact@qel-player.example.org|Contact : contact@qel-player.example.org
VireoLauncher|Demo|Applications|Applications|Applications
VireoLauncher|Options|Options|Options|Options
VireoLauncher|License|Licence|License|License
VireoLauncher|Quitter|Quitter|Quit|Quit
VireoLauncher|Back|Retour|Back|Back
Menu_Options|FullScreen|Plein écran|FullScreen|FullScreen
Menu_Options|Mute|Muet|Mute|
Menu_Options|Music|Musique|Music|Music
Menu_Options|Options...|Options...|Options...|Options...
Menu_Options|About Quillmark...|A propos de Kalvex Player...|About Kalvex Player...|About  Kalvex Player...
Menu_Options|Options|||Kalvex Web Player Options
Menu_Options|Sound Effect|||Sound Effect
Menu_Options|Send Log|||Send Log
Menu_Options|Show Log|||Show Log
Menu_Options|Video|||Video
Menu_Options|Sound|||Sound
Menu_Options|Tools|||Tools
Menu_Options|Online support|||Online support
Menu_Options|Ok|||Ok
Menu_Options|Cancel|||Cancel
ClientCore_Message|Some changes will be effective at next use of this plugin|Certains changements ne seront effectifs qu'au prochain démarrage du plugin.|Some changes will be effective at next use of this plugin|Some changes will be effective at next use of this plugin
)";

// Section "ClientCore_Error": key, French text, then the text of languages 2 and 3.
const char kErrorTexts[] = R"(Quillmark Engine Error|Erreur Quillmark|Quillmark Engine Error
An application is already running|Ce plugin est dejà en cours d'utilisation.|An application is already running
Unexpected Error occured|Une erreur inattendue s'est produite. Si le problème persiste, contactez un responsable informatique.|An unexpected error occured. if the problem persists, contact your system administrator.
Cannot authenticate to server|Impossible de s'authentifier auprès du serveur|Cannot authenticate to server
Cannot create Graphics Device|Votre matériel ne permet pas d'afficher des graphismes 3D en temps réel. Tentez de mettre à jour vos pilotes d'affichage.|Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D graphics.
Cannot load Application|Impossible de charger l'application|Cannot load Application
Cannot connect to proxy server|Impossible de se connecter au serveur proxy|Cannot connect to proxy server
Need Authentification for Proxy Connection|Le serveur proxy requiert une authentification|Need Authentification for Proxy Connection
Proxy Connection Denied|Connexion au serveur proxy refusée|Proxy Connection Denied
Unable to connect to|Impossible de se connecter à|Unable to connect to
No Application File specified|Aucun fichier spécifié pour le chargement de l'application|No Application File specified
Local File doesn't exist|Ce fichier local n'existe pas|Local File doesn't exist
Cannot create connection|Impossible de créer la connexion|Cannot create connection
Distant File doesn't exist|Ce fichier distant n'existe pas|Distant File doesn't exist
Malformed network configuration|Fichier de configuration réseau corrompu|Malformed network configuration
server declaration missing|Déclaration du serveur manquante|Server declaration missing
server type missing|Type du serveur manquant|Server type missing
Server owner missing|Utilisateur du serveur manquant|Server owner missing
Server address missing|Adresse du serveur manquant|Server address missing
User declaration missing|Déclaration des utilisateurs manquante|User declaration missing
User id missing|Identification d'utilisateurs manquante|User id missing
User connection missing|Connexion d'utilisateur manquante|User connection missing
No Information Server set|Information sur le serveur manquante|No Information Server set
No connection set for user|Aucune connexion établie pour l'utilisateur|No connection set for user
Application CRC Failed|Vérification CRC de l'application a echouée|Application CRC Failed
Unable to load data file|Impossible de charger le fichier|Unable to load data file
Disconnect by server|La connexion au serveur a été arrétée|Disconnect by server
Disconnect from server|La connexion au serveur a été perdue|Disconnect from server
Cannot connect to server|Impossible de se connecter au serveur|Cannot connect to server
)";

// One expected entry: its language, section, key and ISO 8859-1 text ("" for none).
struct Entry
{
    u32 language;
    std::string section;
    std::string key;
    std::string text;
};

std::string Latin1(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();)
    {
        s32 codePoint = 0;
        const u32 length = UTF8::Decode(utf8.c_str() + i, codePoint);
        EXPECT_TRUE(length > 0 && codePoint < 256) << utf8;
        if (length == 0)
            break;
        out.push_back(char(codePoint));
        i += length;
    }
    return out;
}

std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> columns;
    std::stringstream stream(line);
    std::string column;
    while (std::getline(stream, column, '|'))
        columns.push_back(column);
    if (!line.empty() && line.back() == '|')
        columns.push_back("");
    return columns;
}

// Every key of both tables in every language, with the text it must have or "" for none.
std::vector<Entry> ExpectedEntries()
{
    std::vector<Entry> entries;
    std::stringstream sections(kSectionTexts);
    for (std::string line; std::getline(sections, line);)
    {
        const std::vector<std::string> c = Split(line);
        EXPECT_EQ(c.size(), 5u) << line;
        for (u32 language = 1; language <= 3 && c.size() == 5; ++language)
            entries.push_back({language, c[0], Latin1(c[1]), Latin1(c[1 + language])});
    }
    std::stringstream errors(kErrorTexts);
    for (std::string line; std::getline(errors, line);)
    {
        const std::vector<std::string> c = Split(line);
        EXPECT_EQ(c.size(), 3u) << line;
        for (u32 language = 1; language <= 3 && c.size() == 3; ++language)
            entries.push_back({language, "ClientCore_Error", Latin1(c[0]), Latin1(c[language == 1 ? 1 : 2])});
    }
    return entries;
}

class ClientTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ClientText::SetTables(&table, 0);
        ClientText::RegisterTexts();
    }
    void TearDown() override { ClientText::SetTables(nullptr, 0); }

    LocalizationTable table;
};
} // namespace

TEST_F(ClientTextTest, ThreeLanguagesWithTheirDescriptions)
{
    EXPECT_EQ(table.GetLanguageCount(), 3u);
    const char *descriptions[][2] = {
        {"Short_Language_Description_1", "FR"},      {"Long_Language_Description_1", "Fran\347ais"},
        {"Short_Language_Description_2", "US"},      {"Long_Language_Description_2", "English"},
        {"Short_Language_Description_3", "Unknown"}, {"Long_Language_Description_3", "Unknown"},
    };
    for (const auto &d : descriptions)
        EXPECT_EQ(Get(table, 0, "_Localization", d[0]), d[1]) << d[0];
    EXPECT_EQ(Get(table, 0, "_Localization", "Long_Language_Description_1").size(), 8u)
        << "one byte for the cedilla";
    EXPECT_EQ(Latin1("Français"), "Fran\347ais");

    // Without a table the registration does nothing.
    ClientText::SetTables(nullptr, 0);
    ClientText::RegisterTexts();
}

TEST_F(ClientTextTest, EveryTextByteForByte)
{
    const std::vector<Entry> expected = ExpectedEntries();
    u32 perLanguage[4] = {6, 0, 0, 0};
    for (const Entry &e : expected)
    {
        if (e.text.empty())
            continue;
        ++perLanguage[e.language];
        EXPECT_EQ(Get(table, e.language, e.section, e.key), e.text)
            << e.language << " " << e.section << " " << e.key;
    }
    EXPECT_EQ(perLanguage[1], 42u);
    EXPECT_EQ(perLanguage[2], 45u);
    EXPECT_EQ(perLanguage[3], 54u);
    EXPECT_EQ(perLanguage[0] + perLanguage[1] + perLanguage[2] + perLanguage[3], 147u);

    // Present where a text is expected, absent elsewhere, also where the text is the key.
    for (const Entry &e : expected)
        EXPECT_EQ(Holds(table, e.language, e.section, e.key), !e.text.empty())
            << e.language << " " << e.section << " " << e.key;
}

TEST_F(ClientTextTest, Lookups)
{
    const Lookup cases[] = {
        {1, "Console", "Copy to Clipboard", "Copy to Clipboard"},
        {1, "Console", "Copy to Clipbloard", "Copier vers le presse-papier"},
        {3, "Menu_Options", "Mute", "Mute"},
        {2, "VireoLauncher", "Quitter", "Quit"},
        {2, "ClientCore_Error", "Cannot create Graphics Device",
         "Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D "
         "graphics."},
        {2, "About", "Version", "ver. 2.1.9.8"},
        {1, "About", "Version", "Version"},
        {0, "Console", "Long_Language_Description_2", "English"},
        {0, "About", "Long_Language_Description_2", "English"},
        {2, "Console", "Not a client text", "Not a client text"},
    };
    ExpectLookups(table, cases);
    const String key("Not a client text");
    EXPECT_EQ(&table.GetLocalizedString(String("Console"), key), &key);
    // The client's own messages are logged by their keys.
    EXPECT_EQ(std::string(
                  ClientText::Get(String("ClientCore_Error"), String("Cannot load Application")).GetBuffer()),
              "Cannot load Application");
}

// ClientOptions::Init registers the texts into the kernel's table and keeps the language
// that matches the platform's locale.
TEST(ClientTextLanguage, ClientOptionsPickTheLanguageOfThePlatform)
{
    const struct
    {
        const char *locale;
        u32 language;
    } cases[] = {
        {"fr_FR.UTF-8", 1}, {"en_US.UTF-8", 2}, {"en_GB", 2}, {"C", 3},
        {"xx_XX", 3},       {"de_DE.UTF-8", 1}, {"it_IT", 1},
    };
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    Kernel *kernel = Kernel::GetInstance();
    for (const auto &c : cases)
    {
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(1));
        setenv("LANG", c.locale, 1);
        System::SetOSLanguage(0);
        {
            ClientOptions options;
            options.Init(kernel);
            LocalizationTable *table = kernel->GetLocalizationTable();
            EXPECT_EQ(ClientText::GetTable(), table);
            ASSERT_TRUE(table);
            EXPECT_EQ(table->GetLanguageCount(), 3u);
            EXPECT_EQ(ClientText::GetLanguage(), c.language) << c.locale;
            EXPECT_EQ(Get(*table, 2, "VireoLauncher", "Quitter"), "Quit");
        }
        ClientText::SetTables(nullptr, 0);
        kernel->Shutdown();
    }
    unsetenv("LANG");
    System::SetOSLanguage(0);
}
