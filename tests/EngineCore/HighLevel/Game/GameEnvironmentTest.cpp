// Game environment: the environment server URL kept by the kernel, the initial environment
// and its copy into a user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

namespace
{
// Checks three things about a Game: its environment URL and the flag beside it live in the
// kernel's NetworkServerTable, the static Game accessors reach them only through the current game
// of GameContext, and its own variables are copied by value into a player. Each test starts with a
// new Game that is not yet the current one, so a test has to call SetCurrentGame itself. TearDown
// undoes this in reverse: the current game is cleared, the Game released, and only then does the
// kernel fixture go down.
class GameEnvironmentTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        GameContext::Get().SetCurrentGame(nullptr);
        game->Release();
        KernelFixture::TearDown();
    }
    std::vector<std::string> Names(const GamePlayer *user) const
    {
        // Names are gathered by index, so comparing the result with a list checks the order of the
        // variables as well as which ones exist.
        std::vector<std::string> names;
        for (u32 i = 0; i < user->GetEnvironmentVariableCount(); ++i)
            names.push_back(user->GetEnvironmentVariableNameAt(i).GetBuffer());
        return names;
    }

    Game *game = nullptr;
};
} // namespace

TEST_F(GameEnvironmentTest, EnvironmentURLLivesInTheKernelAndNeedsACurrentGame)
{
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(game->GetEnvironmentURL().GetBuffer(), "");
    EXPECT_FALSE(game->IsEnvironmentURLSet());

    // Without a current game: nothing is set and nothing is read.
    table->environmentURL = "http://127.0.0.1/env";
    // The table was filled directly, with a different URL from the one passed here. A set that got
    // through would show as "other", and the empty string read next cannot come from an empty
    // table.
    Game::SetCurrentUserEnvironmentURL(String("http://127.0.0.1/other"));
    EXPECT_STREQ(Game::GetCurrentUserEnvironmentURL().GetBuffer(), "");
    EXPECT_STREQ(table->environmentURL.GetBuffer(), "http://127.0.0.1/env");
    EXPECT_EQ(table->environmentURLSet, 0);

    GameContext::Get().SetCurrentGame(game);
    EXPECT_STREQ(Game::GetCurrentUserEnvironmentURL().GetBuffer(), "http://127.0.0.1/env");
    Game::SetCurrentUserEnvironmentURL(String("http://127.0.0.1/other"));
    EXPECT_STREQ(table->environmentURL.GetBuffer(), "http://127.0.0.1/other");
    // The static setter raised the flag as well as storing the URL. Writing the table's field
    // directly, as above, left it at 0.
    EXPECT_TRUE(game->IsEnvironmentURLSet());
    // An empty URL empties it and still counts as set.
    Game::SetCurrentUserEnvironmentURL(String(""));
    EXPECT_TRUE(table->environmentURL.IsEmpty());
    EXPECT_EQ(table->environmentURLSet, 1);
    EXPECT_STREQ(Game::GetCurrentUserEnvironmentURL().GetBuffer(), "");
    // The flag can be lowered apart from the URL. The returned true reports that the call worked,
    // not the flag's new value.
    EXPECT_TRUE(game->SetEnvironmentURLSet(false));
    EXPECT_FALSE(game->IsEnvironmentURLSet());
}

TEST_F(GameEnvironmentTest, InitialEnvironmentInsertsOnceAndMarksTheGameModified)
{
    // Cleared first, so that the flag seen below can only come from the lookup.
    game->SetModified(false);
    // GetEnvironmentVariable inserts a nil variable when the name is missing and hands it back,
    // while FindEnvironmentVariable only looks and gives null for an unknown name.
    AIVariable *created = game->GetEnvironmentVariable(String("lives"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type, AIVariable::kTypeNil);
    EXPECT_TRUE(game->IsModified());
    EXPECT_EQ(game->FindEnvironmentVariable(String("lives")), created);
    game->SetModified(false);
    EXPECT_EQ(game->GetEnvironmentVariable(String("lives")), created);
    EXPECT_EQ(game->GetEnvironmentVariableCount(), 1u) << "no second insertion";
    EXPECT_FALSE(game->IsModified()) << "reading changes nothing";

    // Removing an absent name changes only the modified flag.
    game->RemoveEnvironmentVariable(String("absent"));
    EXPECT_TRUE(game->IsModified());
    EXPECT_EQ(game->GetEnvironmentVariableCount(), 1u);
    // Index 5 is past the single entry, so the call must remove nothing.
    game->RemoveEnvironmentVariableAt(5);
    EXPECT_EQ(game->GetEnvironmentVariableCount(), 1u);
    game->RemoveEnvironmentVariable(String("lives"));
    EXPECT_EQ(game->FindEnvironmentVariable(String("lives")), nullptr);
    EXPECT_EQ(game->GetEnvironmentVariableCount(), 0u);
}

TEST_F(GameEnvironmentTest, DefaultUserReceivesAnExactDeepCopy)
{
    // One variable of each kind that copies differently: a string with its own buffer, a plain
    // number, a table with an element inside and a reference to an object.
    AIVariable text;
    text.SetString(String("Ann"));
    AIVariable number;
    number.SetType(AIVariable::kTypeNumber);
    number.number = 2.5f;
    AIVariable list;
    list.SetType(AIVariable::kTypeTable);
    list.table->Add(text);
    AIVariable gone;
    gone.SetType(AIVariable::kTypeObject);
    gone.sceneId = 3;
    gone.objectId = 0x80000042u;
    game->SetEnvironmentVariable(String("name"), text);
    game->SetEnvironmentVariable(String("ab"), number);
    game->SetEnvironmentVariable(String("list"), list);
    game->SetEnvironmentVariable(String("gone"), gone);
    // The variables are kept by name length, then alphabetically, not in the order they were set:
    // "ab" is 0, "gone" 1, "list" 2 and "name" 3. Index 1 is therefore "gone", and the indices
    // below follow the same order.
    game->GetEnvironmentVariableAt(1)->reserved2 = GamePlayer::kStatusNone;

    GamePlayer *user = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    // A variable the game lacks. It must be missing from the names after the copy, which shows
    // that the copy replaces the user's environment and does not merge into it.
    user->SetEnvironmentVariable(String("old"), number);
    GameContext::Get().SetCurrentGame(game);
    game->CopyEnvironmentToPlayer(user);
    // Any two-letter name before every longer one, in the game's order.
    EXPECT_EQ(Names(user), (std::vector<std::string>{"ab", "gone", "list", "name"}));
    for (u32 i = 0; i < game->GetEnvironmentVariableCount(); ++i)
    {
        const AIVariable *copy = user->GetEnvironmentVariableAt(i);
        const AIVariable *original = game->GetEnvironmentVariableAt(i);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->reserved2, original->reserved2);
        // The object variable is left out because its copy is not equal to the original: the
        // reference is emptied on the way. It is checked on its own below.
        if (original->type != AIVariable::kTypeObject)
        {
            EXPECT_TRUE(copy->Equals(*original)) << i;
        }
    }
    // Equal contents are not enough. The string and the table must have storage of their own, or a
    // change made by the user would reach the game's initial environment.
    EXPECT_NE(user->GetEnvironmentVariableAt(3)->stringBuffer,
              game->GetEnvironmentVariableAt(3)->stringBuffer);
    EXPECT_NE(user->GetEnvironmentVariableAt(2)->table, game->GetEnvironmentVariableAt(2)->table);
    // The object no longer exists: an empty reference.
    EXPECT_EQ(user->GetEnvironmentVariableAt(1)->type, AIVariable::kTypeObject);
    EXPECT_EQ(user->GetEnvironmentVariableAt(1)->objectId, 0u);

    // An empty initial environment leaves the user with none at all.
    game->ClearEnvironment();
    game->CopyEnvironmentToPlayer(user);
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
}
