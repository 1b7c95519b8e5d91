#pragma once

#include <cstdint>

#include "Object.h"
#include "TList.h"
#include "TMap.h"

// The engine's framework-side registries and their module initialiser.
//
// Both registries are made by InitStreamMixModule, on the main thread during
// start-up, before the audio output starts; the audio thread never touches
// them. They are never destroyed: exit handlers may still reach them after
// the program's static destructors have run.

// Lower-cased driver name to TStreamMixDriver; filled by
// TStreamMixStreamDriver::AddDriver, read by TStreamMixStreamDriver::SetDriver.
// Null until InitStreamMixModule has run.
extern Ref<TMap>& DriverMap;

// Every StreamMixLoader ever made, in the order made; entries are never
// removed. Filled by StreamMixLoader::Create, read by GetExtensions and Load.
// Null until InitStreamMixModule has run.
extern Ref<TList>& LoaderList;

// Runs once (later calls, nested ones included, return at once): brings up
// the framework modules the engine's framework side uses (runtime, audio,
// lists, maps, banks, system, standard I/O), makes DriverMap, registers the
// framework-side classes, makes LoaderList and registers StreamMixLoader.
// Main thread. Always 0.
int32_t InitStreamMixModule();
