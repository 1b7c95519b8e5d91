/*
 * Makes the application's gadgets as Qt widgets wrapped in TGadget objects. Windows are top-level
 * WindowWidgets; buttons, labels, sliders and canvases are Qt children of a window's widget. Every
 * created gadget is held in a live list until FreeGadget removes it, together with every gadget
 * whose parent chain reaches it. Widget signals become queued events through weak references. The
 * create calls return Null unless the group is a window. The other calls take a Null gadget and do
 * nothing, or return 0.
 */
#include "TGadget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>

#include <algorithm>
#include <vector>

#include "CanvasWidget.h"
#include "GadgetFont.h"
#include "GuiModule.h"
#include "TEvent.h"
#include "TGraphics.h"
#include "TGraphicsDriver.h"
#include "WindowWidget.h"

namespace {

// Every gadget from its creation to FreeGadget. Never destroyed: gadgets are
// not torn down by static destructors at exit.
std::vector<Ref<TGadget>>& LiveGadgets() {
    static auto* gadgets = new std::vector<Ref<TGadget>>();
    return *gadgets;
}

// The live list's reference keeps the gadget alive until FreeGadget, whatever the caller does with
// the returned one.
Ref<TGadget> Keep(Ref<TGadget> gadget) {
    LiveGadgets().push_back(gadget);
    return gadget;
}

// The client area that controls go into; null when `group` is no window.
QWidget* ClientOf(const Ref<TGadget>& group) {
    if (!group || group->GetKind() != TGadget::Kind::Window) return nullptr;
    return group->Widget();
}

// A control's place, taken within what a widget can have (coordinates within
// +-QWIDGETSIZE_MAX, sizes 0 to QWIDGETSIZE_MAX), so that no edge overflows.
QRect Place(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Clamping both position and size keeps x + width inside int. An x near INT32_MAX with a width
    // of 100 would otherwise overflow the right edge.
    const auto coordinate = [](int32_t v) { return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    const auto size = [](int32_t v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); };
    return QRect(coordinate(x), coordinate(y), size(width), size(height));
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Posts `id` from the gadget, if it still exists when the signal comes.
auto Poster(const Ref<TGadget>& gadget, int32_t id) {
    // The connection holds only a weak reference, so the widget's own connection does not keep its
    // gadget alive. Once no reference to the gadget remains, a late signal posts nothing.
    return [weak = std::weak_ptr<TGadget>(gadget), id](int32_t data = 0) {
        if (const Ref<TGadget> source = weak.lock()) PostEvent(id, source, data);
    };
}

// Walks up the parent chain, the gadget itself included, so a window counts as within itself.
bool IsWithin(const Ref<TGadget>& gadget, const Ref<TGadget>& ancestor) {
    for (const TGadget* g = gadget.get(); g != nullptr; g = g->Parent().get()) {
        if (g == ancestor.get()) return true;
    }
    return false;
}

}  // namespace

TGadget::TGadget(Kind kind, QWidget* widget, Ref<TGadget> parent)
    : kind_(kind), widget_(widget), parent_(std::move(parent)) {}

TGadget::~TGadget() {
    // A window's widget has no Qt parent: it is the gadget's. Deleted later,
    // from the event loop, never from inside one of its own signals.
    if (kind_ == Kind::Window && widget_ != nullptr) widget_->deleteLater();
}

Ref<TGadget> CreateWindow(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                          const Ref<TGadget>&, int32_t) {
    InitGuiDriverModule();
    auto* window = new WindowWidget();
    auto gadget = NewObject<TGadget>(TGadget::Kind::Window, window, nullptr);
    window->SetCloseHandler([post = Poster(gadget, WindowClose)] { post(); });
    window->setWindowTitle(Text(text));
    window->setFont(GadgetFont());  // its controls take it from the window
    // At least 1 × 1: a width of 0 or less gives a window 1 pixel wide.
    window->SetOuterSize(QSize(std::clamp(width, 1, QWIDGETSIZE_MAX), std::clamp(height, 1, QWIDGETSIZE_MAX)));
    window->move(Place(x, y, 0, 0).topLeft());  // places the frame
    window->show();
    return Keep(gadget);
}

Ref<TGadget> CreateButton(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                          const Ref<TGadget>& group, int32_t style) {
    QWidget* client = ClientOf(group);
    if (client == nullptr) return nullptr;
    auto* button = new QPushButton(Text(text), client);
    auto gadget = NewObject<TGadget>(TGadget::Kind::Button, button, group);
    // Only this style value makes the button the default one; any other style leaves a plain
    // button.
    if (style == kButtonDefault) button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, [post = Poster(gadget, GadgetAction)] { post(); });
    button->setGeometry(Place(x, y, width, height));
    button->show();
    return Keep(gadget);
}

Ref<TGadget> CreateLabel(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                         const Ref<TGadget>& group, int32_t style) {
    QWidget* client = ClientOf(group);
    if (client == nullptr) return nullptr;
    auto* label = new QLabel(Text(text), client);
    // Any style with the kLabelCentred bit centres the text horizontally; either way, the text
    // sits at the top.
    label->setAlignment((style & kLabelCentred) != 0 ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(Place(x, y, width, height));
    label->show();
    return Keep(NewObject<TGadget>(TGadget::Kind::Label, label, group));
}

Ref<TGadget> CreateSlider(int32_t x, int32_t y, int32_t width, int32_t height, const Ref<TGadget>& group, int32_t) {
    QWidget* client = ClientOf(group);
    if (client == nullptr) return nullptr;
    auto* slider = new QSlider(Qt::Horizontal, client);
    // With a tick interval and page step of 1, every value has a tick, and Page Up or Page Down
    // moves one step.
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setPageStep(1);
    auto gadget = NewObject<TGadget>(TGadget::Kind::Slider, slider, group);
    QObject::connect(slider, &QSlider::valueChanged, [post = Poster(gadget, GadgetAction)](int value) { post(value); });
    slider->setGeometry(Place(x, y, width, height));
    slider->show();
    return Keep(gadget);
}

Ref<TGadget> CreateCanvas(int32_t x, int32_t y, int32_t width, int32_t height, const Ref<TGadget>& group, int32_t) {
    QWidget* client = ClientOf(group);
    if (client == nullptr) return nullptr;
    // A canvas is at least 1 × 1, so its image and graphics always have a pixel, and its geometry
    // uses the same raised size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto* canvas = new CanvasWidget(client, width, height);
    auto gadget = NewObject<TGadget>(TGadget::Kind::Canvas, canvas, group);
    // Without a graphics driver the canvas has no graphics, and CanvasGraphics returns Null for
    // it.
    if (CurrentGraphicsDriver()) gadget->SetGraphics(NewObject<TGraphics>(width, height, canvas));
    canvas->setGeometry(Place(x, y, width, height));
    canvas->show();
    return Keep(gadget);
}

namespace {

QSlider* SliderOf(const Ref<TGadget>& gadget) {
    if (!gadget || gadget->GetKind() != TGadget::Kind::Slider) return nullptr;
    return static_cast<QSlider*>(gadget->Widget());
}

}  // namespace

void SetSliderRange(const Ref<TGadget>& slider, int32_t low, int32_t high) {
    if (QSlider* s = SliderOf(slider)) {
        // Blocking signals stops values set by the program from posting a GadgetAction, even when
        // setRange moves the value into the new range.
        const QSignalBlocker quiet(s);
        s->setRange(low, high);
    }
}

void SetSliderValue(const Ref<TGadget>& slider, int32_t value) {
    if (QSlider* s = SliderOf(slider)) {
        const QSignalBlocker quiet(s);
        s->setValue(value);
    }
}

int32_t SliderValue(const Ref<TGadget>& slider) {
    const QSlider* s = SliderOf(slider);
    return s != nullptr ? s->value() : 0;
}

void ActivateGadget(const Ref<TGadget>& gadget) {
    QWidget* widget = gadget ? gadget->Widget() : nullptr;
    if (widget == nullptr) return;
    // A window is raised and activated; any other gadget only takes keyboard focus.
    if (gadget->GetKind() == TGadget::Kind::Window) {
        widget->raise();
        widget->activateWindow();
    } else {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void RedrawGadget(const Ref<TGadget>& gadget) {
    QWidget* widget = gadget ? gadget->Widget() : nullptr;
    if (widget == nullptr) return;
    if (gadget->GetKind() == TGadget::Kind::Canvas) {
        // A canvas repaints only what changed and has not yet been painted; other widgets repaint
        // whole.
        static_cast<CanvasWidget*>(widget)->RepaintChanged();
    } else {
        widget->update();
    }
}

void FreeGadget(const Ref<TGadget>& gadget) {
    if (!gadget) return;
    // Hidden now so the gadget vanishes at once, although the widget itself is deleted only at the
    // next DeleteFreedWidgets.
    if (QWidget* widget = gadget->Widget()) {
        widget->hide();
        widget->deleteLater();
    }
    // The widgets go at the next message handling; the gadgets let go of them
    // now, so that nothing is made in or done to a freed window meanwhile.
    gadget->widget_ = nullptr;
    auto& live = LiveGadgets();
    // stable_partition keeps the survivors at the front in creation order, and moves the gadget
    // and its descendants to the end. Freeing a window with a button and a label thus removes all
    // three.
    const auto freed =
        std::stable_partition(live.begin(), live.end(), [&](const Ref<TGadget>& g) { return !IsWithin(g, gadget); });
    // Descendants' widgets are Qt children of the freed widget and go with its deferred deletion,
    // so only their pointers are cleared here.
    for (auto it = freed; it != live.end(); ++it) (*it)->widget_ = nullptr;
    live.erase(freed, live.end());
}

QWidget* DialogParent() {
    // With no active window, the most recently created window that is still visible is used,
    // searching the list from its end. The result is null when there is none.
    if (QWidget* active = QApplication::activeWindow()) return active;
    const auto& live = LiveGadgets();
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        QWidget* widget = (*it)->Widget();
        if ((*it)->GetKind() == TGadget::Kind::Window && widget != nullptr && widget->isVisible()) return widget;
    }
    return nullptr;
}
