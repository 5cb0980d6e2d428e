// Every text the main dialog's work puts into a label is drawn whole on one line: in the
// label's own box it gives exactly the picture it gives in a box with room to spare.

#include "platform/Text.h"
#include "platform/render/TextRender.h"
#include "tests/support/RecordingFrontend.h"
#include "tests/support/RecordingServices.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/ControlIds.h"
#include "ui/SkinFonts.h"
#include "ui/WorkFormat.h"
#include "common/UiTexts.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::render::TextBox;

// The longest texts each label is given: the fixed ones of the tables and the widest values.
struct LabelTexts {
    int id;
    std::vector<std::u16string_view> texts;
};

// A text of the status line: a repaired file's name after its prefix.
const std::u16string& RepairedFileStatus() {
    static const std::u16string status = std::u16string(TEXT_FILE_REPAIR_PREFIX) +
                                         std::u16string(TEXT_STATUS_PAIR_SEPARATOR) + u"Morvane_Data_resources.assets";
    return status;
}

// Values of the tables that are formatted, kept alive for the views above.
const std::u16string& Kept(std::u16string text) {
    static std::vector<std::unique_ptr<std::u16string>> kept;
    kept.push_back(std::make_unique<std::u16string>(std::move(text)));
    return *kept.back();
}

std::vector<LabelTexts> TableTexts() {
    return {
        {IDC_STATIC_VERSION, {TEXT_VERSION_CAPTION}},
        {IDC_STATIC_VERSION_VALUE, {TEXT_UNKNOWN_VERSION, u"1.0.123.4567"}},
        {IDC_STATIC_LATEST, {TEXT_LATEST_CAPTION}},
        {IDC_STATIC_LATEST_VALUE, {u"1.0.123.4567"}},
        {IDC_STATIC_DETAIL,
         {TEXT_FILE_COUNT_CAPTION, TEXT_UNZIP_CAPTION, TEXT_FILE_CAPTION, TEXT_DOWNLOAD_CAPTION, TEXT_REMAINING_CAPTION}},
        {IDC_STATIC_DETAIL_VALUE, {Kept(CountText(99999, 99999)), Kept(TimeSpanText(86399))}},
        {IDC_STATIC_SPEED, {TEXT_SPEED_CAPTION}},
        {IDC_STATIC_SPEED_VALUE, {Kept(SpeedText("1023.9M"))}},
        {IDC_STATIC_PROGRESS, {TEXT_PROGRESS_CAPTION}},
        {IDC_STATIC_PERCENT, {Kept(PercentText(100)), Kept(PercentSizesText(100, 1023.9 * 1048576, 1023.9 * 1048576)),
                              Kept(PercentSizesText(88.88, 1023.9 * 1073741824.0, 1023.9 * 1073741824.0))}},
        {IDC_STATIC_STATUS,
         {TEXT_GAME_NOT_FOUND, TEXT_CHECKING_UPDATE, TEXT_PATCH_UPDATE_START, TEXT_PATCH_UNPACKING, TEXT_PATCH_ANALYSING,
          TEXT_PATCH_REPLACING, TEXT_PATCH_CLEANUP, TEXT_UNZIPPING_INSTALL, TEXT_PATCH_CHECK_START, TEXT_PATCH_IN_PROGRESS,
          TEXT_PATCH_DOWNLOADING, TEXT_UPDATE_COMPLETE, TEXT_LAUNCHER_RUNNING, TEXT_REPAIRING, TEXT_INSTALL_DOWNLOADING,
          TEXT_VERSION_CHECK_FAILED, TEXT_INSTALL_FAILED, TEXT_REPAIR_FAILED, TEXT_GAME_START_FAILED,
          RepairedFileStatus()}},
    };
}

TEST(LabelFitTest, EveryTableTextRenderedIntoItsLabelIsWhole) {
    ScopedRecordingFrontend frontend;
    frontend->onOpened = [](platform::WindowHandle, platform::DialogHooks& hooks) { hooks.end(); };
    CDAVureruvoDlg dlg(std::make_unique<RecordingServices>(std::make_shared<RecordingServices::Log>()));
    dlg.DoModal();

    const platform::render::FontSpec font = DialogControlFont();
    platform::render::TextLayout layout;
    layout.singleLine = true;
    layout.shrinkToFit = true;
    int shrunk = 0;
    for (const LabelTexts& label : TableTexts()) {
        const UiControl* control = dlg.Model().Find(label.id);
        ASSERT_NE(control, nullptr);
        const int w = control->rect.width, h = control->rect.height;
        for (std::u16string_view text16 : label.texts) {
            const std::string text = platform::Utf16ToUtf8(text16);
            platform::render::FontSpec fitted = platform::render::FitSingleLine(text, font, w);
            EXPECT_LE(platform::render::SingleLineWidth(text, fitted), w) << label.id << " " << text;
            EXPECT_GE(fitted.height, 11) << label.id << " " << text;  // still legible
            shrunk += fitted.height < font.height ? 1 : 0;

            // Drawn into its label and into a box three times as wide: the same pixels.
            platform::Image inLabel(3 * w, h, platform::Rgba{0, 0, 0, 255});
            platform::Image roomy = inLabel;
            ASSERT_TRUE(platform::render::DrawTextInBox(inLabel, TextBox{0, 0, w, h}, text, font, {255, 255, 255, 255}, layout));
            platform::render::TextLayout plain;
            plain.singleLine = true;
            ASSERT_TRUE(platform::render::DrawTextInBox(roomy, TextBox{0, 0, 3 * w, h}, text, fitted, {255, 255, 255, 255}, plain));
            EXPECT_TRUE(inLabel == roomy) << label.id << " " << text;
            EXPECT_FALSE(inLabel == platform::Image(3 * w, h, platform::Rgba{0, 0, 0, 255})) << label.id << " " << text;
        }
    }
    // The narrow captions need the smaller size with the faces found here; the test is
    // meaningful only if some text had to be shrunk.
    EXPECT_GT(shrunk, 0);
}

}  // namespace
