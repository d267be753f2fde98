// Replays the export-sequence fuzzer's committed seeds: every host sequence
// passes every check the fuzzer makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ExportSequence.h"

namespace {

// Lists the regular files of the EXPORT_SEQUENCE_CORPUS directory, sorted so the instantiated
// tests keep a stable order. If the directory cannot be opened, `error` is set and the iterator is
// empty, so the list is empty rather than an exception.
std::vector<std::filesystem::path> SeedFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(EXPORT_SEQUENCE_CORPUS, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // Reads the whole file as binary through stream-buffer iterators; a file that cannot be opened
    // yields an empty vector, which the test rejects.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class ExportSequenceSeed : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ExportSequenceSeed, PassesEveryCheck) {
#if defined(_WIN32)
    GTEST_SKIP() << "the sequences are replayed natively, where the fuzzer runs";
#endif
    const std::string name = GetParam().filename().string();
    export_sequence::Settings settings;
    settings.resourcesDirectory = TOVI_RESOURCES;
    // Each failed check becomes a non-fatal failure prefixed with the seed's file name, so one
    // seed can report several failures.
    settings.fail = [name](const std::string& what) { ADD_FAILURE() << name << ": " << what; };
    // Tracing is on whenever EXPORT_SEQUENCE_TRACE is set, whatever its value.
    if (std::getenv("EXPORT_SEQUENCE_TRACE") != nullptr)
        settings.trace = [](const std::string& line) { std::printf("  %s\n", line.c_str()); };
    export_sequence::ExportSequence sequence(settings);
    const std::vector<std::uint8_t> bytes = ReadBytes(GetParam());
    ASSERT_FALSE(bytes.empty());
    sequence.Run(bytes.data(), bytes.size());
}

TEST(ExportSequenceCorpus, HoldsTheSeeds) {
#if defined(_WIN32)
    GTEST_SKIP() << "the sequences are replayed natively, where the fuzzer runs";
#endif
    // Catches an empty or misplaced corpus, which would otherwise instantiate no seed tests and
    // still pass.
    EXPECT_GE(SeedFiles().size(), 10u);
}

// Builds a test name from the seed's stem by replacing each non-alphanumeric byte with '_', so
// "crash-01.bin" becomes "crash_01".
std::string SeedName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name = info.param.stem().string();
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
    return name;
}

// Zero instances are allowed, so a missing corpus shows up through HoldsTheSeeds instead of an
// uninstantiated-suite error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExportSequenceSeed);
INSTANTIATE_TEST_SUITE_P(ExportSequence, ExportSequenceSeed, ::testing::ValuesIn(SeedFiles()),
                         SeedName);

} // namespace
