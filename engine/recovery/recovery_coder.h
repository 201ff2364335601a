#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sundrel {

// Rebuilds chosen fragments from a fixed choice of source fragments; made by
// RecoveryCoder::rebuilder(), so the matrix work is done once per loss pattern.
class RecoveryRebuilder {
  public:
    // The fragment indices it reads and writes, in the order of rebuild()'s arguments.
    const std::vector<int>& sources() const { return sources_; }
    const std::vector<int>& wanted() const { return wanted_; }

    // Fills outputs[i] with fragment wanted()[i] from sources[j] = fragment sources()[j],
    // every buffer `length` bytes long.
    void rebuild(std::span<const std::uint8_t* const> sources,
                 std::span<std::uint8_t* const> outputs, std::size_t length) const;

  private:
    friend class RecoveryCoder;
    RecoveryRebuilder() = default;

    int data_count_ = 0;
    std::vector<int> sources_;
    std::vector<int> wanted_;
    std::vector<std::uint8_t> tables_;
};

// Reed-Solomon erasure coding through ISA-L: K data fragments and R recovery
// fragments of equal length, any K of which give back all the others. Fragment
// indices run 0..K-1 for data and K..K+R-1 for recovery.
class RecoveryCoder {
  public:
    static constexpr int max_fragments = 255;

    // True when 1 <= K, 1 <= R and K + R <= 255 (the field has 256 elements).
    static bool fits(int data_count, int recovery_count);

    // Throws std::invalid_argument when the counts don't fit.
    RecoveryCoder(int data_count, int recovery_count);

    int data_count() const { return data_count_; }
    int recovery_count() const { return recovery_count_; }

    // Fills the R recovery fragments from the K data fragments.
    void encode(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> recovery,
                std::size_t length) const;

    // The first K of `available` in index order, data fragments first so that
    // intact data is read rather than computed; none when fewer than K are available.
    std::optional<std::vector<int>> pick_sources(std::span<const int> available) const;

    // A rebuilder of the `wanted` fragments (data or recovery) from exactly K distinct
    // `sources`; none when the sources or wanted indices are not valid.
    std::optional<RecoveryRebuilder> rebuilder(std::span<const int> sources,
                                               std::span<const int> wanted) const;

  private:
    int data_count_;
    int recovery_count_;
    std::vector<std::uint8_t> matrix_;  // (K + R) x K, the identity on top
    std::vector<std::uint8_t> encode_tables_;
};

}  // namespace sundrel
