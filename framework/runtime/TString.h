#pragma once

#include <string>

#include "Object.h"

// A text as a framework object, for operations that take "any object" and
// treat a string specially (a path or an embedded-data name). The text is
// UTF-8 and is never changed.
class TString : public Object {
public:
    explicit TString(std::string text) : text_(std::move(text)) {}
    const std::string& Text() const { return text_; }

private:
    const std::string text_;
};

inline Ref<TString> NewString(std::string text) { return NewObject<TString>(std::move(text)); }
