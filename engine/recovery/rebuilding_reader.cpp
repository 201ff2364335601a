/*
 * Serves the bytes of every piece of a recovery set. Intact pieces are read straight from their
 * files. Each lost piece is given a slot in loss order and rebuilt one stripe at a time by ISA-L
 * rebuilders that open() prepares from the first K intact fragments. rebuild_stripe keeps the last
 * rebuilt stripe cached in rebuilt_. With two or more losses and a scratch file, it can rebuild
 * later slots in the same pass and park their stripes in the scratch file. kept_stripes_ counts
 * how many leading stripes each slot has there, and drop_scratch abandons them all after any
 * scratch failure.
 */
#include "engine/recovery/rebuilding_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/file_error.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

std::int64_t RebuildingReader::scratch_bytes(const RecoverySet& set, const RecoveryCheck& check) {
    // Counts every entry of check.pieces that is not intact.
    const auto lost = std::count_if(check.pieces.begin(), check.pieces.end(),
                                    [](PieceState state) { return state != PieceState::intact; });
    // The first lost piece is never parked. For example, 3 losses with a 1 MiB fragment length
    // need 2 MiB.
    return lost < 2 ? 0 : (lost - 1) * set.fragment_length();
}

std::unique_ptr<RebuildingReader> RebuildingReader::open(FileSystem& files, const RecoverySet& set,
                                                         const RecoveryCheck& check,
                                                         std::int64_t memory_budget,
                                                         std::string* failed_path,
                                                         const std::vector<bool>& hash_as_read,
                                                         std::unique_ptr<ScratchFile> scratch) {
    // A check taken of a set with another fragment count would index the wrong fragments.
    if (!check.repairable() || check.fragment_count() != set.fragment_count()) {
        return nullptr;
    }
    std::unique_ptr<RebuildingReader> reader(new RebuildingReader());
    const int k = static_cast<int>(set.pieces.size());
    for (const auto& piece : set.pieces) {
        reader->piece_sizes_.push_back(piece.size);
    }
    for (int i = 0; i < set.fragment_count(); ++i) {
        reader->paths_.push_back(set.fragment(i).path);
    }
    reader->files_.resize(static_cast<std::size_t>(set.fragment_count()));
    reader->hashed_.resize(static_cast<std::size_t>(set.fragment_count()));
    // lost_slot_ starts at -1 for every piece, meaning read from its own file.
    reader->lost_slot_.assign(static_cast<std::size_t>(k), -1);

    std::vector<int> wanted;
    // Slots follow piece order: losses at pieces 2 and 5 get slots 0 and 1.
    for (int piece = 0; piece < k; ++piece) {
        if (check.pieces[static_cast<std::size_t>(piece)] != PieceState::intact) {
            reader->lost_slot_[static_cast<std::size_t>(piece)] = static_cast<int>(wanted.size());
            wanted.push_back(piece);
        }
    }
    std::vector<int> needed;  // the intact pieces, and the sources when something is lost
    if (!wanted.empty()) {
        // R is taken from the set's recovery list, so fragment indices K and above are recovery
        // pieces.
        const RecoveryCoder coder(k, static_cast<int>(set.recovery.size()));
        const auto intact = check.intact_fragments();
        // The lowest K intact indices, data before recovery; none when fewer than K are intact.
        const auto sources = coder.pick_sources(intact);
        if (!sources) {
            return nullptr;
        }
        // For each slot, two plans are built: one that yields only this piece, and one that yields
        // this piece and every later lost piece. The second serves keeps_later; the last slot's
        // two plans want the same single piece.
        for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
            auto alone = coder.rebuilder(*sources, std::span(&wanted[slot], 1));
            auto with_later = coder.rebuilder(*sources, std::span(wanted).subspan(slot));
            if (!alone || !with_later) {
                return nullptr;
            }
            reader->alone_.push_back(std::move(*alone));
            reader->with_later_.push_back(std::move(*with_later));
        }
        // With a single loss nothing is ever parked, so the scratch file is released here.
        if (wanted.size() > 1) {
            reader->scratch_ = std::move(scratch);
        }
        reader->kept_stripes_.assign(wanted.size(), 0);
        needed = *sources;
        reader->fragment_length_ = set.fragment_length();
        // K source stripes and one stripe of each lost piece: no more than K + R stripes.
        reader->stripe_ = recovery_stripe_size(k + static_cast<int>(wanted.size()),
                                               reader->fragment_length_, memory_budget);
        const auto stripe = static_cast<std::size_t>(reader->stripe_);
        // One stripe-sized place per source, laid out in the order of rebuilder.sources().
        reader->sources_.resize(static_cast<std::size_t>(k) * stripe);
        reader->rebuilt_.resize(wanted.size() * stripe);
    }
    // Intact data pieces are read for their own bytes. Those already among the sources are skipped
    // below because their file is then already open.
    for (int piece = 0; piece < k; ++piece) {
        if (reader->lost_slot_[static_cast<std::size_t>(piece)] < 0) {
            needed.push_back(piece);
        }
    }
    for (int fragment : needed) {
        auto& file = reader->files_[static_cast<std::size_t>(fragment)];
        if (file) {
            continue;
        }
        file = files.open_read(set.fragment(fragment).path);
        // A size different from the record fails the open, just like an open error.
        if (!file || file->size() != set.fragment(fragment).size) {
            if (failed_path != nullptr) {
                *failed_path = set.fragment(fragment).path;
            }
            return nullptr;
        }
        const auto index = static_cast<std::size_t>(fragment);
        if (index < hash_as_read.size() && hash_as_read[index]) {
            // The wrapper takes ownership inside files_. hashed_ keeps only a non-owning pointer
            // so that verdict() can read it later.
            auto hashed =
                std::make_unique<HashedInputFile>(std::move(file), set.fragment(fragment).hash);
            reader->hashed_[index] = hashed.get();
            file = std::move(hashed);
        }
    }
    return reader;
}

std::int64_t RebuildingReader::piece_size(int piece) const {
    return piece_sizes_.at(static_cast<std::size_t>(piece));
}

bool RebuildingReader::rebuilt(int piece) const {
    return lost_slot_.at(static_cast<std::size_t>(piece)) >= 0;
}

bool RebuildingReader::reads(int fragment) const {
    return files_.at(static_cast<std::size_t>(fragment)) != nullptr;
}

std::optional<HashedInputFile::Verdict> RebuildingReader::verdict(int fragment) const {
    const HashedInputFile* file = hashed_.at(static_cast<std::size_t>(fragment));
    if (file == nullptr) {
        return std::nullopt;
    }
    return file->verdict();
}

bool RebuildingReader::keeps_later(int slot, std::int64_t stripe_index) const {
    // No scratch file, or no slot after this one, means nothing to park.
    if (!scratch_ || static_cast<std::size_t>(slot) + 1 >= alone_.size()) {
        return false;
    }
    // Each later piece's stripes go in in order, from its first.
    return std::all_of(kept_stripes_.begin() + slot + 1, kept_stripes_.end(),
                       [stripe_index](std::int64_t kept) { return kept == stripe_index; });
}

void RebuildingReader::drop_scratch() {
    scratch_.reset();
    // Zeroed counts make the stripe_index < kept test fail, so nothing is read back from the
    // dropped file.
    std::fill(kept_stripes_.begin(), kept_stripes_.end(), 0);
    // Dealt with here: the reason is not one to give for a later failure.
    clear_file_error();
}

bool RebuildingReader::rebuild_stripe(int slot, std::int64_t stripe_index) {
    // Sequential reads hit this cache for every read within the same stripe.
    if (slot == cached_slot_ && stripe_index == cached_stripe_) {
        return true;
    }
    // Invalidated before rebuilt_ is overwritten, so a failure below never leaves a half-filled
    // stripe looking cached.
    cached_slot_ = -1;
    const std::int64_t offset = stripe_index * stripe_;
    // The last stripe may be short. For example, with a 10 MiB fragment and 4 MiB stripes, stripe
    // 2 covers only 2 MiB.
    const auto bytes = static_cast<std::size_t>(std::min(stripe_, fragment_length_ - offset));
    const auto stripe = static_cast<std::size_t>(stripe_);
    const auto kept_at = [&](std::size_t at_slot) {
        // Scratch layout: each slot owns a region that starts at slot × fragment length, and the
        // stripe sits at its own offset within it.
        return static_cast<std::int64_t>(at_slot) * fragment_length_ + offset;
    };
    // A stripe parked earlier for this slot is read back instead of rebuilt.
    if (stripe_index < kept_stripes_[static_cast<std::size_t>(slot)]) {
        if (scratch_->read_at(kept_at(static_cast<std::size_t>(slot)),
                              std::span(rebuilt_.data(), bytes))) {
            cached_slot_ = slot;
            cached_stripe_ = stripe_index;
            return true;
        }
        // On a failed read-back, the stripe is rebuilt from the sources below, and parking stops
        // for good.
        drop_scratch();
    }
    const bool keep_later = keeps_later(slot, stripe_index);
    const RecoveryRebuilder& rebuilder =
        (keep_later ? with_later_ : alone_)[static_cast<std::size_t>(slot)];
    std::vector<const std::uint8_t*> in;
    for (std::size_t i = 0; i < rebuilder.sources().size(); ++i) {
        const auto fragment = static_cast<std::size_t>(rebuilder.sources()[i]);
        auto& file = *files_[fragment];
        std::uint8_t* place = sources_.data() + i * stripe;
        // Each source is read at the same offset, with the file's own size given as its end.
        if (!read_zero_padded(file, file.size(), offset, std::span(place, bytes))) {
            // The cache stays invalid, so the next call tries this stripe again.
            failed_path_ = paths_[fragment];
            return false;
        }
        in.push_back(place);
    }
    std::vector<std::uint8_t*> out;
    for (std::size_t i = 0; i < rebuilder.wanted().size(); ++i) {
        out.push_back(rebuilt_.data() + i * stripe);
    }
    rebuilder.rebuild(in, out, bytes);
    if (keep_later) {
        // out[0] is this slot's stripe. out[i] belongs to slot + i, since with_later_ wants this
        // slot and every later one in order.
        for (std::size_t i = 1; i < out.size(); ++i) {
            const std::size_t later = static_cast<std::size_t>(slot) + i;
            if (!scratch_->write_at(kept_at(later), std::span(out[i], bytes))) {
                // Stripes already parked for earlier slots are abandoned too, because drop_scratch
                // zeroes every count.
                drop_scratch();
                break;
            }
            ++kept_stripes_[later];
        }
    }
    cached_slot_ = slot;
    cached_stripe_ = stripe_index;
    return true;
}

bool RebuildingReader::read(int piece, std::int64_t offset, std::span<std::uint8_t> out) {
    // Rejects a range that runs past the recorded piece size. With offset beyond the size, the
    // difference is negative and any span fails.
    if (piece < 0 || piece >= piece_count() || offset < 0 ||
        static_cast<std::int64_t>(out.size()) > piece_size(piece) - offset) {
        return false;
    }
    const int slot = lost_slot_[static_cast<std::size_t>(piece)];
    if (slot < 0) {
        // An empty read succeeds without touching the file.
        if (out.empty() || files_[static_cast<std::size_t>(piece)]->read_at(offset, out)) {
            return true;
        }
        failed_path_ = paths_[static_cast<std::size_t>(piece)];
        return false;
    }
    const auto stripe = static_cast<std::size_t>(stripe_);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (!rebuild_stripe(slot, at / stripe_)) {
            return false;
        }
        // For example, with 4 MiB stripes, 1 MiB read at 3.5 MiB copies 0.5 MiB from the end of
        // stripe 0, then 0.5 MiB from the start of stripe 1.
        const auto within = static_cast<std::size_t>(at % stripe_);
        const std::size_t length = std::min(out.size() - done, stripe - within);
        std::memcpy(out.data() + done, rebuilt_.data() + within, length);
        done += length;
    }
    return true;
}

}  // namespace sundrel
