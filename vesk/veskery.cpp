#include "vesk/veskery.hpp"

#include "vesk/atomic_file.hpp"
#include "vesk/perch_id.hpp"

#include "common/home_environment.hpp"
#include "common/utf8_path.hpp"
#include "platform/file_ops.hpp"
#include "platform/file_system.hpp"

#include <algorithm>
#include <system_error>

namespace vesk {

using nv::common::path_from_utf8;
using nv::common::utf8_of;

namespace fs = std::filesystem;

std::optional<fs::path> find_data_root(const EnvLookup& env) {
    const auto non_empty = [&](std::string_view name) -> std::optional<std::string> {
        auto value = env(name);
        if (value && !value->empty()) return value;
        return std::nullopt;
    };
    if (auto plim_home = non_empty("PLIM_HOME")) return path_from_utf8(*plim_home);
    if (auto home = non_empty("HOME")) return nv::common::plim_folder(path_from_utf8(*home));
    if (auto profile = non_empty("USERPROFILE")) return nv::common::plim_folder(path_from_utf8(*profile));
    return std::nullopt;
}

Veskery::Veskery(fs::path data_root) : data_root_(std::move(data_root)) {}

fs::path Veskery::perch_folder(std::string_view id) const { return folder() / path_from_utf8(id); }

bool Veskery::has_perch(std::string_view id) const { return nv::platform::is_folder(perch_folder(id)); }

std::optional<std::string> Veskery::perch_sharing_folder_with(std::string_view id) const {
    // Asked of the file system itself rather than worked out from the
    // names: which names it folds together is its own rule (and differs
    // between Windows's case tables and a case-folding Linux folder).
    if (!has_perch(id)) return std::nullopt;
    const fs::path folder_of_id = perch_folder(id);
    for (const auto& other : perch_ids()) {
        if (other == id) return std::nullopt;
        std::error_code error;
        if (nv::platform::same_entry(perch_folder(other), folder_of_id, error)) return other;
    }
    return std::nullopt;
}

void Veskery::set_up_perch(const PerchRecord& record) const {
    nv::platform::create_folders(inbox(record.vesk_id));
    nv::platform::create_folders(received(record.vesk_id));
    write_file_atomically(ready_marker(record.vesk_id), "");
    write_record(record);
}

bool Veskery::remove_perch(std::string_view id) const {
    const fs::path perch = perch_folder(id);
    if (!has_perch(id)) return false;
    // Renamed away first: a poll watching the perch sees it gone at once and
    // never finds a half-removed folder. The dot keeps the remains out of
    // every listing should removing them fail, so they need no checking.
    const fs::path doomed = folder() / path_from_utf8("." + std::string(id) + "." + time_ordered_unique_name() + ".removed");
    if (!nv::platform::rename_once(perch, doomed)) {
        nv::platform::remove_tree(doomed);
        return true;
    }
    // Someone removed it first, or the system will not rename a folder
    // with a file open inside (Windows): remove it where it is, the marker
    // and the record first so that it stops being set up at once, then the
    // rest, waiting a little for whoever holds a file there.
    if (!has_perch(id)) return true;
    nv::platform::remove_file(ready_marker(id));
    nv::platform::remove_file(record_file(id));
    if (const std::error_code error = nv::platform::remove_tree(perch); error && has_perch(id))
        throw fs::filesystem_error("cannot remove perch folder", perch, error);
    return true;
}

PerchRecord Veskery::read_record(std::string_view id) const {
    PerchRecord record = perch_record_from_json(read_whole_file(record_file(id), record_size_limit));
    if (record.vesk_id != id) {
        throw JsonError("the record names perch " + quoted_for_display(record.vesk_id) + ", not " +
                        quoted_for_display(id));
    }
    return record;
}

void Veskery::write_record(const PerchRecord& record) const {
    write_file_atomically(record_file(record.vesk_id), to_json(record));
}

std::vector<std::string> Veskery::perch_ids() const {
    std::vector<std::string> ids;
    std::vector<nv::platform::FolderEntry> listed;
    try {
        listed = nv::platform::list_folder(folder());
    } catch (const fs::filesystem_error& error) {
        // Not made yet: no perches. A veskery that is there but cannot be
        // read is no empty one.
        if (error.code() != std::errc::no_such_file_or_directory) throw;
    }
    for (const auto& entry : listed) {
        if (entry.kind != nv::platform::FileKind::folder || is_temporary_name(entry.path)) continue;
        ids.push_back(utf8_of(entry.path.filename()));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<PerchEntry> Veskery::entries() const {
    std::vector<PerchEntry> result;
    for (auto& id : perch_ids()) {
        PerchEntry entry{id, std::nullopt, {}};
        try {
            entry.record = read_record(id);
        } catch (const std::exception& error) {
            entry.problem = error.what();
        }
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace vesk
