/*
 * The enumerator reads the list's vector by index, so items added mid-walk are reached.
 * ObjectEnumerator uses shared_from_this, so the list must be Ref-held.
 */
#include "TList.h"

bool TListEnum::HasNext() const { return list_ != nullptr && next_ < list_->items_.size(); }

Ref<Object> TListEnum::NextObject() {
    if (!HasNext()) return nullptr;
    return list_->items_[next_++];
}

TListEnum TList::ObjectEnumerator() const {
    return TListEnum(std::static_pointer_cast<const TList>(shared_from_this()));
}

Ref<TList> CreateList() { return NewObject<TList>(); }
