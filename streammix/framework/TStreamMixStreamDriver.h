#pragma once

#include <cstdint>
#include <string_view>

#include "Object.h"
#include "TStreamMixDriver.h"

// The engine's own selection of its drivers by name, over DriverMap
// (StreamMixModule.h), beside the framework's registry. Main thread.
class TStreamMixStreamDriver : public Object {
public:
    // Enters `driver` in DriverMap under the lower-cased `name`; a later
    // driver under an equal name replaces the earlier one. Nothing for a
    // Null driver or an empty name. Always 0.
    static int32_t AddDriver(const Ref<TStreamMixDriver>& driver, std::string_view name);
    // Starts the driver DriverMap holds under the lower-cased `name`. Shows
    // a notice, with `name` as given in double quotes, when there is none
    // ("Unable to find streammix audio driver ") or its Startup gives 0
    // ("Unable to start streammix audio stream driver "). Only starts the
    // driver: the framework's current driver stays as it is. Always 0.
    static int32_t SetDriver(std::string_view name);
};
