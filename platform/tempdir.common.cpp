#include "platform/tempdir.hpp"

#include "platform/file_ops.hpp"
#include "platform/system.hpp"

#include <atomic>
#include <cstdio>
#include <random>
#include <system_error>

namespace nv::platform {

namespace {

std::string unique_suffix() {
    static std::atomic<unsigned long long> counter{0};
    std::random_device entropy;
    std::uniform_int_distribution<unsigned long long> pick;
    char random_part[17];
    std::snprintf(random_part, sizeof random_part, "%016llx", pick(entropy));
    return std::to_string(current_process_id()) + "-" + std::to_string(counter.fetch_add(1)) + "-" + random_part;
}

}  // namespace

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        ticket_ = std::move(other.ticket_);
        other.path_.clear();
    }
    return *this;
}

void remove_directory_tree(const std::filesystem::path& path) noexcept {
    // Read-only entries, links and junctions (removed themselves, never
    // what they point to) and files that someone holds open for a moment
    // are remove_tree's business; whatever still stays is left behind.
    remove_tree(path);
}

void TempDir::remove() noexcept {
    if (path_.empty()) return;
    remove_directory_tree(path_);
    // Still on the clean-up list afterwards: a child that was let go (a
    // failed test's poll, which goes on by itself) may write into the
    // directory after this removal, making its folders again or keeping
    // one from going. The clean-up at the run's end stops such children
    // first and then removes the directory once more; for one that is
    // gone by then that costs one look.
    ticket_.hand_over_directory();
    path_.clear();
}

TempDir TempDir::create(std::string_view prefix) {
    const std::filesystem::path base = system_temp_directory();
    // The name is unique by construction; create_directory failing with
    // "exists" would mean a clash, so try again with a fresh random part.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path candidate = base / (std::string(prefix) + unique_suffix());
        std::error_code error;
        CleanupTicket ticket =
            register_directory(candidate, [&] { return create_private_directory(candidate, error); });
        if (ticket.registered()) {
            TempDir dir(candidate);
            dir.ticket_ = std::move(ticket);
            return dir;
        }
        if (error != std::errc::file_exists || attempt >= 16)
            throw std::filesystem::filesystem_error("cannot create temporary directory", candidate, error);
    }
}

}  // namespace nv::platform
