// Every text the main dialog's work puts into a label is drawn whole on one line: in the
// label's own box it gives exactly the picture it gives in a box with room to spare.

#include "RecordingFrontend.h"
#include "RecordingServices.h"

#include "platform/Text.h"
#include "platform/render/TextRender.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/ControlIds.h"
#include "ui/SkinFonts.h"
#include "ui/WorkFormat.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

namespace {

using platform::render::TextBox;

// The longest texts each label is given: the fixed ones of the tables and the widest values.
struct LabelTexts {
    int id;
    std::vector<std::u16string> texts;
};

std::vector<LabelTexts> TableTexts() {
    return {
        {IDC_STATIC_VERSION, {TXT_VERSION_CAPTION}},
        {IDC_STATIC_VERSION_VALUE, {TXT_UNKNOWN_VERSION, u"1.0.123.4567"}},
        {IDC_STATIC_LATEST, {TXT_LATEST_CAPTION}},
        {IDC_STATIC_LATEST_VALUE, {u"1.0.123.4567"}},
        {IDC_STATIC_DETAIL,
         {TXT_FILE_COUNT_CAPTION, TXT_UNZIP_CAPTION, TXT_FILE_CAPTION, TXT_DOWNLOAD_CAPTION, TXT_REMAINING_CAPTION}},
        {IDC_STATIC_DETAIL_VALUE, {CountText(99999, 99999), TimeSpanText(86399)}},
        {IDC_STATIC_SPEED, {TXT_SPEED_CAPTION}},
        {IDC_STATIC_SPEED_VALUE, {SpeedText("1023.9M")}},
        {IDC_STATIC_PROGRESS, {TXT_PROGRESS_CAPTION}},
        {IDC_STATIC_PERCENT, {PercentText(100), PercentSizesText(100, 1023.9 * 1048576, 1023.9 * 1048576),
                              PercentSizesText(88.88, 1023.9 * 1073741824.0, 1023.9 * 1073741824.0)}},
        {IDC_STATIC_STATUS,
         {TXT_GAME_NOT_FOUND, TXT_CHECKING_UPDATE, TXT_PATCH_UPDATE_START, TXT_PATCH_UNPACKING, TXT_PATCH_ANALYSING,
          TXT_PATCH_REPLACING, TXT_PATCH_CLEANUP, TXT_UNZIPPING_INSTALL, TXT_PATCH_CHECK_START, TXT_PATCH_IN_PROGRESS,
          TXT_PATCH_DOWNLOADING, TXT_UPDATE_COMPLETE, TXT_LAUNCHER_RUNNING, TXT_REPAIRING, TXT_INSTALL_DOWNLOADING,
          TXT_VERSION_CHECK_FAILED, TXT_INSTALL_FAILED, TXT_REPAIR_FAILED, TXT_GAME_START_FAILED,
          std::u16string(TXT_FILE_REPAIR_PREFIX) + TXT_STATUS_PAIR_SEPARATOR + u"Morvane_Data_resources.assets"}},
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
        for (const std::u16string& text16 : label.texts) {
            const std::string text = platform::Utf16ToUtf8(text16);
            platform::render::FontSpec fitted = platform::render::FitSingleLine(text, font, w);
            EXPECT_LE(platform::render::SingleLineWidth(text, fitted), w) << label.id << " " << text;
            EXPECT_GE(fitted.height, 11) << label.id << " " << text;  // still legible
            shrunk += fitted.height < font.height ? 1 : 0;

            // Drawn into its label and into a box three times as wide: the same pixels.
            res::Image inLabel(3 * w, h, res::Rgba{0, 0, 0, 255});
            res::Image roomy = inLabel;
            ASSERT_TRUE(platform::render::DrawText(inLabel, TextBox{0, 0, w, h}, text, font, {255, 255, 255, 255}, layout));
            platform::render::TextLayout plain;
            plain.singleLine = true;
            ASSERT_TRUE(platform::render::DrawText(roomy, TextBox{0, 0, 3 * w, h}, text, fitted, {255, 255, 255, 255}, plain));
            EXPECT_TRUE(inLabel == roomy) << label.id << " " << text;
            EXPECT_FALSE(inLabel == res::Image(3 * w, h, res::Rgba{0, 0, 0, 255})) << label.id << " " << text;
        }
    }
    // The narrow captions need the smaller size with the faces found here; the test is
    // meaningful only if some text had to be shrunk.
    EXPECT_GT(shrunk, 0);
}

}  // namespace
