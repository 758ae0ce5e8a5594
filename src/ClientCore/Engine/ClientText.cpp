// ClientText: the client's built-in texts, their registration and the lookup by key.
#include "ClientCore/Engine/ClientText.h"

#include "ClientCore/Engine/ClientVersion.h"
#include "EngineCore/Kernel/LocalizationTable.h"

namespace
{
// Fixed arrays hold the client's wording, and this file copies them into a localization table that
// it does not own. SetTables stores the table and the language number. RegisterTexts then walks
// the arrays and passes each text through Write to the stored table, so SetTables has to come
// first. Registration covers all three languages whatever number was stored. Get stands apart from
// this path and reads neither the table nor the language.
LocalizationTable *tables = nullptr;
// Handed out by GetLanguage and read nowhere else here; it does not select which texts
// RegisterTexts writes. It is 0 until SetTables runs.
u32 languageValue = 0;

// Sets both the number of columns in Row::texts and the last language RegisterTexts writes.
// Raising it without filling the new column leaves null entries there, which are skipped, while
// the kMessages rows would give the new language their English text.
const u32 kLanguageCount = 3;

// The section is part of what identifies a text: the key "Options" stands under both kLauncher and
// kMenu, and in language 3 the first reads "Options" and the second "Kalvex Web Player Options".
const char kConsole[] = "Console";
const char kAbout[] = "About";
const char kLauncher[] = "VireoLauncher";
const char kMenu[] = "Menu_Options";
const char kError[] = "ClientCore_Error";
const char kMessage[] = "ClientCore_Message";

const char kVersionText[] = "ver. " QEL_CLIENT_VERSION;
// The project's own addresses; each line is its own text.
const char kWebLine[] = "Web : www.qel-player.example.org";
const char kContactLine[] = "Contact : contact@qel-player.example.org";

struct Description
{
    const char *key;
    const char *text;
};

// Written first, short descriptions before long ones: they create the three languages.
const Description kDescriptions[] = {
    {"Short_Language_Description_1", "FR"},      {"Short_Language_Description_2", "US"},
    {"Short_Language_Description_3", "Unknown"}, {"Long_Language_Description_1", "Fran\347ais"},
    {"Long_Language_Description_2", "English"},  {"Long_Language_Description_3", "Unknown"},
};

// Texts are ISO 8859-1 bytes, the accents written as octal escapes so that no editor
// re-encodes them. Each language writes the rows in this order, skipping those without a
// text of its own (null).
struct Row
{
    const char *section;
    const char *key;
    // Indexed by language - 1, as languages count from 1. For "Mute", language 1 takes texts[0],
    // "Muet", language 2 takes texts[1], "Mute", and language 3 finds null, so nothing is written
    // for it.
    const char *texts[kLanguageCount];
};

// Keys are identifiers, not wording: "Quitter" yields "Quit" in language 2, and "Demo" yields
// "Applications" in all three. An octal escape ends after three digits, so "\351cran" keeps its
// "c"; a hexadecimal escape would take that letter as another digit.
const Row kRows[] = {
    {kConsole, "Copy to Clipbloard", {"Copier vers le presse-papier", nullptr, nullptr}},
    {kConsole, "Copy to Clipboard", {nullptr, "Copy to Clipboard", "Copy to Clipboard"}},
    {kConsole, "Hide", {"Cacher", "Hide", "Hide"}},
    {kAbout, "Version", {nullptr, kVersionText, kVersionText}},
    {kAbout, kWebLine, {nullptr, kWebLine, kWebLine}},
    {kAbout, kContactLine, {nullptr, kContactLine, kContactLine}},
    {kLauncher, "Demo", {"Applications", "Applications", "Applications"}},
    {kLauncher, "Options", {"Options", "Options", "Options"}},
    {kLauncher, "License", {"Licence", "License", "License"}},
    {kLauncher, "Quitter", {"Quitter", "Quit", "Quit"}},
    {kLauncher, "Back", {"Retour", "Back", "Back"}},
    {kMenu, "FullScreen", {"Plein \351cran", "FullScreen", "FullScreen"}},
    {kMenu, "Mute", {"Muet", "Mute", nullptr}},
    {kMenu, "Music", {"Musique", "Music", "Music"}},
    {kMenu, "Options...", {"Options...", "Options...", "Options..."}},
    {kMenu,
     "About Quillmark...",
     {"A propos de Kalvex Player...", "About Kalvex Player...", "About  Kalvex Player..."}},
    {kMenu, "Sound Effect", {nullptr, nullptr, "Sound Effect"}},
    {kMenu, "Send Log", {nullptr, nullptr, "Send Log"}},
    {kMenu, "Show Log", {nullptr, nullptr, "Show Log"}},
    {kMenu, "Video", {nullptr, nullptr, "Video"}},
    {kMenu, "Sound", {nullptr, nullptr, "Sound"}},
    {kMenu, "Tools", {nullptr, nullptr, "Tools"}},
    {kMenu, "Options", {nullptr, nullptr, "Kalvex Web Player Options"}},
    {kMenu, "Online support", {nullptr, nullptr, "Online support"}},
    {kMenu, "Ok", {nullptr, nullptr, "Ok"}},
    {kMenu, "Cancel", {nullptr, nullptr, "Cancel"}},
};

// The errors and the message: French for language 1, English for languages 2 and 3.
struct MessageRow
{
    const char *section;
    const char *key;
    // Must not be null, nor may the English text: unlike Row, these go to Write without a test.
    const char *french;
    const char *english;
};

// Long texts are split into adjacent literals that the compiler joins. The comma between the
// French and the English text therefore matters: without it both would merge into the French field
// and the English one would be null.
const MessageRow kMessages[] = {
    {kError, "Quillmark Engine Error", "Erreur Quillmark", "Quillmark Engine Error"},
    {kError, "An application is already running", "Ce plugin est dej\340 en cours d'utilisation.",
     "An application is already running"},
    {kError, "Unexpected Error occured",
     "Une erreur inattendue s'est produite. Si le probl\350me persiste, contactez un responsable "
     "informatique.",
     "An unexpected error occured. if the problem persists, contact your system administrator."},
    {kError, "Cannot authenticate to server", "Impossible de s'authentifier aupr\350s du serveur",
     "Cannot authenticate to server"},
    {kError, "Cannot create Graphics Device",
     "Votre mat\351riel ne permet pas d'afficher des graphismes 3D en temps r\351el. Tentez de mettre \340 "
     "jour vos pilotes d'affichage.",
     "Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D graphics."},
    {kError, "Cannot load Application", "Impossible de charger l'application", "Cannot load Application"},
    {kError, "Cannot connect to proxy server", "Impossible de se connecter au serveur proxy",
     "Cannot connect to proxy server"},
    {kError, "Need Authentification for Proxy Connection", "Le serveur proxy requiert une authentification",
     "Need Authentification for Proxy Connection"},
    {kError, "Proxy Connection Denied", "Connexion au serveur proxy refus\351e", "Proxy Connection Denied"},
    {kError, "Unable to connect to", "Impossible de se connecter \340", "Unable to connect to"},
    {kError, "No Application File specified",
     "Aucun fichier sp\351cifi\351 pour le chargement de l'application", "No Application File specified"},
    {kError, "Local File doesn't exist", "Ce fichier local n'existe pas", "Local File doesn't exist"},
    {kError, "Cannot create connection", "Impossible de cr\351er la connexion", "Cannot create connection"},
    {kError, "Distant File doesn't exist", "Ce fichier distant n'existe pas", "Distant File doesn't exist"},
    {kError, "Malformed network configuration", "Fichier de configuration r\351seau corrompu",
     "Malformed network configuration"},
    {kError, "server declaration missing", "D\351claration du serveur manquante",
     "Server declaration missing"},
    {kError, "server type missing", "Type du serveur manquant", "Server type missing"},
    {kError, "Server owner missing", "Utilisateur du serveur manquant", "Server owner missing"},
    {kError, "Server address missing", "Adresse du serveur manquant", "Server address missing"},
    {kError, "User declaration missing", "D\351claration des utilisateurs manquante",
     "User declaration missing"},
    {kError, "User id missing", "Identification d'utilisateurs manquante", "User id missing"},
    {kError, "User connection missing", "Connexion d'utilisateur manquante", "User connection missing"},
    {kError, "No Information Server set", "Information sur le serveur manquante",
     "No Information Server set"},
    {kError, "No connection set for user", "Aucune connexion \351tablie pour l'utilisateur",
     "No connection set for user"},
    {kError, "Application CRC Failed", "V\351rification CRC de l'application a echou\351e",
     "Application CRC Failed"},
    {kError, "Unable to load data file", "Impossible de charger le fichier", "Unable to load data file"},
    {kError, "Disconnect by server", "La connexion au serveur a \351t\351 arr\351t\351e",
     "Disconnect by server"},
    {kError, "Disconnect from server", "La connexion au serveur a \351t\351 perdue",
     "Disconnect from server"},
    {kError, "Cannot connect to server", "Impossible de se connecter au serveur", "Cannot connect to server"},
    {kMessage, "Some changes will be effective at next use of this plugin",
     "Certains changements ne seront effectifs qu'au prochain d\351marrage du plugin.",
     "Some changes will be effective at next use of this plugin"},
};

// Uses the table without checking it; RegisterTexts makes that check once before its first call.
void Write(u32 language, const char *section, const char *key, const char *text)
{
    String keyText(key);
    String textText(text);
    tables->SetString(language, String(section), keyText, textText);
}
} // namespace

// Only stores its arguments and writes no text. The table must outlive its use here, and passing
// null turns RegisterTexts into a no-op.
void ClientText::SetTables(LocalizationTable *table, u32 language)
{
    tables = table;
    languageValue = language;
}

LocalizationTable *ClientText::GetTable()
{
    return tables;
}

u32 ClientText::GetLanguage()
{
    return languageValue;
}

void ClientText::RegisterTexts()
{
    if (!tables)
        return;
    // The descriptions go under language 0, outside the range of the loop below, and have to
    // precede it because they create the languages it fills.
    for (const Description &description : kDescriptions)
        Write(0, "_Localization", description.key, description.text);
    // Starts at 1 and includes kLanguageCount, so the index language - 1 runs from 0 to 2 and
    // stays within texts. One language is completed before the next begins.
    for (u32 language = 1; language <= kLanguageCount; ++language)
    {
        for (const Row &row : kRows)
        {
            if (row.texts[language - 1])
                Write(language, row.section, row.key, row.texts[language - 1]);
        }
        // Languages 2 and 3 share the English field: "Cannot load Application" is written as
        // "Impossible de charger l'application" for language 1 and unchanged for the other two.
        for (const MessageRow &row : kMessages)
            Write(language, row.section, row.key, language == 1 ? row.french : row.english);
    }
}

// The section is ignored and the table is not consulted, so this works before SetTables and gives
// the same result in every language. A key that no array contains also comes back unchanged.
String ClientText::Get(const String &, const String &key)
{
    return key;
}
