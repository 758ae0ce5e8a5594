// Plug-in values read as numbers and texts, and the string ring the texts are made in.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
// Builds a text value. A null pointer is passed on as it is, so the tests below can pin how a null
// text reads: 0 as a number, "" as a text, and not numeric.
QelX::AIVariable FromText(const char *text)
{
    QelX::AIVariable value;
    value.SetNil();
    value.SetStringValue(text);
    return value;
}
} // namespace

// ToNumber reads a text only if the whole of it is a number, with white space allowed around it: "
// -4e2 \t\n" gives -400, while "3.5x" gives 0 rather than 3.5. A result of 0 can therefore mean
// zero or unreadable; IsNumeric tells them apart.
TEST(QelXAIVariable, ReadAsANumber)
{
    QelX::AIVariable nil, number, boolean, handle;
    nil.SetNil();
    number.SetNumberValue(2.5f);
    boolean.SetBooleanValue(true);
    handle.SetNil();
    // The handle is made by writing its fields directly. Its value is nonzero, so a result of 0
    // shows that the handle's own value is not taken as the number.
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
    // As with printf's %g, six significant digits are kept, so an exponent of 6 switches to
    // scientific notation.
    number.SetNumberValue(1000000.0f);
    EXPECT_STREQ(number.ToString(), "1e+06");
    EXPECT_STREQ(FromText("abc").ToString(), "abc");
    EXPECT_STREQ(FromText(nullptr).ToString(), "");
    // A boolean gives a null pointer, unlike a null text, which gives "", so a caller must check
    // the result before using it as a C string.
    boolean.SetBooleanValue(false);
    EXPECT_EQ(boolean.ToString(), nullptr);
}

TEST(QelXAIVariable, TheStringRingWrapsAndRefusesMoreThanItHolds)
{
    LogCapture log;
    const u32 size = QelX::AIVariable::kStringPoolSize;
    // A request for the whole ring fits only at offset 0, so this finds the front wherever earlier
    // tests left the cursor.
    char *first = QelX::AIVariable::StringPool(size);
    ASSERT_NE(first, nullptr);
    std::memset(first, 'r', size);
    // The same address is handed out again, so a text from the ring lasts only until later
    // requests come round to its bytes.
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

TEST(QelXAIVariable, NumericValuesAreThoseReadWhole)
{
    QelX::AIVariable number, boolean, handle, nil;
    number.SetNumberValue(0.0f);
    boolean.SetBooleanValue(true);
    handle.SetNil();
    handle.type = QelX::AIVariable::kTypeHandle;
    handle.handleValue = 1;
    nil.SetNil();
    const std::pair<QelX::AIVariable, bool> cases[] = {
        {number, true},           {FromText("12"), true}, {FromText(" 12 \n"), true},
        {FromText("12a"), false}, {FromText(""), false},  {FromText(nullptr), false},
        {boolean, false},         {handle, false},        {nil, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.first.IsNumeric(), c.second)
            << int(c.first.type) << " "
            << (c.first.type == 2 && c.first.stringValue ? c.first.stringValue : "");
}

// The ring's cursor lives for the whole run, so each case first takes the whole ring: the
// block starts at offset 0 and leaves the cursor at the end.
TEST(QelXAIVariable, TheRingWrapsAtItsEndAndKeepsItsCursorOnOverflow)
{
    LogCapture log;
    const u32 size = QelX::AIVariable::kStringPoolSize;
    char *start = QelX::AIVariable::StringPool(size);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(QelX::AIVariable::StringPool(300000), start) << "the cursor was at the end: it wraps";
    // The cursor stands at 300,000, and 600,000 would pass the 524,288 bytes; a block is never
    // split across the end.
    EXPECT_EQ(QelX::AIVariable::StringPool(300000), start) << "300,000 more do not fit: it wraps again";
    EXPECT_EQ(QelX::AIVariable::StringPool(size), start) << "the whole ring starts at offset 0";

    EXPECT_EQ(QelX::AIVariable::StringPool(100), start);
    log.Clear();
    EXPECT_EQ(QelX::AIVariable::StringPool(size + 1), nullptr);
    // The byte counts are written out, so this text must change along with kStringPoolSize.
    EXPECT_TRUE(log.Logged(kLogDebug, "QelX::AIVariable::StringPool overflow: 524289 bytes requested, only "
                                      "524288 available"));
    EXPECT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(QelX::AIVariable::StringPool(1), start + 100) << "the refused request left the cursor";
}

TEST(QelXAIVariable, RingCopiesOfTextsAndBytes)
{
    char *start = QelX::AIVariable::StringPool(QelX::AIVariable::kStringPoolSize);
    ASSERT_NE(start, nullptr);
    QelX::AIVariable::StringPool(0);
    char *empty = QelX::AIVariable::StringPoolCopyText("");
    EXPECT_EQ(empty, start) << "wrapped to the front";
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, '\0');
    // A request for 0 bytes returns the cursor without moving it, which makes it a probe here.
    EXPECT_EQ(QelX::AIVariable::StringPool(0), start + 1) << "\"\" takes its NUL";

    EXPECT_EQ(QelX::AIVariable::StringPoolCopyBytes(0, "abcd"), nullptr);
    EXPECT_EQ(QelX::AIVariable::StringPool(0), start + 1) << "a length of 0 takes nothing";
    EXPECT_EQ(QelX::AIVariable::StringPoolCopyBytes(4, nullptr), nullptr);
    EXPECT_EQ(QelX::AIVariable::StringPoolCopyText(nullptr), nullptr);
    EXPECT_EQ(QelX::AIVariable::StringPool(0), start + 1);

    const char bytes[4] = {'a', 'b', 'c', 'd'};
    // The length includes the terminator: 4 bytes keep three characters and fill offsets 1 to 4,
    // so the next copy starts at 5.
    const char *abc = QelX::AIVariable::StringPoolCopyBytes(4, bytes);
    ASSERT_EQ(abc, start + 1);
    EXPECT_EQ(std::memcmp(abc, "abc", 4), 0) << "the last byte is made the NUL";
    const char *copy = QelX::AIVariable::StringPoolCopyText("text");
    EXPECT_EQ(copy, start + 5);
    EXPECT_STREQ(copy, "text");
}
