#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QStringList>

#include <iterator>

#include "GuiModule.h"
#include "HeadlessHome.h"
#include "RuntimeModule.h"
#include "TGadget.h"

namespace {

// Qt's application object is made once a process: this file's only test.
TEST(GuiDriver, TakesNoneOfTheProgramsArgumentsForQtOptions) {
    const char* args[] = {"/opt/stereo-monitor", "-reverse", "-platform", "minimal", "-style", "windows",
                          "-qwindowgeometry", "200x100+5+5", "-title", "other"};
    FrameworkStartup(static_cast<int>(std::size(args)), const_cast<char**>(args));
    InitGuiDriverModule();
    EXPECT_EQ(QCoreApplication::arguments().join(' ').toStdString(), "/opt/stereo-monitor");
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(AppArgs().size(), std::size(args)) << "the runtime still has them";

    // The track-bar as the main window has it: the knob at the right at the top.
    const Ref<TGadget> window = CreateWindow("main", 48, 100, 1049, 585, nullptr, kWindowTitled);
    const Ref<TGadget> slider = CreateSlider(312, 508, 400, 64, window, kSliderTrackBar);
    SetSliderRange(slider, 0, 19);
    SetSliderValue(slider, 19);
    EXPECT_FALSE(slider->Widget()->isRightToLeft());
    EXPECT_EQ(window->Widget()->frameGeometry(), QRect(48, 100, 1049, 585));
    EXPECT_EQ(window->Widget()->windowTitle().toStdString(), "main");
    FreeGadget(window);
    PollSystem();
}

}  // namespace
