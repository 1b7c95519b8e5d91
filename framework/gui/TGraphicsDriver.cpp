/*
 * Keeps the driver and flags for new canvases in one heap-allocated choice, made on first use and
 * never deleted, defaulting to the single Qt driver object; the initialiser registers the driver
 * type and makes that driver current.
 */
#include "TGraphicsDriver.h"

#include "ModuleOnce.h"
#include "RuntimeModule.h"

namespace {

struct DriverChoice {
    Ref<TGraphicsDriver> driver = Direct3D7Driver2D();
    int32_t flags = kGraphicsBackBuffer;
};

DriverChoice& Choice() {
    static auto* choice = new DriverChoice();
    return *choice;
}

}  // namespace

Ref<TGraphicsDriver> Direct3D7Driver2D() {
    static auto* driver = new Ref<TGraphicsDriver>(NewObject<TGraphicsDriver>());
    return *driver;
}

void SetGraphicsDriver(const Ref<TGraphicsDriver>& driver, int32_t flags) {
    Choice().driver = driver;
    Choice().flags = flags;
}

Ref<TGraphicsDriver> CurrentGraphicsDriver() { return Choice().driver; }

int32_t CurrentGraphicsFlags() { return Choice().flags; }

int32_t InitD3D7Graphics2DModule() {
    static ModuleOnce once;
    // Later calls return at once, leaving a driver chosen since in place.
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    RegisterType(typeid(TGraphicsDriver));
    SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);
    return 0;
}
