// The message box: results 1 and 2, its controls, Escape filtered, Enter confirming, shown
// on the owner's thread for callers on other threads, cancel when the owner is gone.

#include "tests/support/RecordingFrontend.h"
#include "ui/ControlIds.h"
#include "ui/VXMsgBox.h"

#include <gtest/gtest.h>

#include <thread>

using platform::kMsgCommand;
using platform::kMsgKeyDown;
using platform::PostToWindow;
using platform::WindowHandle;

namespace {

// A dialog-sized owner window whose model the box centres on.
struct Owner {
    DialogModel model;
    WindowHandle window = platform::MakeWindow("owner", platform::DefaultWindowProc);
    Owner() {
        // A 1280 by 720 owner at the origin sets the box's expected position below: (1280 - 542) /
        // 2 = 369 and (720 - 260) / 2 = 230.
        model.windowRect = {0, 0, 1280, 720};
        model.Bind(window);
    }
    ~Owner() {
        // The model is unbound first, so it no longer refers to the window when that window is
        // destroyed.
        model.Bind({});
        platform::DestroyWindow(window);
    }
};

TEST(MsgBoxTest, AnswersGiveOneOrTwoAndTheBoxIsLaidOutCentredOnItsOwner) {
    ScopedRecordingFrontend frontend;
    Owner owner;
    // The recording frontend answers the boxes in turn from this list. True gives result 1 and
    // false gives result 2, as the expectations and the recorded "answer" events show.
    frontend->answers = {true, false};
    EXPECT_EQ(VXMsgBox::Show(u"게임을 복구하시겠습니까?", u"안내", owner.window), 1);
    // An empty text and caption still show a box. The event records the caption before the bar and
    // the text after it, so this one reads "msgbox |".
    EXPECT_EQ(VXMsgBox::Show(u"", u"", owner.window), 2);
    EXPECT_EQ(frontend->Events(), (std::vector<std::string>{"msgbox 안내|게임을 복구하시겠습니까?", "answer 1",
                                                            "msgbox |", "answer 2"}));
    EXPECT_EQ(frontend->boxRect, (UiRect{369, 230, 542, 260}));

    // Rectangles are in the box's own coordinates. Cancel sits on the left at 53 and confirm on
    // the right at 315, both 170 wide on the row at 199. The close button is laid out at the top
    // right but hidden.
    struct Expected {
        int id;
        UiRect rect;
        bool visible;
    } expected[] = {
        {IDC_BOX_CONFIRM, {315, 199, 170, 48}, true}, {IDC_BOX_CANCEL, {53, 199, 170, 48}, true},
        {IDC_BOX_CLOSE, {418, 0, 18, 18}, false},     {IDC_BOX_TEXT, {40, 30, 450, 120}, true},
        {IDC_BOX_CAPTION, {0, 0, 0, 0}, true},
    };
    // Checking the count first makes an extra or missing control fail before the checks by id.
    ASSERT_EQ(frontend->boxControls.size(), std::size(expected));
    for (const Expected& e : expected) {
        auto it = std::find_if(frontend->boxControls.begin(), frontend->boxControls.end(),
                               [&](const UiControl& c) { return c.id == e.id; });
        ASSERT_NE(it, frontend->boxControls.end()) << e.id;
        EXPECT_EQ(it->rect, e.rect) << e.id;
        EXPECT_EQ(it->visible, e.visible) << e.id;
    }
    // The last box had an empty text: the label stays empty, both buttons are there.
    auto text = std::find_if(frontend->boxControls.begin(), frontend->boxControls.end(),
                             [](const UiControl& c) { return c.id == IDC_BOX_TEXT; });
    EXPECT_TRUE(text->text.empty());
    EXPECT_TRUE(text->centred);
}

TEST(MsgBoxTest, EscapeIsFilteredAndEnterConfirms) {
    ScopedRecordingFrontend frontend;
    Owner owner;
    // onBox runs with the shown box's handle. Both keys are queued before the box reads them, so
    // the filtered Escape comes first and leaves the box open for Return to confirm with 1.
    frontend->onBox = [](WindowHandle box) {
        PostToWindow(box, kMsgKeyDown, platform::kKeyEscape, 0);
        PostToWindow(box, kMsgKeyDown, platform::kKeyReturn, 0);
    };
    EXPECT_EQ(VXMsgBox::Show(u"a", u"b", owner.window), 1);
    frontend->onBox = [](WindowHandle box) {
        PostToWindow(box, kMsgKeyDown, platform::kKeyEscape, 0);
        PostToWindow(box, kMsgCommand, IDC_BOX_CLOSE, 0);  // the hidden close button cancels
    };
    EXPECT_EQ(VXMsgBox::Show(u"a", u"b", owner.window), 2);
}

TEST(MsgBoxTest, AWorkerGetsTheBoxOnTheOwnerThreadAndCancelWhenTheOwnerIsGone) {
    ScopedRecordingFrontend frontend;
    frontend->answers = {true};
    // RunModal below pumps the dialog on this thread, so the worker's box must be recorded with
    // this id.
    std::thread::id ui = std::this_thread::get_id();
    WindowHandle dialog = platform::MakeWindow("dialog", platform::DefaultWindowProc);
    int workerAnswer = 0;
    std::thread worker([&] {
        // The worker blocks in Show until the test thread has shown and answered the box.
        workerAnswer = VXMsgBox::Show(u"클라이언트가 실행 중입니다.\r\n클라이언트를 종료하시겠습니까?", u"안내", dialog);
        // Ending the dialog from the worker lets RunModal return on the test thread, so the join
        // that follows can complete.
        platform::EndModal(dialog, 0);
    });
    platform::RunModal(dialog);
    worker.join();
    EXPECT_EQ(workerAnswer, 1);
    ASSERT_EQ(frontend->boxThreads.size(), 1u);
    EXPECT_EQ(frontend->boxThreads[0], ui);
    EXPECT_EQ(frontend->Events()[0], "msgbox 안내|클라이언트가 실행 중입니다.\r\n클라이언트를 종료하시겠습니까?");

    platform::DestroyWindow(dialog);
    // With the owner window destroyed, Show returns 2 at once without showing a box.
    std::thread late([&] { workerAnswer = VXMsgBox::Show(u"x", u"y", dialog); });
    late.join();
    EXPECT_EQ(workerAnswer, 2);
    EXPECT_EQ(frontend->boxThreads.size(), 1u);  // no box was shown
}

}  // namespace
