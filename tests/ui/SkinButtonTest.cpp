// The skinned button's behaviour: skins and their defaults, the mask's shape, the hover,
// press, capture and click rules; and the view that routes a window's pointer input.

#include "res/Resources.h"
#include "tests/support/RecordingFrontend.h"
#include "ui/ControlIds.h"
#include "ui/CxSkinButton.h"
#include "ui/SkinnedView.h"

#include <gtest/gtest.h>

namespace {

// A failed load is reported with its id, but the test carries on with the empty image.
platform::Image Picture(int id) {
    platform::Image image;
    EXPECT_TRUE(res::LoadPicture(id, image)) << id;
    return image;
}

// A close button at 100, 100 that counts its clicks.
struct CloseButton {
    CxSkinButton button;
    int clicks = 0;
    // Hover and disabled are picture ids passed straight to SetSkin; 0 leaves that state without a
    // picture of its own.
    CloseButton(int hover, int disabled) {
        button.SetSkin(IDB_CLOSE_NORMAL, IDB_CLOSE_PRESSED, hover, disabled, IDB_CLOSE_MASK);
        // The button covers x and y from 100 to 139, so 120, 120 lies inside and 99 and 140 lie
        // just outside.
        button.MoveWindow({100, 100, 40, 40});
        // The handler captures this, so a CloseButton must stay where it was built.
        button.SetClickHandler([this] { ++clicks; });
    }
};

// A pixel of the mask (button coordinates) that is white, and one that is black.
void MaskPoints(int maskId, int& wx, int& wy, int& bx, int& by) {
    platform::Image mask = Picture(maskId);
    // Each pair stays -1 when the mask has no such pixel, and only the hit test checks that.
    // Coordinates are the mask's own, so callers add the button's origin.
    wx = wy = bx = by = -1;
    for (int y = 0; y < mask.Height(); ++y) {
        for (int x = 0; x < mask.Width(); ++x) {
            // Testing wx < 0 keeps the first match in row order rather than the last.
            if (platform::IsPureWhite(mask.Pixel(x, y)) && wx < 0) wx = x, wy = y;
            if (mask.Pixel(x, y) == platform::Rgba{0, 0, 0, 255} && bx < 0) bx = x, by = y;
        }
    }
}

}  // namespace

TEST(SkinButtonTest, SkinDefaultsWithoutHoverOrDisabledPicturesShowTheNormalOne) {
    platform::Image normal = Picture(IDB_CLOSE_NORMAL);
    CloseButton plain(0, 0);
    // 120, 120 is inside the button and sets hovering. With no hover picture, the normal one is
    // drawn.
    plain.button.OnMouseMove(120, 120);
    ASSERT_TRUE(plain.button.IsHovering());
    ASSERT_NE(plain.button.CurrentBitmap(), nullptr);
    EXPECT_EQ(*plain.button.CurrentBitmap(), normal);
    plain.button.EnableWindow(false);
    EXPECT_EQ(*plain.button.CurrentBitmap(), normal);

    // The pressed and minimise pictures stand in as hover and disabled pictures, so each state
    // shows which picture was picked.
    CloseButton hovered(IDB_CLOSE_PRESSED, IDB_MINIMIZE_NORMAL);
    hovered.button.OnMouseMove(120, 120);
    EXPECT_EQ(*hovered.button.CurrentBitmap(), Picture(IDB_CLOSE_PRESSED));
    hovered.button.OnMouseLeave();
    EXPECT_EQ(*hovered.button.CurrentBitmap(), normal);
    hovered.button.EnableWindow(false);
    EXPECT_EQ(*hovered.button.CurrentBitmap(), Picture(IDB_MINIMIZE_NORMAL));

    // A missing picture leaves the button-face colour.
    CxSkinButton missing;
    // Hover, disabled and mask are all 0 here. The centre pixel 2, 2 of the 4 by 4 output is the
    // one checked.
    missing.SetSkin(9999, 9999, 0, 0, 0);
    missing.MoveWindow({0, 0, 4, 4});
    platform::Image out(4, 4, platform::Rgba{});
    missing.DrawItem(out);
    EXPECT_EQ(out.Pixel(2, 2), kButtonFaceColour);
}

TEST(SkinButtonTest, TheMaskDecidesWhereTheButtonIsHit) {
    int wx, wy, bx, by;
    MaskPoints(IDB_CLOSE_MASK, wx, wy, bx, by);
    ASSERT_GE(wx, 0);
    ASSERT_GE(bx, 0);
    CloseButton close(0, 0);
    // A white mask pixel is outside the button's shape and a black one is inside; both are offset
    // by the origin 100, 100.
    EXPECT_FALSE(close.button.HitTest(100 + wx, 100 + wy));
    EXPECT_TRUE(close.button.HitTest(100 + bx, 100 + by));
    EXPECT_FALSE(close.button.HitTest(99, 120));
    EXPECT_FALSE(close.button.HitTest(140, 120));
}

TEST(SkinButtonTest, PressMoveOffAndReleaseSendsNoClick) {
    CloseButton close(0, 0);
    // The press takes capture, so the later moves and the release reach the button even off its
    // area.
    close.button.OnLButtonDown(120, 120);
    EXPECT_TRUE(close.button.IsPressed());
    EXPECT_TRUE(close.button.HasCapture());
    EXPECT_TRUE(close.button.OnMouseMove(300, 300));  // off: shown released at once
    EXPECT_FALSE(close.button.IsPressed());
    EXPECT_FALSE(close.button.OnMouseMove(301, 300));  // no change, no repaint
    // The release comes off the button, so no click is counted, and capture is let go.
    close.button.OnLButtonUp(300, 300);
    EXPECT_EQ(close.clicks, 0);
    EXPECT_FALSE(close.button.HasCapture());

    // Back over the button before the release: a click.
    close.button.OnLButtonDown(120, 120);
    close.button.OnMouseMove(300, 300);
    close.button.OnMouseMove(121, 121);
    EXPECT_TRUE(close.button.IsPressed());
    close.button.OnLButtonUp(121, 121);
    EXPECT_EQ(close.clicks, 1);
}

TEST(SkinButtonTest, ADoubleClickIsTwoClicksAndLosingFocusAbandonsAPress) {
    CloseButton close(0, 0);
    close.button.OnLButtonDown(120, 120);
    close.button.OnLButtonUp(120, 120);
    // A double click acts as a press, so with its release it gives the second click.
    close.button.OnLButtonDblClk(120, 120);
    close.button.OnLButtonUp(120, 120);
    EXPECT_EQ(close.clicks, 2);

    close.button.OnLButtonDown(120, 120);
    // Losing focus mid-press drops both capture and the down state, so the following release
    // counts nothing.
    close.button.OnKillFocus();
    EXPECT_FALSE(close.button.HasCapture());
    EXPECT_FALSE(close.button.IsButtonDown());
    close.button.OnLButtonUp(120, 120);
    EXPECT_EQ(close.clicks, 2);

    // A disabled button ignores the press and the release, leaving clicks at 2.
    close.button.EnableWindow(false);
    close.button.OnLButtonDown(120, 120);
    close.button.OnLButtonUp(120, 120);
    EXPECT_EQ(close.clicks, 2);
}

TEST(SkinButtonTest, TheViewRoutesPointerInputAndPostsTheCommand) {
    // The view of a live window: presses on a masked-out corner drag, presses inside click.
    std::vector<uint64_t> commands;
    // The window procedure records the wParam of every command that reaches it.
    platform::WindowHandle window = platform::MakeWindow("SkinViewTest", [&](platform::WindowHandle, uint32_t msg,
                                                                               platform::WParam wp, platform::LParam) {
        if (msg == platform::kMsgCommand) commands.push_back(wp);
        return platform::LResult{0};
    });
    DialogModel model;
    model.backgroundBitmap = IDB_MAIN_BACKGROUND;
    model.windowRect = {0, 0, 1280, 720};
    UiControl button;
    button.id = IDC_BTN_SITE;
    button.kind = ControlKind::Button;
    button.rect = {1190, 152, 54, 54};
    // The hover and disabled states reuse the normal picture.
    button.skin = {IDB_SITE_NORMAL, IDB_SITE_PRESSED, IDB_SITE_NORMAL, IDB_SITE_NORMAL, IDB_SITE_MASK};
    model.Add(button);
    UiControl label;
    label.id = IDC_STATIC_STATUS;
    label.rect = {130, 655, 500, 20};
    model.Add(label);
    model.Bind(window);

    auto view = CreateSkinnedView(window);
    ASSERT_NE(view, nullptr);
    int wx, wy, bx, by;
    MaskPoints(IDB_SITE_MASK, wx, wy, bx, by);
    EXPECT_FALSE(view->IsControlAt(1190 + wx, 152 + wy));
    EXPECT_TRUE(view->IsControlAt(1190 + bx, 152 + by));
    EXPECT_FALSE(view->IsControlAt(200, 660));  // labels let presses through

    // A press and release on a masked-out point must post no command; the single entry checked
    // below confirms none was added.
    view->ButtonDown(1190 + wx, 152 + wy, false);
    view->ButtonUp(1190 + wx, 152 + wy);
    // 1217, 179 is the button's centre, at 1190 + 27 and 152 + 27.
    view->PointerMoved(1217, 179);
    EXPECT_TRUE(view->ButtonDown(1217, 179, false));
    // The view is reached as SkinnedView to read the pressed state of the button with this id.
    EXPECT_TRUE(static_cast<SkinnedView&>(*view).Button(IDC_BTN_SITE)->IsPressed());
    view->ButtonUp(1217, 179);
    // The command reaches the window procedure only once the message queue is pumped here.
    platform::PumpMessages();
    EXPECT_EQ(commands, std::vector<uint64_t>{41249});  // the low 16 bits of 500001

    // The window's shape leaves out exactly the background's white pixels.
    platform::Image background = Picture(IDB_MAIN_BACKGROUND);
    size_t inside = 0;
    // Only row r.y of each rectangle is checked and its width is added, so each rectangle is
    // counted as a run one row high.
    for (const platform::ViewRect& r : view->Shape()) {
        for (int x = r.x; x < r.x + r.width; ++x) EXPECT_FALSE(platform::IsPureWhite(background.Pixel(x, r.y)));
        inside += static_cast<size_t>(r.width);
    }
    size_t notWhite = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) notWhite += platform::IsPureWhite(background.Pixel(x, y)) ? 0 : 1;
    // Equal totals, with no white pixel in any run, tie the shape to the background's non-white
    // pixels.
    EXPECT_EQ(inside, notWhite);
    EXPECT_LT(notWhite, size_t{1280} * 720);  // something is cut out

    // As in the owner tests, the model is unbound before its window is destroyed.
    model.Bind({});
    platform::DestroyWindow(window);
}
