// The HUD cursor resource: an empty file on save, nothing to load.
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include <sys/stat.h>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
using HUDCursorTest = KernelFixture;

// Takes one cursor resource through a failing save, a succeeding save and two refused loads. The
// failing save's folder must be removed before the real file can take the same path.
TEST_F(HUDCursorTest, SavingWritesAnEmptyFileAndLoadingFails)
{
    Resource *resource = nullptr;
    ASSERT_TRUE(HUDCursor::Create(&resource));
    HUDCursor *cursor = static_cast<HUDCursor *>(resource);
    cursor->SetName(String("arrow"));
    EXPECT_EQ(cursor->GetType(), (u32)kResourceHUDCursor);

    // A folder in place of the file cannot be opened for writing.
    ASSERT_TRUE(WriteData("Resources/Cursors/placeholder", ""));
    // mkdir creates only the last folder of a path, so Resources/Cursors has to exist by this
    // point.
    ASSERT_EQ(mkdir(Data("Resources/Cursors/arrow.cur").c_str(), 0755), 0);
    EXPECT_FALSE(cursor->Save());
    const std::string path = Data("Resources/Cursors/arrow.cur");
    EXPECT_EQ(LogCapture::Count(log.warnings, "Counld not save HUDCursor '" + path + "'"), 1u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Counld not save HUDCursor '" + path + "'"));
    rmdir(path.c_str());

    // The 9 old bytes give the size check its meaning: a save that left the file untouched would
    // not report 0.
    ASSERT_TRUE(WriteData("Resources/Cursors/arrow.cur", "old bytes"));
    EXPECT_TRUE(cursor->Save());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_FALSE(cursor->Load()) << "even with the file there";
    EXPECT_FALSE(cursor->Reload());
    cursor->Release();
}
} // namespace
