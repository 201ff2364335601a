#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/digest.h"
#include "engine/manifest/set_check_data.h"

namespace sundrel {

// Computes, as the pieces pass in order, only the checksums the set's check data asks
// for, and compares them. The SHA-256 of each piece comes from the piece streamer,
// which hashes it anyway.
class SetChecker {
  public:
    explicit SetChecker(const SetCheckData& data);

    void begin_piece(std::size_t index);
    void update(std::span<const std::uint8_t> bytes);
    // After the last byte of the piece begun: true when every line for it matches.
    bool end_piece(const std::string& piece_sha256);
    // After the last piece: true when every line for the whole file matches.
    bool whole_matches(std::int64_t size);

  private:
    struct Running {
        DigestKind kind;
        std::unique_ptr<Digest> digest;
    };
    static void start(std::vector<Running>& running, const std::vector<Expectation>& wanted,
                      bool sha256_given);
    static bool matches(std::vector<Running>& running, const std::vector<Expectation>& wanted,
                        std::optional<std::int64_t> size, const std::string& sha256);

    const SetCheckData& data_;
    std::size_t piece_ = 0;
    std::int64_t piece_size_ = 0;
    std::vector<Running> piece_digests_;
    std::vector<Running> whole_digests_;
};

}  // namespace sundrel
