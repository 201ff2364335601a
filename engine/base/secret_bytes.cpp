/*
 * Keeps secret bytes in a private anonymous mapping rounded up to whole pages, which it asks the
 * system to lock and leave out of core dumps, and wipes the whole mapping with explicit_bzero
 * before unmapping it. Moves hand the mapping over and leave the source with a null pointer, so
 * the moved-from object releases nothing. resize wipes bytes dropped from the end, and same_as
 * compares with OpenSSL's constant-time CRYPTO_memcmp.
 */
#include "engine/base/secret_bytes.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace sundrel {

namespace {

std::size_t page_size() {
    // Looked up once, on first use; later calls reuse the stored size.
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

SecretBytes::SecretBytes(std::size_t capacity) : capacity_(capacity) {
    // A zero capacity maps nothing, leaving data() null as in a default-constructed object.
    if (capacity == 0) {
        return;
    }
    const std::size_t page = page_size();
    // Guards the rounding below: capacity + page - 1 must not wrap around size_t.
    if (capacity > SIZE_MAX - page) {
        throw std::bad_alloc();
    }
    // Rounded up to whole pages: with 4096-byte pages, a capacity of 5000 maps 8192 bytes.
    mapped_ = (capacity + page - 1) / page * page;
    void* pages =
        mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        mapped_ = 0;
        capacity_ = 0;
        throw std::bad_alloc();
    }
    // Both are wishes: a locked-memory limit or a system without them leaves the bytes
    // in ordinary memory, which is still wiped.
    (void)mlock(pages, mapped_);
    (void)madvise(pages, mapped_, MADV_DONTDUMP);
    data_ = static_cast<std::uint8_t*>(pages);
}

SecretBytes SecretBytes::copy_of(std::span<const std::uint8_t> bytes) {
    SecretBytes copy(bytes.size());
    // Capacity equals the size here, so resize cannot throw; an empty input gives an object with
    // no mapping.
    copy.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.data());
    return copy;
}

SecretBytes SecretBytes::copy_of(std::string_view text) {
    // The characters are taken as raw bytes, with no change of encoding.
    return copy_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SecretBytes::release() noexcept {
    if (data_ == nullptr) {
        return;
    }
    // Every mapped byte is wiped, not just the first size_ bytes, so nothing depends on how the
    // size moved.
    explicit_bzero(data_, mapped_);
    munlock(data_, mapped_);
    munmap(data_, mapped_);
    data_ = nullptr;
}

SecretBytes::~SecretBytes() {
    release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // This object's own mapping is wiped and freed before it takes the other's.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void SecretBytes::resize(std::size_t size) {
    if (size > capacity_) {
        throw std::length_error("SecretBytes beyond its capacity");
    }
    if (size < size_) {
        // Growing again exposes zero bytes: anonymous pages start zeroed and shrinking zeroes what
        // it cuts off.
        explicit_bzero(data_ + size, size_ - size);
    }
    size_ = size;
}

bool SecretBytes::same_as(const SecretBytes& other) const {
    if (size_ != other.size_) {
        return false;
    }
    // CRYPTO_memcmp only sees non-empty ranges, so two empty objects with null data compare equal
    // without touching memory.
    return size_ == 0 || CRYPTO_memcmp(data_, other.data_, size_) == 0;
}

}  // namespace sundrel
