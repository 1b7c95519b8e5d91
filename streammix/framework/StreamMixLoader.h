#pragma once

#include <cstdint>
#include <string>

#include "Object.h"

class IStreamMixStream;
class TMusic;

// A format loader: offered an open stream (rewound to byte 0) and the name it
// was opened by (a path or "incbin::" name as given, or "Bank"), it returns a
// new TMusic that owns a player over the stream, or Null when the stream is
// not its format. A loader that rejects leaves the stream open for the next
// one; one that accepts hands the stream to the player. Main thread.
using StreamMixLoaderFunction = Ref<TMusic> (*)(IStreamMixStream* stream, const std::string& name);

// One registered format, and the registry's operations over LoaderList
// (StreamMixModule.h). Main thread only.
class StreamMixLoader : public Object {
public:
    // Registers a format: a new loader with these fields, appended to
    // LoaderList (made first if the engine module is not up yet). The loader
    // is reachable through LoaderList only. Always Null.
    static Ref<StreamMixLoader> Create(StreamMixLoaderFunction func, const std::string& name, const std::string& ext);

    // The file requester's filter text: with `all` non-zero, the group
    // "All supported:" with every loader's extensions; then one group per
    // loader, "<Name>:<extensions>"; with `allFiles` non-zero, "All Files:*".
    // Groups are separated by ";", extensions by ","; extensions are
    // lower-cased, names kept as registered.
    static std::string GetExtensions(int32_t all, int32_t allFiles);

    // Opens `url` and offers it to each loader in LoaderList order until one
    // accepts. `url` is a TString (a file path, UTF-8; or a text holding
    // "incbin::" followed by the name of embedded data, ended by the next
    // "::" or the end) or a TBank (its memory, which the music's player
    // keeps alive for as long as it lives); anything else, Null and the
    // empty string give Null at once. A music loaded from a bank has its
    // Bank set. Null when the source cannot be opened or no loader accepts
    // it (its stream is then closed).
    static Ref<TMusic> Load(const Ref<Object>& url);

    std::string Name;                       // the group's description in the filter text
    StreamMixLoaderFunction Func = nullptr;  // 0: passed over by Load
    std::string Ext;                        // extensions without dots, comma-separated, as registered
};
