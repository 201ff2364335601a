/*
 * Verifies pieces and the whole file against expected digests while the bytes stream past once.
 * The constructor starts the whole-file digests. Each piece then needs begin_piece, its update
 * calls and end_piece, and whole_matches comes after the last piece. Every update feeds both the
 * current piece's digests and the whole-file ones.
 */
#include "engine/commands/set_checker.h"

#include <algorithm>

namespace sundrel {

SetChecker::SetChecker(const SetCheckData& data) : data_(data) {
    start(whole_digests_, data.whole, false);
}

// One running digest is kept per kind, even when several expectations name that kind. For pieces,
// SHA-256 is skipped because the caller supplies it.
void SetChecker::start(std::vector<Running>& running, const std::vector<Expectation>& wanted,
                       bool sha256_given) {
    running.clear();
    for (const Expectation& expected : wanted) {
        if (sha256_given && expected.kind == DigestKind::sha256) {
            continue;
        }
        const bool started =
            std::any_of(running.begin(), running.end(),
                        [&expected](const Running& r) { return r.kind == expected.kind; });
        if (!started) {
            running.push_back({expected.kind, make_digest(expected.kind)});
        }
    }
}

// Finishes each running digest into hex and appends the given SHA-256. An expectation fails when
// both sizes are known and differ, or when its kind has no value or a different one. An empty
// expectation list matches.
bool SetChecker::matches(std::vector<Running>& running, const std::vector<Expectation>& wanted,
                         std::optional<std::int64_t> size, const std::string& sha256) {
    std::vector<std::pair<DigestKind, std::string>> values;
    for (Running& r : running) {
        values.emplace_back(r.kind, r.digest->finish_hex());
    }
    if (!sha256.empty()) {
        values.emplace_back(DigestKind::sha256, sha256);
    }
    for (const Expectation& expected : wanted) {
        if (expected.size && size && *expected.size != *size) {
            return false;
        }
        const auto value = std::find_if(values.begin(), values.end(), [&expected](const auto& v) {
            return v.first == expected.kind;
        });
        if (value == values.end() || value->second != expected.hex) {
            return false;
        }
    }
    return true;
}

void SetChecker::begin_piece(std::size_t index) {
    piece_ = index;
    piece_size_ = 0;
    start(piece_digests_, data_.pieces[index], true);
}

void SetChecker::update(std::span<const std::uint8_t> bytes) {
    // Counts only the current piece's bytes; begin_piece resets it.
    piece_size_ += static_cast<std::int64_t>(bytes.size());
    for (Running& r : piece_digests_) {
        r.digest->update(bytes);
    }
    for (Running& r : whole_digests_) {
        r.digest->update(bytes);
    }
}

bool SetChecker::end_piece(const std::string& piece_sha256) {
    return matches(piece_digests_, data_.pieces[piece_], piece_size_, piece_sha256);
}

// No SHA-256 is passed here, so a whole-file SHA-256 line is met by the digest the constructor
// started, since it passes false.
bool SetChecker::whole_matches(std::int64_t size) {
    return matches(whole_digests_, data_.whole, size, {});
}

}  // namespace sundrel
