/*
 * Tests making and freeing gadgets. A window takes its title, outer frame and fixed size; buttons,
 * labels and a slider take their place inside it, their text and style, and the window as parent.
 * It checks that a slider value stays within its range and that gadgets without a valid container
 * are refused. It also checks that freeing a window clears its gadgets at once and makes later
 * calls on them do nothing. A second test feeds extreme places and sizes and expects them clamped
 * to what a Qt widget can have.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <climits>

#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TGadget.h"

namespace {

TEST(Gadgets, TakeTheirPlaceTextAndStyle) {
    InitGuiDriverModule();
    // Non-ASCII UTF-8 bytes and the run of spaces must come back unchanged in the title.
    const Ref<TGadget> window = CreateWindow("\xc3\x9c" "ber V1.0     (x)", 48, 100, 364, 285, nullptr, kWindowTitled);
    ASSERT_NE(window, nullptr);
    QWidget* w = window->Widget();
    EXPECT_EQ(w->windowTitle().toStdString(), "\xc3\x9c" "ber V1.0     (x)");
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(48, 100));
    EXPECT_EQ(w->frameGeometry().size(), QSize(364, 285)) << "the size given is the outer frame";
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->isVisible());

    const Ref<TGadget> ok = CreateButton("OK", 142, 210, 75, 23, window, kButtonDefault);
    const Ref<TGadget> push = CreateButton("LINK", 100, 108, 170, 23, window, kButtonPush);
    const Ref<TGadget> centred = CreateLabel("centred", 60, 30, 241, 14, window, kLabelCentred);
    const Ref<TGadget> left = CreateLabel("left", 45, 70, 271, 14, window, kLabelLeft);
    const Ref<TGadget> slider = CreateSlider(12, 240, 300, 30, window, kSliderTrackBar);

    struct Case {
        Ref<TGadget> gadget;
        TGadget::Kind kind;
        QRect geometry;
    };
    // Child geometry is taken as given, relative to the window.
    for (const Case& c : {Case{ok, TGadget::Kind::Button, {142, 210, 75, 23}},
                          Case{push, TGadget::Kind::Button, {100, 108, 170, 23}},
                          Case{centred, TGadget::Kind::Label, {60, 30, 241, 14}},
                          Case{left, TGadget::Kind::Label, {45, 70, 271, 14}},
                          Case{slider, TGadget::Kind::Slider, {12, 240, 300, 30}}}) {
        ASSERT_NE(c.gadget, nullptr);
        EXPECT_EQ(c.gadget->GetKind(), c.kind);
        EXPECT_EQ(c.gadget->Widget()->geometry(), c.geometry);
        EXPECT_EQ(c.gadget->Widget()->parentWidget(), w);
        EXPECT_TRUE(c.gadget->Widget()->isVisible());
        EXPECT_EQ(c.gadget->Parent(), window);
    }
    EXPECT_TRUE(static_cast<QPushButton*>(ok->Widget())->isDefault());
    EXPECT_FALSE(static_cast<QPushButton*>(push->Widget())->isDefault());
    EXPECT_EQ(static_cast<QPushButton*>(push->Widget())->text(), "LINK");
    EXPECT_TRUE(static_cast<QLabel*>(centred->Widget())->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(static_cast<QLabel*>(left->Widget())->alignment() & Qt::AlignLeft);
    EXPECT_EQ(static_cast<QSlider*>(slider->Widget())->orientation(), Qt::Horizontal);

    SetSliderRange(slider, 0, 19);
    SetSliderValue(slider, 19);
    EXPECT_EQ(SliderValue(slider), 19);
    SetSliderValue(slider, 40);
    EXPECT_EQ(SliderValue(slider), 19) << "kept within the range";
    SetSliderValue(slider, 3);
    EXPECT_EQ(SliderValue(slider), 3);

    // A button needs a parent, and a label cannot hold gadgets; both return null.
    EXPECT_EQ(CreateButton("orphan", 0, 0, 10, 10, nullptr, kButtonPush), nullptr);
    EXPECT_EQ(CreateLabel("in a label", 0, 0, 10, 10, left, kLabelLeft), nullptr);

    FreeGadget(window);
    // At once, before the widgets are deleted at the next message handling.
    EXPECT_EQ(window->Widget(), nullptr);
    EXPECT_EQ(ok->Widget(), nullptr) << "a window goes with its gadgets";
    EXPECT_EQ(slider->Widget(), nullptr);
    EXPECT_EQ(CreateButton("late", 0, 0, 10, 10, window, kButtonPush), nullptr) << "nothing goes into a freed window";
    PollSystem();
    // Calls on freed gadgets do nothing.
    SetSliderValue(slider, 5);
    RedrawGadget(window);
    ActivateGadget(ok);
    // Freeing an already freed window does nothing.
    FreeGadget(window);
}

TEST(Gadgets, OddPlacesAndSizesAreTakenWithinWhatAWidgetCanHave) {
    InitGuiDriverModule();
    constexpr int kMost = QWIDGETSIZE_MAX;
    // INT_MIN everywhere: the position clamps to minus QWIDGETSIZE_MAX, and the window is still at
    // least 1 pixel wide.
    const Ref<TGadget> tiny = CreateWindow("tiny", INT_MIN, INT_MIN, INT_MIN, INT_MIN, nullptr, kWindowTitled);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->Widget()->pos(), QPoint(-kMost, -kMost));
    EXPECT_GE(tiny->Widget()->width(), 1);
    const Ref<TGadget> window = CreateWindow("odd", 0, 0, 300, 200, nullptr, kWindowTitled);

    struct Case {
        int32_t x, y, width, height;
        QRect placed;
    };
    // INT_MAX and INT_MIN clamp to plus or minus QWIDGETSIZE_MAX; a negative width such as -7
    // becomes 0 for a child, unlike the window's minimum of 1.
    const Case cases[] = {
        {INT_MAX, INT_MIN, INT_MAX, INT_MAX, {kMost, -kMost, kMost, kMost}},
        {INT_MIN, 5, -7, 20, {-kMost, 5, 0, 20}},
        {10, 10, 80, 24, {10, 10, 80, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        for (const Ref<TGadget>& gadget : {CreateButton("b", c.x, c.y, c.width, c.height, window, kButtonPush),
                                           CreateLabel("l", c.x, c.y, c.width, c.height, window, kLabelLeft),
                                           CreateSlider(c.x, c.y, c.width, c.height, window, kSliderTrackBar)}) {
            ASSERT_NE(gadget, nullptr);
            EXPECT_EQ(gadget->Widget()->geometry(), c.placed);
        }
    }
    PollSystem();
    FreeGadget(window);
    FreeGadget(tiny);
    PollSystem();
}

}  // namespace
