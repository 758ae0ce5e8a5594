// FixedString: bounded assignment and appending, searches, and refusal of what does not fit.
#include "EngineCore/LowLevel/Core/FixedString.h"

#include <gtest/gtest.h>

#include <string>

TEST(FixedString, TextsThatFitAndTextsThatDoNot)
{
    FixedString text;
    EXPECT_EQ(text.length, 1u);
    EXPECT_STREQ(text.GetBuffer(), "");
    EXPECT_TRUE(text.Assign("data/"));
    EXPECT_TRUE(text.Append("Textures/a.tga"));
    EXPECT_STREQ(text.GetBuffer(), "data/Textures/a.tga");
    EXPECT_EQ(text.length, 20u);
    EXPECT_EQ(text.Find("Textures"), 5);
    EXPECT_EQ(text.Find("Sounds"), -1);
    EXPECT_TRUE(text.Append(""));
    EXPECT_TRUE(text.Append(nullptr));
    EXPECT_EQ(text.GetCharCount(), 19u);

    // 1023 characters fit; 1024 are refused and the old text stays, as the caller is told.
    const std::string longest(1023, 'x');
    EXPECT_FALSE(text.Assign((longest + "y").c_str()));
    EXPECT_STREQ(text.GetBuffer(), "data/Textures/a.tga");
    EXPECT_TRUE(text.Assign(longest.c_str()));
    EXPECT_EQ(text.length, 1024u);
    EXPECT_FALSE(text.Append("z"));
    EXPECT_EQ(text.GetCharCount(), 1023u);

    EXPECT_TRUE(text.Assign(std::string(1000, 'a').c_str()));
    EXPECT_FALSE(text.Append(std::string(24, 'b').c_str()));
    EXPECT_TRUE(text.Append(std::string(23, 'b').c_str()));
    EXPECT_EQ(text.GetCharCount(), 1023u);
    EXPECT_TRUE(text.Assign(nullptr));
    EXPECT_EQ(text.length, 1u);
}
