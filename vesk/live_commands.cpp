// The live subcommands, for a session that is running: speaking to the
// shared commune log, reading its own perch record, and signing off.
#include "vesk/command_context.hpp"

#include "vesk/atomic_file.hpp"
#include "vesk/flat_json.hpp"
#include "vesk/perch_id.hpp"
#include "vesk/timestamp.hpp"

#include "common/utf8_path.hpp"
#include "platform/file_system.hpp"

#include <filesystem>

namespace vesk {

using nv::common::path_from_utf8;

namespace {

// The commune log: one file per entry under the data root, so that any
// number of perches can add to it at once without losing an entry.
void add_commune_entry(const Veskery& veskery, const std::string& perch, const std::string& topic,
                       const std::string& text) {
    FlatObject entry;
    entry.add("perch", perch);
    entry.add("topic", topic);
    entry.add("sent", rfc3339_utc_now());
    entry.add("text", text);
    const auto log = veskery.data_root() / "commune";
    nv::platform::create_folders(log);
    write_file_atomically(log / path_from_utf8(time_ordered_unique_name() + ".json"), write_flat_json(entry));
}

}  // namespace

int run_live_commune(Context& context, const Args& args) {
    // The word names the caller when it is the id of an existing perch;
    // otherwise it is the topic, and the caller is found by its session.
    const auto word = args.at(0);
    std::optional<std::string> speaker;
    std::string topic;
    if (word && !perch_id_problem_here(*word) && context.veskery.has_perch(*word)) {
        speaker = word;
    } else {
        speaker = context.caller_perch(std::nullopt, "Name your perch: vesk live commune YOUR_ID");
        if (!speaker) return exit_code::failure;
        topic = word.value_or("");
    }
    if (!context.perch_exists(*speaker)) return exit_code::failure;
    add_commune_entry(context.veskery, *speaker, topic, context.io.read_stdin());
    context.io.err << "COMMUNED:" << *speaker << "\n";
    return exit_code::ok;
}

int run_live_psyche_download(Context& context, const Args& args) {
    const auto [id, failed_with] = context.own_perch(args.at(0), "Name your perch: vesk live psyche-download YOUR_ID");
    if (!id) return failed_with;
    context.io.out << to_json(context.veskery.read_record(*id)) << "\n";
    return exit_code::ok;
}

int run_live_signoff(Context& context, const Args& args) {
    // [true|false] [ID]: whether to stop the perch as well, then whose.
    bool stop_too = false;
    std::optional<std::string> explicit_id;
    const auto first = args.at(0);
    if (first == "true" || first == "false") {
        stop_too = first == "true";
        explicit_id = args.at(1);
    } else if (args.positional.size() > 1) {
        throw UsageError("signoff takes true or false before the perch id");
    } else {
        explicit_id = first;
    }
    const auto [id, failed_with] =
        context.own_perch(explicit_id, "Name your perch: vesk live signoff [true|false] YOUR_ID");
    if (!id) return failed_with;

    PerchRecord record = context.veskery.read_record(*id);
    record.state = perch_state::offline;
    context.veskery.write_record(record);
    context.io.err << "SIGNED_OFF:" << *id << "\n";
    if (stop_too) {
        context.veskery.remove_perch(*id);
        context.io.err << "STOPPED:" << *id << "\n";
    }
    return exit_code::ok;
}

}  // namespace vesk
