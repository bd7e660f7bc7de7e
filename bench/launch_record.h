// What bench_launch_recorder writes for each launch of the tool it stands in front of, and the
// plan of a scenario's launches made from those records (see launch_plan.h). The records hold
// the whole environment and the home before and after each launch; the plan holds only what the
// floor must do to repeat the launch: the variables that differ from the environment the suite
// was started with, and, for a home the launch before used too, what changed in it between the
// two launches. Two recordings of the same launches, the suite's and the floor's, are compared
// here too.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench/launch_plan.h"

namespace launch_record {

// An entry of a home, by its path relative to the home.
struct Entry {
    enum class Kind { directory, file, other };
    std::string path;
    Kind kind = Kind::file;
    std::string bytes;  // a file's
    bool operator==(const Entry&) const = default;
};

struct Record {
    std::vector<std::string> command;      // the tool and its arguments, as the recorder got them
    std::vector<std::string> environment;  // NAME=value, in the order the tool got them
    std::string payload;                   // what came on standard input
    std::string home;                      // the home's path: a fresh home has a new one
    std::vector<Entry> before;             // what the home held, sorted by path
    std::vector<Entry> after;
    int wait_status = 0;
};

inline void write_entries(launch_plan::FieldWriter& out, const std::vector<Entry>& entries) {
    out.number(static_cast<long long>(entries.size()));
    for (const Entry& entry : entries) {
        out.field(entry.path);
        out.number(static_cast<long long>(entry.kind));
        out.field(entry.bytes);
    }
}

inline std::vector<Entry> read_entries(launch_plan::FieldReader& in) {
    std::vector<Entry> entries(in.count());
    for (Entry& entry : entries) {
        entry.path = in.field();
        const long long kind = in.number();
        if (kind < 0 || kind > static_cast<long long>(Entry::Kind::other)) {
            throw std::runtime_error("a record names an unknown kind of entry");
        }
        entry.kind = static_cast<Entry::Kind>(kind);
        entry.bytes = in.field();
    }
    return entries;
}

inline std::string record_text(const Record& record) {
    launch_plan::FieldWriter out;
    for (const std::vector<std::string>* list : {&record.command, &record.environment}) {
        out.number(static_cast<long long>(list->size()));
        for (const std::string& item : *list) out.field(item);
    }
    out.field(record.payload);
    out.field(record.home);
    write_entries(out, record.before);
    write_entries(out, record.after);
    out.number(record.wait_status);
    return out.text();
}

// The records of a file that the recorder appended to, one after the other.
inline std::vector<Record> read_records(std::string_view text) {
    launch_plan::FieldReader in(text);
    std::vector<Record> records;
    while (!in.at_end()) {
        Record& record = records.emplace_back();
        for (std::vector<std::string>* list : {&record.command, &record.environment}) {
            list->resize(in.count());
            for (std::string& item : *list) item = in.field();
        }
        record.payload = in.field();
        record.home = in.field();
        record.before = read_entries(in);
        record.after = read_entries(in);
        record.wait_status = static_cast<int>(in.number());
    }
    return records;
}

// NAME=value entries by name; the first of a name counts, as for getenv.
inline std::map<std::string, std::string> by_name(const std::vector<std::string>& environment) {
    std::map<std::string, std::string> variables;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return variables;
}

// What must be made in a home that holds `from` so that it holds `to`: the entries of `from`
// that `to` lacks or holds as another kind are removed, and those of `to` that `from` lacks or
// holds otherwise are written. An entry that is neither a directory nor a file cannot be written.
inline void home_changes(const std::vector<Entry>& from, const std::vector<Entry>& to,
                         const std::string& home, launch_plan::Launch& launch) {
    std::map<std::string, const Entry*> old_entries, new_entries;
    for (const Entry& entry : from) old_entries.emplace(entry.path, &entry);
    for (const Entry& entry : to) new_entries.emplace(entry.path, &entry);
    const auto same = [](const Entry* a, const Entry* b) {
        // A directory stands for itself; what it holds is compared entry by entry.
        return a->kind == b->kind && (a->kind == Entry::Kind::directory || a->bytes == b->bytes);
    };
    // A directory that is removed takes what it holds with it.
    const auto under_removed = [&](const std::string& path) {
        return std::any_of(launch.removed.begin(), launch.removed.end(),
                           [&](const std::string& gone) { return path.starts_with(gone + "/"); });
    };
    for (const auto& [path, entry] : old_entries) {
        const auto now = new_entries.find(path);
        // A file that only holds other bytes is written over, as the suite writes a file.
        const bool kept = now != new_entries.end() && now->second->kind == entry->kind;
        if (kept || under_removed(path)) continue;
        launch.removed.push_back(path);
    }
    for (const auto& [path, entry] : new_entries) {
        const auto then = old_entries.find(path);
        if (then != old_entries.end() && same(then->second, entry) && !under_removed(path)) {
            continue;
        }
        if (entry->kind == Entry::Kind::other) {
            throw std::runtime_error("the home holds " + path +
                                     ", neither a directory nor a file, which the floor cannot "
                                     "make");
        }
        launch.written.push_back({path, entry->kind == Entry::Kind::directory,
                                  launch_plan::without_home(entry->bytes, home)});
    }
}

// The plan of one scenario's launches, from their records in order: `base` is the environment
// the suite was started with.
inline std::vector<launch_plan::Launch> plan_scenario(const std::string& scenario,
                                                      const std::vector<std::string>& base,
                                                      const std::vector<Record>& records) {
    const std::map<std::string, std::string> started_with = by_name(base);
    std::vector<launch_plan::Launch> launches;
    const Record* before = nullptr;
    for (const Record& record : records) {
        launch_plan::Launch& launch = launches.emplace_back();
        launch.scenario = scenario;
        launch.same_home = before != nullptr && before->home == record.home;
        home_changes(launch.same_home ? before->after : std::vector<Entry>(), record.before,
                     record.home, launch);
        for (const std::string& word : record.command) {
            launch.command.push_back(launch_plan::without_home(word, record.home));
        }
        const std::map<std::string, std::string> got = by_name(record.environment);
        for (const auto& [name, value] : got) {
            const auto was = started_with.find(name);
            if (was != started_with.end() && was->second == value) continue;
            launch.env.push_back({name, launch_plan::without_home(value, record.home)});
        }
        for (const auto& [name, value] : started_with) {
            if (!got.contains(name)) launch.env.push_back({name, std::nullopt});
        }
        launch.payload = launch_plan::without_home(record.payload, record.home);
        launch.wait_status = record.wait_status;
        before = &record;
    }
    return launches;
}

// The first way in which the launches of `other`, recorded against the environment `other_base`,
// differ from those of `launches` against `base`: their number, or a launch's home before or
// after it, command, environment changes, payload or end; nothing when they are alike.
inline std::optional<std::string> first_difference(const std::vector<Record>& launches,
                                                   const std::vector<std::string>& base,
                                                   const std::vector<Record>& other,
                                                   const std::vector<std::string>& other_base) {
    if (launches.size() != other.size()) {
        return std::to_string(other.size()) + " launches instead of " +
               std::to_string(launches.size());
    }
    const std::vector<launch_plan::Launch> plan = plan_scenario("", base, launches);
    const std::vector<launch_plan::Launch> other_plan = plan_scenario("", other_base, other);
    const auto after = [](const Record& record) {
        std::vector<std::tuple<std::string, Entry::Kind, launch_plan::HomeText>> entries;
        for (const Entry& entry : record.after) {
            entries.emplace_back(entry.path, entry.kind,
                                 launch_plan::without_home(entry.bytes, record.home));
        }
        return entries;
    };
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const launch_plan::Launch& a = plan[k];
        const launch_plan::Launch& b = other_plan[k];
        const char* what = a.same_home != b.same_home                         ? "its home"
                           : a.removed != b.removed || a.written != b.written ? "what its home held"
                           : a.command != b.command                           ? "its command"
                           : a.env != b.env                                   ? "its environment"
                           : a.payload != b.payload                           ? "its payload"
                           : a.wait_status != b.wait_status                   ? "how it ended"
                           : after(launches[k]) != after(other[k]) ? "what its home held after it"
                                                                   : nullptr;
        if (what != nullptr) return "launch " + std::to_string(k + 1) + " differs in " + what;
    }
    return std::nullopt;
}

}  // namespace launch_record
