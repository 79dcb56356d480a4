// The perch record (info.json) and the message record, as written by us and
// as written by hand by others.
#include "vesk/message.hpp"
#include "vesk/perch_record.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

const std::string handwritten_listener =
    R"({"vesk_id":"testbird","pid":999999,"mode":"listen","started":"2026-01-01T00:00:00Z","session_id":"test-session","state":"listener"})";

TEST(PerchRecordFormat, ReadsARecordWrittenByHand) {
    const PerchRecord record = perch_record_from_json(handwritten_listener);
    EXPECT_EQ(record.vesk_id, "testbird");
    EXPECT_EQ(record.pid, 999999);
    EXPECT_EQ(record.mode, "listen");
    EXPECT_EQ(record.started, "2026-01-01T00:00:00Z");
    EXPECT_EQ(record.session_id, "test-session");
    EXPECT_EQ(record.state, "listener");
    EXPECT_FALSE(record.is_worker());
}

TEST(PerchRecordFormat, WritesTheSameBytesItReads) {
    EXPECT_EQ(to_json(perch_record_from_json(handwritten_listener)), handwritten_listener);
}

TEST(PerchRecordFormat, TellsWorkersAndSignedOffPerchesApart) {
    PerchRecord record = perch_record_from_json(handwritten_listener);
    record.state = "working";
    EXPECT_TRUE(record.is_worker());
    EXPECT_FALSE(record.is_signed_off());
    record.state = "offline";
    EXPECT_FALSE(record.is_worker());
    EXPECT_TRUE(record.is_signed_off());
}

TEST(PerchRecordFormat, IgnoresKeysAddedByNewerWriters) {
    const std::string extended = handwritten_listener.substr(0, handwritten_listener.size() - 1) + R"(,"port":4000})";
    EXPECT_EQ(perch_record_from_json(extended).vesk_id, "testbird");
}

TEST(PerchRecordFormat, RejectsRecordsWithoutAKeyOrWithAWrongType) {
    const char* bad_records[] = {
        R"({"pid":1,"mode":"listen","started":"x","session_id":"s","state":"listener"})",
        R"({"vesk_id":"a","pid":"1","mode":"listen","started":"x","session_id":"s","state":"listener"})",
        R"({"vesk_id":"a","pid":1,"mode":"listen","started":"x","session_id":"s"})",
        R"({"vesk_id":"a","pid":1,"mode":"listen","started":"x","session_id":true,"state":"listener"})",
        R"({"vesk_id":"a","pid":1.0,"mode":"listen","started":"x","session_id":"s","state":"listener"})",
    };
    for (const char* text : bad_records) EXPECT_THROW(perch_record_from_json(text), JsonError) << text;
}

TEST(PerchRecordFormat, NewRecordIsAListenerStartedNowInUtc) {
    const PerchRecord record = new_perch_record("me", 1234, "sess");
    EXPECT_EQ(record.vesk_id, "me");
    EXPECT_EQ(record.pid, 1234);
    EXPECT_EQ(record.mode, "listen");
    EXPECT_EQ(record.state, "listener");
    EXPECT_EQ(record.session_id, "sess");
    ASSERT_EQ(record.started.size(), 20u) << record.started;
    EXPECT_EQ(record.started[4], '-');
    EXPECT_EQ(record.started[10], 'T');
    EXPECT_EQ(record.started.back(), 'Z');
}

TEST(MessageFormat, RoundTripsEveryField) {
    const Message message{"sender-1", "2026-01-01T00:00:00Z", true, "two\nlines \"quoted\"\n"};
    EXPECT_EQ(to_json(message),
              R"({"sender":"sender-1","sent":"2026-01-01T00:00:00Z","deferred":true,"body":"two\nlines \"quoted\"\n"})");
    const Message back = message_from_json(to_json(message));
    EXPECT_EQ(back.sender, message.sender);
    EXPECT_EQ(back.sent, message.sent);
    EXPECT_EQ(back.deferred, message.deferred);
    EXPECT_EQ(back.body, message.body);
}

TEST(MessageFormat, AMessageWithoutTheDeferredKeyWakes) {
    EXPECT_FALSE(message_from_json(R"({"sender":"a","sent":"t","body":"b"})").deferred);
}

TEST(MessageFormat, RejectsASenderThatIsNoPerchId) {
    // The sender later becomes a file name and a reply target.
    EXPECT_THROW(message_from_json(R"({"sender":"../up","sent":"t","deferred":false,"body":"b"})"), JsonError);
    EXPECT_THROW(message_from_json(R"({"sender":"","sent":"t","deferred":false,"body":"b"})"), JsonError);
}

}  // namespace
}  // namespace vesk
