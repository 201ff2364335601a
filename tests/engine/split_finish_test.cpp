#include "engine/commands/split_finish.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/manifest/check_data.h"
#include "foundation/text_ops.h"
#include "tests/engine/split_units_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class SplitFinishTest : public SplitUnitsTest {
  protected:
    // Two pieces of a plan with the options given, written and closed.
    void write_two_pieces(const AppOptions& options) {
        start(plan_split(request(SplitMode::by_count, "2"), options, 8));
        for (const char* half : {"abcd", "efgh"}) {
            ASSERT_TRUE(writer->begin_piece().ok());
            ASSERT_TRUE(writer->bytes(text_to_bytes(half)).ok());
            ASSERT_TRUE(writer->end_piece().ok());
        }
        writer->wait();
    }
    WholeFile whole() { return {8, writer->whole_digest().finish_hex()}; }
};

// Everything is written and the manifest named: the undo then keeps it all.
TEST_F(SplitFinishTest, NamesTheManifestLastAndCommits) {
    AppOptions options;
    options.recovery_pieces = 1;
    options.write_sums = true;
    write_two_pieces(options);
    ASSERT_TRUE(
        finish_split_files(files, plan, *writer, *manifest, undo, meter, 0644, whole()).ok());
    undo.roll_back();
    EXPECT_TRUE(fs::exists(plan.piece_path(1)));
    EXPECT_TRUE(fs::exists(plan.recovery_paths[0]));
    EXPECT_TRUE(fs::exists(plan.recipient_files[0].path));
    EXPECT_EQ(PieceManifest::load(plan.manifest_path).value(whole_size_key), "8");
}

// A file for recipients is written by its kind, whatever its name ends in.
TEST_F(SplitFinishTest, RecipientFilesAreWrittenByKind) {
    AppOptions options;
    options.write_sums = true;
    write_two_pieces(options);
    plan.recipient_files[0].path = dir.file("checks.txt");
    ASSERT_TRUE(
        finish_split_files(files, plan, *writer, *manifest, undo, meter, 0644, whole()).ok());
    const std::string sums = read_file(dir.file("checks.txt"));
    EXPECT_NE(sums.find("data_1.bin"), std::string::npos) << sums;
    EXPECT_EQ(sums.find("#!/bin/sh"), std::string::npos) << sums;
}

struct FinishFault {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
    StepFailure failure;
};

class SplitFinishFailureTest : public SplitFinishTest,
                               public ::testing::WithParamInterface<FinishFault> {};

// A failure after the pieces names no manifest, and the undo takes back every file
// written: the pieces, the recovery pieces, the recipients' files.
TEST_P(SplitFinishFailureTest, LeavesNothingOnceUndone) {
    AppOptions options;
    options.recovery_pieces = 1;
    options.write_sums = true;
    options.delete_after_split = true;
    GetParam().fault(files);
    write_two_pieces(options);
    EXPECT_EQ(
        finish_split_files(files, plan, *writer, *manifest, undo, meter, 0644, whole()).failure,
        GetParam().failure);
    writer.reset();
    manifest.reset();
    undo.roll_back();
    EXPECT_TRUE(folder_contents(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SplitFinishFailureTest,
    ::testing::Values(
        FinishFault{"sums", [](FaultyFileSystem& f) { f.fail_create_for(".sha256"); },
                    StepFailure::write},
        FinishFault{"durability", [](FaultyFileSystem& f) { f.fail_sync_for(""); },
                    StepFailure::write},
        FinishFault{"manifest", [](FaultyFileSystem& f) { f.fail_publish_for(".qorvani"); },
                    StepFailure::manifest}),
    [](const ::testing::TestParamInfo<FinishFault>& step) { return step.param.name; });

}  // namespace
}  // namespace sundrel::testing
