/*
 * Checks the runtime containers: TList enumeration, TMap with exact string keys, zero-filled TBank
 * buffers, and the named entries for embedded data that AddIncbin adds and IncbinData and
 * IncbinLen read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "HeadlessHome.h"
#include "Incbin.h"
#include "TBank.h"
#include "TList.h"
#include "TMap.h"
#include "TString.h"

namespace {

TEST(TList, EnumeratesInInsertionOrderIncludingObjectsAddedDuringTheWalk) {
    const Ref<TList> list = CreateList();
    const Ref<Object> a = NewString("a"), b = NewString("b"), c = NewString("c");
    list->AddLast(a);
    list->AddLast(b);

    std::vector<Ref<Object>> seen;
    // The enumerator also yields objects added after it was made: c is appended once the first
    // item is seen and still comes out third.
    for (TListEnum e = list->ObjectEnumerator(); e.HasNext();) {
        seen.push_back(e.NextObject());
        if (seen.size() == 1) list->AddLast(c);
    }
    EXPECT_EQ(seen, (std::vector<Ref<Object>>{a, b, c}));
    EXPECT_EQ(list->Count(), 3);

    // An empty list's enumerator has nothing next and gives null if asked anyway.
    TListEnum empty = CreateList()->ObjectEnumerator();
    EXPECT_FALSE(empty.HasNext());
    EXPECT_EQ(empty.NextObject(), nullptr);
}

TEST(TMap, InsertReplacesAnEqualKeyAndAbsentKeysGiveNull) {
    const Ref<TMap> map = CreateMap();
    const Ref<Object> first = NewString("first"), second = NewString("second");
    MapInsert(map, "streammix rtaudio", first);
    // The second insert under an equal key replaces the first value, so the count stays 1.
    MapInsert(map, "streammix rtaudio", second);
    EXPECT_EQ(map->Count(), 1);
    EXPECT_EQ(MapValueForKey(map, "streammix rtaudio"), second);
    EXPECT_EQ(MapValueForKey(map, "StreamMix RtAudio"), nullptr) << "keys compare case-sensitively";
    EXPECT_EQ(MapValueForKey(map, "absent"), nullptr);
    EXPECT_EQ(MapValueForKey(nullptr, "absent"), nullptr);
}

TEST(TBank, HoldsZeroedBytesOfItsSize) {
    const Ref<TBank> bank = CreateBank(64);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Size(), 64);
    for (int32_t i = 0; i < bank->Size(); ++i) ASSERT_EQ(bank->Buf()[i], 0);
    // A size of zero is allowed, but a negative size gives null.
    EXPECT_EQ(CreateBank(0)->Size(), 0);
    EXPECT_EQ(CreateBank(-1), nullptr);
}

TEST(Incbin, GivesRegisteredDataAndZeroForUnknownNames) {
    static const char kText[] = "embedded";
    static const char kOther[] = "replacement";
    EXPECT_EQ(AddIncbin("blob", kText, 8), 1);
    // The pointer itself is stored, so the data must outlive its entry, which is why the buffers
    // here are static.
    EXPECT_EQ(IncbinData("blob"), kText) << "the data is not copied";
    EXPECT_EQ(IncbinLen("blob"), 8);

    // Adding an existing name replaces both its data and its length.
    EXPECT_EQ(AddIncbin("blob", kOther, 11), 1);
    EXPECT_EQ(IncbinData("blob"), kOther);
    EXPECT_EQ(IncbinLen("blob"), 11);

    EXPECT_EQ(IncbinData("unknown"), nullptr);
    EXPECT_EQ(IncbinLen("unknown"), 0);
    EXPECT_EQ(IncbinLen("BLOB"), 0) << "names are case-sensitive";

    // An empty name, null data or a negative length is refused with 0, and nothing is stored, as
    // the zero length for "negative" shows.
    EXPECT_EQ(AddIncbin("", kText, 8), 0);
    EXPECT_EQ(AddIncbin("null", nullptr, 8), 0);
    EXPECT_EQ(AddIncbin("negative", kText, -1), 0);
    EXPECT_EQ(IncbinLen("negative"), 0);
}

}  // namespace
