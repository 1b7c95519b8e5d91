/*
 * Each forwarding operation checks Music first, so a handle without an engine music answers 0.
 * GetFormat goes through the virtual channel and bit queries, so a subclass that overrides them,
 * such as TCustomMusic, sets the format.
 */
#include "TMusic.h"

int32_t TMusic::FillBuffer(uint8_t* buffer, int32_t bytes) { return Music ? Music->FillBuffer(buffer, bytes) : 0; }
int32_t TMusic::Seek(int32_t position, int32_t unit) { return Music ? Music->Seek(position, unit) : 0; }
int32_t TMusic::IsSeekable() { return Music ? Music->IsSeekable() : 0; }
int32_t TMusic::GetLength(int32_t unit) { return Music ? Music->GetLength(unit) : 0; }
int32_t TMusic::GetStatus() { return Music ? Music->GetStatus() : 0; }
int32_t TMusic::GetPosition(int32_t unit) { return Music ? Music->GetPosition(unit) : 0; }
int32_t TMusic::GetChannels() { return Music ? Music->GetChannels() : 0; }
int32_t TMusic::GetBits() { return Music ? Music->GetBits() : 0; }
int32_t TMusic::GetSampleRate() { return Music ? Music->GetSampleRate() : 0; }
int32_t TMusic::GetLoopMode() { return Music ? Music->GetLoopMode() : 0; }

void TMusic::SetStatus(int32_t status) {
    if (Music) Music->SetStatus(status);
}

int32_t TMusic::SetLoopMode(int32_t loop) {
    if (Music) Music->SetLoopMode(loop);
    return 0;
}

int32_t TMusic::GetFormat() {
    const int32_t channels = GetChannels();
    const int32_t bits = GetBits();
    // For example, 2 channels at 16 bits give 5, and 1 channel at 8 bits gives 1.
    if (channels == 2) return bits == 8 ? 4 : 5;
    return bits == 8 ? 1 : 2;
}

void TMusic::ReleaseMusic() {
    if (Music == nullptr) return;
    // Music is cleared before Release, so a second call returns at once and the handle never
    // points at an engine music it no longer holds a reference on.
    IStreamMixMusic* const music = Music;
    Music = nullptr;
    music->Release();
}
