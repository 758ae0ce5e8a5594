// Plug-in values read as numbers and texts, and the string ring the texts are made in.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
QelX::AIVariable FromText(const char *text)
{
    QelX::AIVariable value;
    value.SetNil();
    value.SetStringValue(text);
    return value;
}
} // namespace

TEST(QelXAIVariable, ReadAsANumber)
{
    QelX::AIVariable nil, number, boolean, handle;
    nil.SetNil();
    number.SetNumberValue(2.5f);
    boolean.SetBooleanValue(true);
    handle.SetNil();
    handle.type = QelX::AIVariable::kTypeHandle;
    handle.handleValue = 3;
    struct Case
    {
        QelX::AIVariable value;
        f32 number;
    };
    const Case cases[] = {
        {number, 2.5f},
        {FromText("3.5"), 3.5f},
        {FromText(" -4e2 \t\n"), -400.0f},
        {FromText("3.5x"), 0.0f},
        {FromText(""), 0.0f},
        {FromText("  "), 0.0f},
        {FromText(nullptr), 0.0f},
        {nil, 0.0f},
        {boolean, 0.0f},
        {handle, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.ToNumber(), c.number) << int(c.value.type);
}

TEST(QelXAIVariable, ReadAsAText)
{
    QelX::AIVariable number, boolean;
    number.SetNumberValue(0.5f);
    EXPECT_STREQ(number.ToString(), "0.5");
    number.SetNumberValue(1000000.0f);
    EXPECT_STREQ(number.ToString(), "1e+06");
    EXPECT_STREQ(FromText("abc").ToString(), "abc");
    EXPECT_STREQ(FromText(nullptr).ToString(), "");
    boolean.SetBooleanValue(false);
    EXPECT_EQ(boolean.ToString(), nullptr);
}

TEST(QelXAIVariable, TheStringRingWrapsAndRefusesMoreThanItHolds)
{
    LogCapture log;
    const u32 size = QelX::AIVariable::kStringPoolSize;
    char *first = QelX::AIVariable::StringPool(size);
    ASSERT_NE(first, nullptr);
    std::memset(first, 'r', size);
    char *wrapped = QelX::AIVariable::StringPool(16);
    EXPECT_EQ(wrapped, first) << "a request past the end starts again at the front";
    EXPECT_EQ(QelX::AIVariable::StringPool(size + 1), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("overflow"), std::string::npos) << log.errors[0];
    // A number's text when the ring is there.
    QelX::AIVariable number;
    number.SetNumberValue(7.0f);
    EXPECT_STREQ(number.ToString(), "7");
}
