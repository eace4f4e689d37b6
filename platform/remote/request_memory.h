#pragma once
// Memory for what one request's body becomes: the JSON values read from it
// (ReadJson with a RequestStorage) and the reader's scratch texts.
//
// Small blocks come from pools kept in pieces mapped from the system for
// this memory alone; a large block is mapped on its own and unmapped when it
// is freed. Everything is unmapped when the last value made in the memory is
// gone (the storage is shared by them). So a large body never passes through
// the C library's allocator: nothing of it stays behind in the arena of the
// thread that read it, and the allocator's thresholds, which every module of
// a web server's process shares, stay as they were.
//
// One request is read on one thread at a time: the memory takes no lock.
#include <boost/json/storage_ptr.hpp>

#include <cstddef>

namespace orv::remote {

// A new memory for one request; it lives as long as a value made in it.
boost::json::storage_ptr RequestStorage();

// The bytes mapped by all request memories alive in the process (tests).
std::size_t RequestMemoryMapped();

}  // namespace orv::remote
