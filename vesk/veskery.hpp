// The veskery: the folder under the data root that holds one folder per
// perch. A perch folder holds
//   inbox/      messages waiting to be collected, one file each
//   claimed/    one folder per poll, holding the messages it is printing
//   received/   the last message collected from each sender (for replies)
//   ready       an empty marker: the perch is set up
//   info.json   the perch record
#pragma once

#include "vesk/command_io.hpp"
#include "vesk/perch_record.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Where vesk keeps its data: $PLIM_HOME, else $HOME/.plim, else
// $USERPROFILE/.plim (empty values count as unset); nothing when none is set.
std::optional<std::filesystem::path> find_data_root(const EnvLookup& env);

// A perch folder as found while listing: its record, or why it could not be
// read.
struct PerchEntry {
    std::string id;
    std::optional<PerchRecord> record;
    std::string problem;  // set when record is empty
};

// The most a perch record may hold. The longest record we write holds a
// session id from the environment (at most 128 KiB on Linux, a single
// string's limit, and 32,767 UTF-16 units on Windows), each byte written as
// at most six in JSON, beside a perch id of at most 128 bytes: below 1 MiB.
// A record past this was not written by us (a link to /dev/zero, a log
// under the wrong name) and is refused instead of read to the end.
inline constexpr std::size_t record_size_limit = 4 * 1024 * 1024;

class Veskery {
public:
    explicit Veskery(std::filesystem::path data_root);

    const std::filesystem::path& data_root() const { return data_root_; }
    std::filesystem::path folder() const { return data_root_ / "veskery"; }
    std::filesystem::path perch_folder(std::string_view id) const;
    std::filesystem::path inbox(std::string_view id) const { return perch_folder(id) / "inbox"; }
    std::filesystem::path claimed(std::string_view id) const { return perch_folder(id) / "claimed"; }
    std::filesystem::path received(std::string_view id) const { return perch_folder(id) / "received"; }
    std::filesystem::path ready_marker(std::string_view id) const { return perch_folder(id) / "ready"; }
    std::filesystem::path record_file(std::string_view id) const { return perch_folder(id) / "info.json"; }

    // A perch exists while its folder does.
    bool has_perch(std::string_view id) const;

    // The id of an existing perch whose folder `id` names as well although
    // the two ids differ: on a file system that does not tell names apart
    // by case (Windows), "alice" names the folder of the perch "Alice".
    // Nothing when there is none.
    std::optional<std::string> perch_sharing_folder_with(std::string_view id) const;

    // Creates the perch of `record` or renews an existing one: its folders,
    // the ready marker and the record. Messages already waiting stay.
    void set_up_perch(const PerchRecord& record) const;

    // Removes the perch with everything in it; false when there was none.
    // The folder is first renamed out of the way, so the perch vanishes in
    // one step for everyone watching it.
    bool remove_perch(std::string_view id) const;

    // The perch record. Throws std::filesystem::filesystem_error when it
    // cannot be read, JsonError when it is malformed or names another perch.
    PerchRecord read_record(std::string_view id) const;
    void write_record(const PerchRecord& record) const;

    // Every perch, sorted by id; none when the veskery does not exist yet.
    std::vector<std::string> perch_ids() const;
    std::vector<PerchEntry> entries() const;

private:
    std::filesystem::path data_root_;
};

}  // namespace vesk
