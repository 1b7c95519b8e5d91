#include "StreamMixLoader.h"

#include <vector>

#include "IStreamMixStream.h"
#include "Incbin.h"
#include "StreamMixModule.h"
#include "Strings.h"
#include "TBank.h"
#include "TList.h"
#include "TMusic.h"
#include "TString.h"
#include "cmem.h"

namespace {

constexpr const char* kIncbinPrefix = "incbin::";

// Every registered loader, in registration order.
std::vector<Ref<StreamMixLoader>> Loaders() {
    std::vector<Ref<StreamMixLoader>> loaders;
    if (!LoaderList) return loaders;
    for (TListEnum e = LoaderList->ObjectEnumerator(); e.HasNext();) {
        if (Ref<StreamMixLoader> loader = DowncastObject<StreamMixLoader>(e.NextObject())) {
            loaders.push_back(std::move(loader));
        }
    }
    return loaders;
}

// The stream over what `path` names: embedded data for an "incbin::" name,
// else the file. Null when the file cannot be opened.
IStreamMixStream* OpenPath(const std::string& path) {
    if (StringFind(path, kIncbinPrefix) >= 0) {
        const std::vector<std::string> pieces = StringSplit(path, "::");
        const std::string& name = pieces[1];  // a text holding "::" splits into at least two pieces
        return StreamMix_OpenMemoryStream(IncbinData(name), IncbinLen(name));
    }
    char* cpath = ToCString(path);  // UTF-8 bytes, unchanged
    IStreamMixStream* stream = StreamMix_OpenFileStream(cpath);
    FreeMemory(cpath);
    return stream;
}

}  // namespace

Ref<StreamMixLoader> StreamMixLoader::Create(StreamMixLoaderFunction func, const std::string& name,
                                             const std::string& ext) {
    InitStreamMixModule();
    const Ref<StreamMixLoader> loader = NewObject<StreamMixLoader>();
    LoaderList->AddLast(loader);
    loader->Func = func;
    loader->Name = name;
    loader->Ext = ext;
    return nullptr;
}

std::string StreamMixLoader::GetExtensions(int32_t all, int32_t allFiles) {
    const std::vector<Ref<StreamMixLoader>> loaders = Loaders();
    std::string text;
    if (all != 0) {
        text = "All supported:";
        for (size_t i = 0; i < loaders.size(); ++i) {
            if (i > 0) text += ",";
            text += StringToLower(loaders[i]->Ext);
        }
    }
    for (const Ref<StreamMixLoader>& loader : loaders) {
        if (!text.empty()) text += ";";
        text += loader->Name + ":" + StringToLower(loader->Ext);
    }
    if (allFiles != 0) {
        if (!text.empty()) text += ";";
        text += "All Files:*";
    }
    return text;
}

Ref<TMusic> StreamMixLoader::Load(const Ref<Object>& url) {
    const Ref<TString> path = DowncastObject<TString>(url);
    const Ref<TBank> bank = DowncastObject<TBank>(url);

    IStreamMixStream* stream = nullptr;
    std::string name;
    if (path && !path->Text().empty()) {
        stream = OpenPath(path->Text());
        name = path->Text();
    } else if (bank) {
        // The player that accepts the stream keeps the bank's memory alive,
        // even past the TMusic (a channel may play on after it).
        stream = StreamMix_OpenOwnedMemoryStream(std::shared_ptr<const void>(bank, bank->Buf()), bank->Buf(),
                                                 bank->Size());
        name = "Bank";
    }
    if (stream == nullptr) return nullptr;

    for (const Ref<StreamMixLoader>& loader : Loaders()) {
        stream->Seek(0);
        if (loader->Func == nullptr) continue;
        if (Ref<TMusic> music = loader->Func(stream, name)) {
            if (bank) music->Bank = bank;
            return music;
        }
    }
    StreamMix_CloseStream(stream);
    return nullptr;
}
