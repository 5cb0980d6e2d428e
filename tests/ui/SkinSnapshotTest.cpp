// DAVURERUVO_SNAPSHOT: the main dialog's picture written as PNG when the dialog ends.

#include "platform/Files.h"
#include "platform/WindowView.h"
#include "res/Resources.h"
#include "tests/support/RecordingFrontend.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/CProgressCtrlST.h"
#include "ui/DialogEndHook.h"
#include "ui/SkinnedLook.h"

#include <gtest/gtest.h>

TEST(SkinSnapshotTest, TheEndingDialogWritesItsPicture) {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir here(dir.Path());  // the launcher's log goes there
    std::string path = dir / "snap.png";
    {
        // The variable is set only while InstallSkinnedLook runs and is gone again before the
        // dialog ends, so the snapshot path has to be taken at install time for the file to
        // appear.
        testsupport::ScopedEnv snapshot(kSnapshotVariable, path.c_str());
        InstallSkinnedLook();
    }
    {
        ScopedRecordingFrontend frontend;
        // Ending the dialog as soon as it opens runs the end hook, which writes the snapshot while
        // the bar still stands at its first position.
        frontend->onOpened = [](platform::WindowHandle, platform::DialogHooks& hooks) { hooks.end(); };
        CDAVureruvoDlg dlg(std::make_unique<RecordingServices>(std::make_shared<RecordingServices::Log>()));
        dlg.DoModal();
    }
    // Removing the hook and the view factory keeps later tests from rendering skinned views or
    // writing snapshots.
    SetDialogEndHook({});
    platform::SetWindowViewFactory({});

    std::string png;
    ASSERT_TRUE(platform::ReadWholeFile(path, png));
    platform::Image picture, background, disabled, fill;
    ASSERT_TRUE(platform::DecodePng(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()), picture));
    ASSERT_TRUE(res::LoadPicture(IDB_MAIN_BACKGROUND, background));
    ASSERT_TRUE(res::LoadPicture(IDB_START_DISABLED, disabled));
    ASSERT_TRUE(res::LoadPicture(IDB_PROGRESS_FILL, fill));
    ASSERT_EQ(picture.Width(), 1280);
    ASSERT_EQ(picture.Height(), 720);
    EXPECT_EQ(picture.Pixel(640, 300), background.Pixel(640, 300));
    EXPECT_EQ(picture.Pixel(1010 + 120, 615 + 32), disabled.Pixel(120, 32));
    // Position 1 of 1..100: 2 % of the 830 inner pixels.
    platform::Rgba lastFilled = fill.Pixel(15, 4);
    EXPECT_EQ(picture.Pixel(127 + 15, 640), (platform::Rgba{lastFilled.r, lastFilled.g, lastFilled.b, 255}));
    EXPECT_EQ(picture.Pixel(127 + 16, 640), kProgressBackground);
}

TEST(SkinSnapshotTest, AnUnwritablePathIsReportedAsFailure) {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir here(dir.Path());
    DialogModel model;
    model.backgroundBitmap = IDB_MAIN_BACKGROUND;
    model.windowRect = {0, 0, 1280, 720};
    // A missing parent directory makes the write fail, and the failure is logged to Launch.log in
    // the current directory.
    EXPECT_FALSE(WriteDialogSnapshot(model, dir / "missing/dir/snap.png"));
    std::string log;
    ASSERT_TRUE(platform::ReadWholeFile("Launch.log", log));
    EXPECT_NE(log.find("FILE=ui\\SkinnedLook,LINE="), std::string::npos);
    EXPECT_NE(log.find("snap.png"), std::string::npos);
    // The same model succeeds in an existing directory, so the failure above came from the path
    // alone.
    EXPECT_TRUE(WriteDialogSnapshot(model, dir / "snap.png"));
}
