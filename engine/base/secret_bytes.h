#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sundrel {

// Bytes that must not leak (passwords, keys): held in pages of their own that are kept
// out of swap and out of core dumps where the system allows, and wiped when given up.
// The front ends ask for passwords into it, so it lives below every room that uses it.
class SecretBytes {
  public:
    SecretBytes() = default;
    // Room for `capacity` bytes, size() 0; throws std::bad_alloc when there's no memory.
    explicit SecretBytes(std::size_t capacity);
    static SecretBytes copy_of(std::span<const std::uint8_t> bytes);
    static SecretBytes copy_of(std::string_view text);
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // Up to capacity(); throws std::length_error beyond it. Bytes given up are wiped.
    void resize(std::size_t size);
    // Equal lengths and bytes, compared in time independent of the bytes.
    bool same_as(const SecretBytes& other) const;

  private:
    void release() noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mapped_ = 0;
};

}  // namespace sundrel
