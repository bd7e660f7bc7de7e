/*
 * Checks the engine's raw shard and filter texts and turns them into what test selection takes;
 * bad shard input comes back as error text, so the caller decides how the run ends.
 */
#include "runner/engine.h"

#include "runner/number.h"
#include "runner/setting_variables.h"

namespace runner {

platform::Expected<std::optional<Shard>, std::string> shard_from(const EngineSettings& engine) {
    const std::string total_name(TOTAL_SHARDS_VARIABLE);
    const std::string index_name(SHARD_INDEX_VARIABLE);
    // Neither text present is a success holding an empty optional: the run is simply not sharded.
    if (!engine.total_shards && !engine.shard_index) return std::optional<Shard>();
    if (!engine.total_shards || !engine.shard_index) {
        // Exactly one of the two is present here, so testing the total alone settles both names.
        const std::string& set = engine.total_shards ? total_name : index_name;
        const std::string& unset = engine.total_shards ? index_name : total_name;
        return platform::Unexpected(set + " is set but " + unset + " is not");
    }
    const auto total = read_u64(*engine.total_shards);
    // Zero is refused before the index is read, since no index could be below it.
    if (!total.value || *total.value == 0) {
        return platform::Unexpected(total_name + " must be a number greater than 0 (was `" +
                                    *engine.total_shards + "`)");
    }
    const auto index = read_u64(*engine.shard_index);
    if (!index.value) {
        return platform::Unexpected(index_name + " must be a number (was `" + *engine.shard_index +
                                    "`)");
    }
    // Indexes count from zero: with a total of 4, 0 to 3 pass and 4 is refused.
    if (*index.value >= *total.value) {
        return platform::Unexpected(index_name + " must be less than " + total_name + " (was " +
                                    *engine.shard_index + " of " + *engine.total_shards + ")");
    }
    return std::optional<Shard>(Shard{*index.value, *total.value});
}

std::vector<std::string> with_engine_filter(std::vector<std::string> filters,
                                            const EngineSettings& engine) {
    // An empty engine filter counts as none, so no empty string joins the list.
    if (filters.empty() && engine.test_filter && !engine.test_filter->empty()) {
        filters.push_back(*engine.test_filter);
    }
    return filters;
}

}  // namespace runner
