#include "request_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/json/memory_resource.hpp>

#include <atomic>
#include <cstdint>
#include <memory_resource>
#include <new>

namespace orv::remote {
namespace {

std::atomic<std::size_t> g_mapped{0};

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t Rounded(std::size_t bytes) {
  const std::size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

char* Map(std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(p);
}

// Every block its own mapping: the pools' pieces and the large blocks.
class MappedResource final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes == 0) bytes = 1;
    const std::size_t size = Rounded(bytes);
    char* p = nullptr;
    if (alignment <= PageSize()) {
      p = Map(size);
    } else {
      // The pools align a piece on its blocks' size: a mapping that large
      // more, of which only the aligned part is kept.
      char* raw = Map(size + alignment);
      p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + alignment - 1) & ~(alignment - 1));
      if (p > raw) ::munmap(raw, static_cast<std::size_t>(p - raw));
      if (const std::size_t after = static_cast<std::size_t>(raw + size + alignment - (p + size)); after > 0) {
        ::munmap(p + size, after);
      }
    }
    g_mapped += size;
    return p;
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t) override {
    if (bytes == 0) bytes = 1;
    const std::size_t size = Rounded(bytes);
    ::munmap(p, size);
    g_mapped -= size;
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

std::pmr::pool_options Pools() {
  std::pmr::pool_options options;
  // Blocks above this are mapped one by one: few, and large enough for it.
  options.largest_required_pool_block = 64 * 1024;
  return options;
}

class RequestResource final : public boost::json::memory_resource {
 public:
  RequestResource() : pools_(Pools(), &mapped_) {}

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override { return pools_.allocate(bytes, alignment); }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    pools_.deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override { return this == &other; }

  MappedResource mapped_;  // before the pools: they give their pieces back to it last
  std::pmr::unsynchronized_pool_resource pools_;
};

}  // namespace

boost::json::storage_ptr RequestStorage() { return boost::json::make_shared_resource<RequestResource>(); }

std::size_t RequestMemoryMapped() { return g_mapped.load(); }

}  // namespace orv::remote
