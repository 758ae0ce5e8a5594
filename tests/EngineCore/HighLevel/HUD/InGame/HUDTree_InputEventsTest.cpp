// The frame's input as AI events: every model of the user with the handler, in instance
// order, or only the bound events; touches, program moves, switched-off handlers and the
// number arguments of each handler.
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/HUD/InGame/HUDInputFixture.h"

namespace
{
// Feeds mouse, keyboard and touch input to the device and checks which script handlers hear it and
// with which numbers. A frame of the fixture turns the input into queued messages, and Flush
// delivers them to the models, whose handlers trace one line per call. Without bindings, each of
// the user's models that has the handler gets the event; as soon as one event is bound, only bound
// events are sent. Tests flush after a preparing move, since its messages would otherwise appear
// among the lines they compare.
const char *const kHandlers[] = {"onMouseMove",          "onMouseButtonDown",     "onMouseButtonUp",
                                 "onMouseWheel",         "onKeyboardKeyDown",     "onKeyboardKeyUp",
                                 "onTouchSequenceBegin", "onTouchSequenceChange", "onTouchSequenceEnd",
                                 "onJoypadStickMove",    "onJoypadButtonDown"};

class HUDTreeInputEventsTest : public HUDInputFixture
{
  protected:
    // A model whose input handlers trace "<model> <handler> <argument count> <arguments...>".
    AIModel *InputModel(const char *name, u8 flags = 0)
    {
        AIModel *model = NewModel(name);
        for (const char *handler : kHandlers)
        {
            // The handler takes a variable argument list. The model, the handler and the count
            // fill t[1] to t[3], so argument i goes to t[i + 3]; a press with 9 arguments ends at
            // t[12].
            const std::string body = std::string("local t = { '") + name + "', '" + handler +
                                     "', arg.n }\n"
                                     "for i = 1, arg.n do t[i + 3] = arg[i] end\n"
                                     "trace ( unpack ( t ) )";
            AddHandler(model, handler, body, flags, "...");
        }
        // Models hear events in the order of these calls. The caller keeps its own reference to
        // the model and releases it at the end of the test.
        EXPECT_NE(user->GetAIController()->AddInstance(model), nullptr);
        return model;
    }
    // The frame's messages delivered; what the handlers traced.
    std::vector<std::string> Flush()
    {
        // Lines of an earlier flush are removed first. The result is a copy, so a later flush does
        // not change lines a test still holds.
        Traced().clear();
        game->GetMessageQueue()->Flush();
        return Traced();
    }
    // The traced lines whose handler is the given one.
    static std::vector<std::string> Only(const std::vector<std::string> &lines, const std::string &handler)
    {
        std::vector<std::string> out;
        for (const std::string &line : lines)
        {
            // The blanks on both sides make this a match of the whole handler name; one always
            // follows it, because the argument count is traced next.
            if (line.find(" " + handler + " ") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
};
} // namespace

TEST_F(HUDTreeInputEventsTest, EveryModelWithTheHandlerHearsThePressInInstanceOrder)
{
    // The instance added first is named "Second", so an order by name would give the opposite of
    // what is expected.
    AIModel *first = InputModel("Second");
    AIModel *second = InputModel("First");
    MoveTo({0.5f, -0.25f});
    Flush();
    Button(true);
    const std::vector<std::string> lines = Only(Flush(), "onMouseButtonDown");
    ASSERT_EQ(lines.size(), 2u);
    // Nine arguments: the button, the two coordinates of the pointer and six more numbers that are
    // 0 here.
    EXPECT_EQ(lines[0], "Second onMouseButtonDown 9 0 0.5 -0.25 0 0 0 0 0 0");
    EXPECT_EQ(lines[1], "First onMouseButtonDown 9 0 0.5 -0.25 0 0 0 0 0 0");
    first->Release();
    second->Release();
}

TEST_F(HUDTreeInputEventsTest, HandlersGetTheirArguments)
{
    AIModel *model = InputModel("M");
    MoveTo({0.0f, 0.0f});
    Flush();
    // The move starts at 0, 0, so the distance moved equals the new position and both pairs read
    // 0.25 0.5.
    MoveTo({0.25f, 0.5f});
    EXPECT_EQ(Only(Flush(), "onMouseMove"),
              std::vector<std::string>{"M onMouseMove 10 0.25 0.5 0.25 0.5 0 0 0 0 0 0"});
    // The wheel is only pushed here; the frame run by Button drains it together with the press, so
    // one flush delivers both. Of the two wheel values only the second, -1, reaches the handler.
    device->PushMouseWheel(0.0f, -1.0f);
    Button(true, 2);
    const std::vector<std::string> lines = Flush();
    EXPECT_EQ(Only(lines, "onMouseButtonDown"),
              std::vector<std::string>{"M onMouseButtonDown 9 2 0.25 0.5 0 0 0 0 0 0"});
    EXPECT_EQ(Only(lines, "onMouseWheel"), std::vector<std::string>{"M onMouseWheel 1 -1"});
    Button(false, 2);
    EXPECT_EQ(Only(Flush(), "onMouseButtonUp"),
              std::vector<std::string>{"M onMouseButtonUp 9 2 0.25 0.5 0 0 0 0 0 0"});

    device->EnableKeyboard();
    device->SetKeyDown(40, true);
    Frame();
    // The unfiltered list is compared, so a key press must not bring any mouse event with it.
    EXPECT_EQ(Flush(), std::vector<std::string>{"M onKeyboardKeyDown 1 40"});
    device->SetKeyDown(40, false);
    Frame();
    EXPECT_EQ(Flush(), std::vector<std::string>{"M onKeyboardKeyUp 1 40"});
    model->Release();
}

TEST_F(HUDTreeInputEventsTest, TouchSequencesSendBeginChangeAndEnd)
{
    AIModel *model = InputModel("T");
    ASSERT_TRUE(device->EnableMultiTouch());
    device->SetTouch(0, 0, 1, {0.5f, 0.25f});
    Frame();
    // The first frame of a touch sends a begin without arguments and then a change. The change has
    // 15 numbers, and the one touch fills the first three: 1 and its position.
    EXPECT_EQ(Flush(),
              (std::vector<std::string>{"T onTouchSequenceBegin 0",
                                        "T onTouchSequenceChange 15 1 0.5 0.25 0 0 0 0 0 0 0 0 0 0 0 0"}));
    device->SetTouch(0, 0, 1, {0.5f, 0.5f});
    Frame();
    EXPECT_EQ(Flush(),
              (std::vector<std::string>{"T onTouchSequenceChange 15 1 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0"}));
    // Letting go still sends a change, now with 0 as its first number, before the end. The
    // handlers thus get the last position while the sequence is open.
    device->SetTouch(0, 0, 0, {0.5f, 0.5f});
    Frame();
    EXPECT_EQ(Flush(),
              (std::vector<std::string>{"T onTouchSequenceChange 15 0 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0",
                                        "T onTouchSequenceEnd 0"}));
    model->Release();
}

TEST_F(HUDTreeInputEventsTest, ProgramMovesAndSwitchedOffHandlersSendNothing)
{
    // The flag is set on each handler of this model, so the model has them all but none may run.
    AIModel *off = InputModel("Off", AIModelHandler::kFlagEmpty);
    AIModel *on = InputModel("On");
    MoveTo({0.1f, 0.1f});
    Flush();
    tree->SetCursorPosition({0.6f, 0.6f});
    Frame();
    EXPECT_TRUE(Flush().empty()) << "a move made by the program is no pointer move";
    Button(true);
    const std::vector<std::string> lines = Flush();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(Only(lines, "onMouseButtonDown").size(), 1u);
    // rfind from position 0 matches only at the start of the line, so this checks which model
    // traced it.
    EXPECT_EQ(lines[0].rfind("On ", 0), 0u) << "the switched-off handler hears nothing";
    off->Release();
    on->Release();
}

TEST_F(HUDTreeInputEventsTest, BindingsSendOnlyTheBoundEvent)
{
    AIModel *bound = InputModel("Bound");
    AIModel *other = InputModel("Other");
    // Binds the press of mouse button 0 to the model "Bound" among the user's own models, which
    // 255 selects. Both models have handlers for moves and presses, but this one binding silences
    // all the rest.
    tree->BindInputEvent(1, 0, 255, String("Bound"));
    EXPECT_EQ(tree->GetInputBindingCount(), 1u);
    MoveTo({0.25f, 0.5f});
    MoveTo({0.5f, 0.25f});
    EXPECT_TRUE(Flush().empty()) << "no move event is bound";
    Button(true, 1);
    EXPECT_TRUE(Flush().empty()) << "only button 0";
    Button(false, 1);
    Button(true);
    // The release of button 1 two lines up was not flushed separately, so this single line also
    // shows that it sent nothing.
    EXPECT_EQ(Flush(), std::vector<std::string>{"Bound onMouseButtonDown 9 0 0.5 0.25 0 0 0 0 0 0"});
    Button(false);
    EXPECT_TRUE(Flush().empty());

    // The main object without AI, an unknown destination and an unknown model send nothing.
    tree->Clear();
    Object *object = NewObject();
    user->SetMainObject(object);
    // Destination 1 is the main object, which has no AI controller here. The three bindings match
    // the same press and each fails to find a receiver in a different way.
    tree->BindInputEvent(1, 0, 1, String("Bound"));
    tree->BindInputEvent(1, 0, 7, String("Bound"));
    tree->BindInputEvent(1, 0, 255, String("Missing"));
    Button(true);
    EXPECT_TRUE(Flush().empty());
    Button(false);
    user->SetMainObject(nullptr);
    bound->Release();
    other->Release();
}

TEST_F(HUDTreeInputEventsTest, BoundEventsReachTheMainObjectsModel)
{
    Object *object = NewObject();
    ASSERT_TRUE(object->CreateAIController());
    // The object is in no scene: it hears events while inactive.
    object->flags |= Object::kFlagEventsWhileInactive;
    AIModel *model = NewModel("Obj");
    AddHandler(model, "onKeyboardKeyDown", "trace ( 'Obj onKeyboardKeyDown', k )", 0, "k");
    ASSERT_NE(AIController::Of(object)->AddInstance(model), nullptr);
    user->SetMainObject(object);
    // Event 4 is a key press and 12 the key it is limited to; the destination is the main object,
    // so the model has to run on that object and not on the user.
    tree->BindInputEvent(4, 12, 1, String("Obj"));
    device->EnableKeyboard();
    device->SetKeyDown(11, true);
    Frame();
    EXPECT_TRUE(Flush().empty()) << "another key than the filter";
    // Key 11 is still held in this frame, but only a newly pressed key counts as a press, and only
    // 12 passes the filter.
    device->SetKeyDown(12, true);
    Frame();
    EXPECT_EQ(Flush(), std::vector<std::string>{"Obj onKeyboardKeyDown 12"});
    user->SetMainObject(nullptr);
    model->Release();
}

TEST_F(HUDTreeInputEventsTest, PickRayDirectionIsZeroForAnEmptyRay)
{
    // Starts from 5 so that the zeros below must have been written by the call.
    Vector3 d = {5, 5, 5};
    tree->GetPickRayDirection(d);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
    // From a start at zero the ray is 3 long, and the direction is scaled to unit length: -3 / 3 =
    // -1.
    tree->pickRayEnd = {0, 0, -3};
    tree->GetPickRayDirection(d);
    EXPECT_EQ(d.z, -1.0f);
}
