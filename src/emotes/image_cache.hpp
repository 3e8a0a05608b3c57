#pragma once

#include "emotes/emote_config.hpp"
#include "emotes/emote_set.hpp"

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

namespace velmo::emotes {

// Brings the image directory in line with `catalogue`: pictures of names that
// are no longer in the table are deleted, missing or empty ones are fetched from
// the catalogue's remote location and written atomically. A failed picture is
// simply left for the next pass. File work runs on `blocking`.
asio::awaitable<void> sync_image_cache(const Catalogue& catalogue, const EmoteConfig& config,
                                       asio::thread_pool& blocking);

}  // namespace velmo::emotes
