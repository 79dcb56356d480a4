#include "vesk/message.hpp"

#include "vesk/flat_json.hpp"
#include "vesk/perch_id.hpp"

namespace vesk {

std::string to_json(const Message& message) {
    FlatObject object;
    object.add("sender", message.sender);
    object.add("sent", message.sent);
    object.add("deferred", message.deferred);
    object.add("body", message.body);
    return write_flat_json(object);
}

Message message_from_json(std::string_view text) {
    const FlatObject object = read_flat_json(text);
    Message message;
    message.sender = string_field(object, "sender");
    // The sender becomes a file name and a reply target, so it must be a
    // perch id like any other.
    if (auto problem = perch_id_problem_here(message.sender)) {
        // Shown quoted for display: the bytes came from a file, and may hold
        // anything a terminal would act on.
        throw JsonError("the sender " + quoted_for_display(message.sender) + " is not a perch id: " + *problem);
    }
    message.sent = string_field(object, "sent");
    message.deferred = optional_bool_field(object, "deferred").value_or(false);
    message.body = string_field(object, "body");
    return message;
}

}  // namespace vesk
