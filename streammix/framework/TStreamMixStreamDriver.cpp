/*
 * Maps lower-cased driver names to drivers in DriverMap and starts one by name. A missing or
 * failing driver is reported through Notify, never through the result.
 */
#include "TStreamMixStreamDriver.h"

#include <string>

#include "Notify.h"
#include "StreamMixModule.h"
#include "Strings.h"
#include "TMap.h"

int32_t TStreamMixStreamDriver::AddDriver(const Ref<TStreamMixDriver>& driver, std::string_view name) {
    if (!driver || name.empty()) return 0;
    InitStreamMixModule();  // DriverMap
    // Lower-casing here and in SetDriver makes the lookup ignore case, so "STREAMMIX RTAUDIO"
    // finds the entry added as "StreamMix RtAudio".
    MapInsert(DriverMap, StringToLower(name), driver);
    return 0;
}

int32_t TStreamMixStreamDriver::SetDriver(std::string_view name) {
    const Ref<TStreamMixDriver> driver = DowncastObject<TStreamMixDriver>(MapValueForKey(DriverMap, StringToLower(name)));
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (!driver) {
        Notify("Unable to find streammix audio driver " + quoted, 0);
    } else if (driver->Startup() == 0) {
        Notify("Unable to start streammix audio stream driver " + quoted, 0);
    }
    return 0;
}
