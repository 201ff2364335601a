/*
 * Wraps ISA-L Reed-Solomon coding over a Cauchy matrix of K + R rows. The constructor builds the
 * matrix and the encode tables. encode() fills recovery fragments from data. For a repair,
 * pick_sources() chooses K intact fragments, then rebuilder() inverts their rows once and prepares
 * tables that any number of rebuild() calls apply to buffers of one stripe. apply_tables cuts any
 * length into slices that fit ISA-L's int lengths.
 */
#include "engine/recovery/recovery_coder.h"

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace sundrel {

namespace {

// ISA-L takes lengths as int; longer buffers go through in slices of this size.
constexpr std::size_t max_slice = std::size_t{1} << 30;

// Runs ec_encode_data over buffers of any length.
void apply_tables(int inputs, const std::vector<std::uint8_t>& tables,
                  std::span<const std::uint8_t* const> in, std::span<std::uint8_t* const> out,
                  std::size_t length) {
    // No outputs or no bytes: ISA-L is not called at all.
    if (out.empty() || length == 0) {
        return;
    }
    // The library's signature is not const-correct; it only reads the inputs and tables.
    std::vector<unsigned char*> sources(in.size());
    std::vector<unsigned char*> targets(out.size());
    auto* table_bytes = const_cast<unsigned char*>(tables.data());
    // For example, 2.5 GiB goes through as slices of 1, 1 and 0.5 GiB, each advancing every source
    // and target pointer by the bytes already done.
    for (std::size_t done = 0; done < length;) {
        const std::size_t slice = std::min(length - done, max_slice);
        for (std::size_t i = 0; i < in.size(); ++i) {
            sources[i] = const_cast<unsigned char*>(in[i]) + done;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            targets[i] = out[i] + done;
        }
        ec_encode_data(static_cast<int>(slice), inputs, static_cast<int>(out.size()), table_bytes,
                       sources.data(), targets.data());
        done += slice;
    }
}

}  // namespace

void RecoveryRebuilder::rebuild(std::span<const std::uint8_t* const> sources,
                                std::span<std::uint8_t* const> outputs, std::size_t length) const {
    // The counts must match the plan, since the tables were built for exactly those sources and
    // outputs.
    if (sources.size() != sources_.size() || outputs.size() != wanted_.size()) {
        throw std::invalid_argument("rebuild: buffer count differs from the plan");
    }
    apply_tables(data_count_, tables_, sources, outputs, length);
}

bool RecoveryCoder::fits(int data_count, int recovery_count) {
    // Written as K <= 255 - R so the sum is never formed.
    return data_count >= 1 && recovery_count >= 1 && data_count <= max_fragments - recovery_count;
}

RecoveryCoder::RecoveryCoder(int data_count, int recovery_count)
    : data_count_(data_count), recovery_count_(recovery_count) {
    if (!fits(data_count, recovery_count)) {
        throw std::invalid_argument("recovery coder: unsupported fragment counts");
    }
    const int rows = data_count + recovery_count;
    // Stored row by row: fragment i's row starts at i × K.
    matrix_.resize(static_cast<std::size_t>(rows * data_count));
    // Every square submatrix of a Cauchy matrix is invertible, so any K fragments do.
    gf_gen_cauchy1_matrix(matrix_.data(), rows, data_count);
    // ISA-L uses 32 bytes of tables per matrix coefficient, and the recovery rows hold K × R of
    // them.
    encode_tables_.resize(static_cast<std::size_t>(32 * data_count * recovery_count));
    // The recovery rows start past the K × K block of data rows.
    ec_init_tables(data_count, recovery_count, matrix_.data() + data_count * data_count,
                   encode_tables_.data());
}

void RecoveryCoder::encode(std::span<const std::uint8_t* const> data,
                           std::span<std::uint8_t* const> recovery, std::size_t length) const {
    if (data.size() != static_cast<std::size_t>(data_count_) ||
        recovery.size() != static_cast<std::size_t>(recovery_count_)) {
        throw std::invalid_argument("encode: wrong fragment count");
    }
    apply_tables(data_count_, encode_tables_, data, recovery, length);
}

// For example, with K = 3 and R = 2, {4, 1, 1, 0, 7} sorts and dedups to {0, 1, 4, 7}, drops 7 as
// out of range, and returns {0, 1, 4}.
std::optional<std::vector<int>> RecoveryCoder::pick_sources(std::span<const int> available) const {
    std::vector<int> sorted(available.begin(), available.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::erase_if(sorted, [&](int i) { return i < 0 || i >= data_count_ + recovery_count_; });
    // Counted after duplicates and out-of-range indices are removed, so repeats cannot make up the
    // K.
    if (sorted.size() < static_cast<std::size_t>(data_count_)) {
        return std::nullopt;
    }
    sorted.resize(static_cast<std::size_t>(data_count_));
    return sorted;
}

std::optional<RecoveryRebuilder> RecoveryCoder::rebuilder(std::span<const int> sources,
                                                          std::span<const int> wanted) const {
    const int k = data_count_;
    const int all = data_count_ + recovery_count_;
    const auto valid = [&](int i) { return i >= 0 && i < all; };
    if (sources.size() != static_cast<std::size_t>(k) ||
        !std::all_of(sources.begin(), sources.end(), valid) ||
        !std::all_of(wanted.begin(), wanted.end(), valid)) {
        return std::nullopt;
    }
    std::vector<int> distinct(sources.begin(), sources.end());
    std::sort(distinct.begin(), distinct.end());
    // Repeated sources would give two equal rows and a singular matrix, so they are refused before
    // the inversion.
    if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) {
        return std::nullopt;
    }

    // The rows of the sources form a K x K matrix B with B * data = sources, so
    // data = inverse(B) * sources, and any fragment's row times inverse(B) gives it.
    const auto size_k = static_cast<std::size_t>(k);
    std::vector<std::uint8_t> chosen(size_k * size_k);
    for (std::size_t r = 0; r < size_k; ++r) {
        std::copy_n(matrix_.begin() + static_cast<std::ptrdiff_t>(sources[r]) * k, k,
                    chosen.begin() + static_cast<std::ptrdiff_t>(r * size_k));
    }
    std::vector<std::uint8_t> inverse(size_k * size_k);
    // A nonzero return means the chosen rows are singular, and no rebuilder is made.
    if (gf_invert_matrix(chosen.data(), inverse.data(), k) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> rows(wanted.size() * size_k, 0);
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        const std::uint8_t* row = matrix_.data() + static_cast<std::size_t>(wanted[w]) * size_k;
        std::uint8_t* out = rows.data() + w * size_k;
        // Multiplication in GF(2^8): each product goes through gf_mul and the sum is XOR. A wanted
        // data fragment's row is a unit vector, so this yields the matching row of the inverse.
        for (std::size_t c = 0; c < size_k; ++c) {
            std::uint8_t sum = 0;
            for (std::size_t j = 0; j < size_k; ++j) {
                sum ^= gf_mul(row[j], inverse[j * size_k + c]);
            }
            out[c] = sum;
        }
    }

    RecoveryRebuilder plan;
    plan.data_count_ = k;
    plan.sources_.assign(sources.begin(), sources.end());
    plan.wanted_.assign(wanted.begin(), wanted.end());
    // Sized for at least one output so the buffer is never empty. With no wanted fragments the
    // tables stay unset, and rebuild() then has no outputs and returns without coding.
    plan.tables_.resize(32 * size_k * std::max<std::size_t>(wanted.size(), 1));
    if (!wanted.empty()) {
        ec_init_tables(k, static_cast<int>(wanted.size()), rows.data(), plan.tables_.data());
    }
    return plan;
}

}  // namespace sundrel
