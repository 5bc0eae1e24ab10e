// A decoded document's values share one arena and one count. What must hold: any value copied
// out keeps the whole document alive, copies are ordinary values, and the count survives
// threads (the sanitizer build turns a broken count into a use-after-free or a leak).
#include "platform/foundation/ValueArena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kLongText(100, 'x'); // past the string's inline buffer

// {"list": ["<long text>", {"inner": "short"}], "name": "<long text>"} built as the decoder does:
// every string and container from the arena, the top handed out counted.
Value buildDocument() {
    ValueArena* arena = ValueArena::create(1000);
    Array inner;
    Dictionary innerMembers;
    innerMembers.set("inner", arena->string("short"));
    inner.push_back(arena->string(kLongText));
    inner.push_back(arena->dictionary(std::move(innerMembers)));
    Dictionary top;
    top.set("list", arena->array(std::move(inner)));
    top.set("name", arena->string(kLongText));
    Value document = arena->document(arena->dictionary(std::move(top)));
    arena->release();
    return document;
}

} // namespace

TEST(ValueArena, ValuesCopiedOutOutliveTheDocument) {
    Value list;
    Value innerString;
    {
        Value document = buildDocument();
        list = document["list"];
        innerString = (*list.asArray())[1]["inner"];
    }
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.asArray()->size(), 2u);
    EXPECT_EQ((*list.asArray())[0].stringValue(), kLongText);
    EXPECT_EQ(innerString.stringValue(), "short");
    Value copy = list;
    list = Value();
    EXPECT_EQ((*copy.asArray())[1]["inner"].stringValue(), "short");
}

TEST(ValueArena, CopiesOfItsContainersAreOrdinaryValues) {
    Value document = buildDocument();
    Dictionary changed = *document.asDictionary();
    changed.set("name", Value::string("other"));
    changed.remove("list");
    Value reboxed = Value::dictionary(std::move(changed));
    document = Value();
    EXPECT_EQ(reboxed["name"].stringValue(), "other");
    EXPECT_TRUE(reboxed["list"].isAbsent());

    Value again = buildDocument();
    Value standalone = Value::string(kLongText);
    EXPECT_EQ(again["name"], standalone);
    EXPECT_FALSE(again["name"].isIdenticalTo(standalone));
    EXPECT_TRUE(again["name"].isIdenticalTo(again["name"]));
}

TEST(ValueArena, TopValuesOtherThanContainers) {
    ValueArena* arena = ValueArena::create(0);
    Value text = arena->document(arena->string(kLongText));
    Value number = arena->document(Value::number(2.5));
    arena->release();
    EXPECT_EQ(text.stringValue(), kLongText);
    EXPECT_EQ(number.doubleValue(), 2.5);
}

TEST(ValueArena, ADocumentBuiltOnOneThreadIsDroppedOnOthers) {
    for (int round = 0; round < 50; ++round) {
        std::promise<Value> handed;
        std::thread decoder([&] {
            Value document = buildDocument();
            Value keptByDecoder = document["list"];
            handed.set_value(document);
            // The decoder's own copies go while the receivers copy theirs.
        });
        Value received = handed.get_future().get();
        std::vector<std::thread> readers;
        std::atomic<int> good{0};
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([received, &good] {
                for (int k = 0; k < 200; ++k) {
                    Value name = received["name"];
                    Value inner = (*received["list"].asArray())[1];
                    good += name.stringValue() == kLongText && inner["inner"].stringValue() == "short";
                }
            });
        }
        received = Value();
        decoder.join();
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(good.load(), 4 * 200);
    }
}

TEST(ValueArena, LargeDocumentsSpanManyBlocks) {
    ValueArena* arena = ValueArena::create(0);
    Array items;
    for (int i = 0; i < 10000; ++i)
        items.push_back(arena->string(std::to_string(i) + kLongText));
    Value document = arena->document(arena->array(std::move(items)));
    EXPECT_GT(arena->blockBytes(), 10000 * sizeof(value_storage::Box<std::string>));
    arena->release();
    ASSERT_EQ(document.asArray()->size(), 10000u);
    EXPECT_EQ((*document.asArray())[9999].stringValue(), "9999" + kLongText);
}

TEST(ValueArena, InPlaceBuildersEndWhatTheirValuesHoldOnce) {
    // Long strings and keys hold heap memory and counted values hold references, also when a
    // repeated key replaces a member or an absent value removes one; the sanitizer build turns a
    // payload ended twice or never into a failure.
    const std::string longKey = "key " + kLongText;
    const Value outside = Value::string(kLongText);
    for (int round = 0; round < 20; ++round) {
        ValueArena* arena = ValueArena::create(100);
        Value items[] = {arena->string(kLongText.data(), kLongText.size()), Value::number(1),
                         Value::array({outside})};
        Value list = arena->array(std::begin(items), std::end(items));
        std::vector<ValueArena::Member> members;
        members.emplace_back(longKey, arena->string(kLongText.data(), kLongText.size()));
        members.emplace_back("counted", outside);
        members.emplace_back("gone", arena->string("short", 5));
        members.emplace_back(longKey, std::move(list));
        members.emplace_back("gone", Value());
        Value document = arena->document(arena->dictionary(members.data(), members.data() + members.size()));
        arena->release();
        members.clear();

        std::thread receiver([document = std::move(document), &longKey, &outside] {
            const Dictionary& d = *document.asDictionary();
            EXPECT_EQ(d.keys(), (std::vector<std::string>{longKey, "counted"}));
            const Array& kept = *d[longKey].asArray();
            ASSERT_EQ(kept.size(), 3u);
            EXPECT_EQ(kept[0].stringValue(), kLongText);
            EXPECT_TRUE((*kept[2].asArray())[0].isIdenticalTo(outside));
            EXPECT_TRUE(d["counted"].isIdenticalTo(outside));
        });
        receiver.join();
    }
    EXPECT_EQ(outside.stringValue(), kLongText);
}
