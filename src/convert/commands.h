// The parse commands: parse_document, reparse_document and document_cache_info. Each runs as a
// task on the async runtime; the path guard and the cache folder are checked there, and the
// conversion with every cache file access runs on the blocking pool.
#pragma once

namespace brenlo {

void bind_convert_commands();

}  // namespace brenlo
