// Kernel: the single instance, its start-up values and the data path rule.
#include "EngineCore/Kernel/Kernel.h"

#include <gtest/gtest.h>

TEST(Kernel, OneInstanceWithPlayerDefaults)
{
    Kernel *kernel = Kernel::GetInstance();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel, Kernel::GetInstance());
    EXPECT_EQ(kernel->GetClientFlag(), 1u);
    EXPECT_EQ(kernel->GetEmbedded(), 0u);
    EXPECT_EQ(kernel->GetFileManager(), nullptr);
    EXPECT_TRUE(kernel->GetDataPath().IsEmpty());
    EXPECT_TRUE(kernel->GetExtraSearchPath().IsEmpty());
    kernel->OnCorruptedData();
}

TEST(Kernel, DataPathEndsWithASeparator)
{
    struct Case
    {
        const char *given;
        const char *stored;
    };
    // Only '/' ends a folder: a '\\' at the end is the last character of the folder's name.
    const Case cases[] = {
        {"", ""},
        {"/data", "/data/"},
        {"/data/", "/data/"},
        {"C:\\data\\", "C:\\data\\/"},
        {"/home/h\\o\\..\\x", "/home/h\\o\\..\\x/"},
        {"d", "d/"},
    };
    Kernel *kernel = Kernel::GetInstance();
    for (const Case &c : cases)
    {
        kernel->SetDataPath(String("/previous/"));
        kernel->SetDataPath(String(c.given));
        EXPECT_STREQ(kernel->GetDataPath().GetBuffer(), c.stored) << c.given;
    }
    kernel->SetDataPath(String());
}
