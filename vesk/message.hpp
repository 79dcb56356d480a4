// One message between perches, as it is kept on disk while it waits in an
// inbox and after a poll has handed it out.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

struct Message {
    std::string sender;
    std::string sent;        // RFC 3339, UTC
    bool deferred = false;   // waits for the next wake instead of causing one
    std::string body;        // the bytes read from the sender's standard input
};

// Compact JSON: sender, sent, deferred, body.
std::string to_json(const Message& message);

// Throws JsonError when a key is missing or has the wrong type, or the
// sender is not a valid perch id.
Message message_from_json(std::string_view text);

}  // namespace vesk
