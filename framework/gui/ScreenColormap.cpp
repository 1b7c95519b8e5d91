#include "ScreenColormap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Watches every object's events for a native window just made.
class ColormapSetter : public QObject {
public:
    explicit ColormapSetter(xcb_connection_t* connection) : connection_(connection) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Never another program's window that the application embeds.
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated &&
            static_cast<QWindow*>(watched)->type() != Qt::ForeignWindow) {
            UseScreenColormapFor(static_cast<QWindow*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void UseScreenColormapFor(QWindow* window) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        const xcb_screen_t* screen = ScreenOf(id);
        if (screen == nullptr) return;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr),
            &std::free);
        // A window of another visual (one with an alpha channel) needs a
        // colormap of that visual: it keeps Qt's.
        if (!attributes || attributes->visual != screen->root_visual) return;
        const uint32_t colormap = screen->default_colormap;
        xcb_change_window_attributes(connection_, id, XCB_CW_COLORMAP, &colormap);
    }

    // The screen whose root the window is on; null when the server does not
    // know the window.
    const xcb_screen_t* ScreenOf(xcb_window_t id) const {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr), &std::free);
        if (!geometry) return nullptr;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0; xcb_screen_next(&it)) {
            if (it.data->root == geometry->root) return it.data;
        }
        return nullptr;
    }

    xcb_connection_t* const connection_;
};

}  // namespace

void UseScreenColormap() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    auto* setter = new ColormapSetter(x11->connection());
    setter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(setter);
}
