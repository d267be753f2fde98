#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "plugin/PluginState.h"
#include "plugin/PqeAdapter.h"
#include "tests/native/DialogFixture.h"
#include "tests/native/PqeScratch.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Runs in a scratch directory with the enhancement library.
class PqeAdapterTest : public DialogFixture {
protected:
    // The base fixture is set up before the scratch directory is entered. TearDown undoes the two
    // steps in reverse order.
    void SetUp() override {
        DialogFixture::SetUp();
        scratch.Enter();
    }
    void TearDown() override {
        scratch.Leave();
        DialogFixture::TearDown();
    }
    void Install(const char* library) { scratch.Install(library); }
    std::string Calls() const { return scratch.Calls(); }
    fs::path Dir() const { return scratch.Dir(); }
    // The 5 x 3 test image holds 1000 * y + x at each sample, so (x 4, y 2) holds 2004. The tests
    // check that sample after enhancement. 300 and 400 are the resolutions the result must keep.
    static std::unique_ptr<CKIPImage16Bit> Picture() {
        auto image = std::make_unique<CKIPImage16Bit>();
        image->Create(5, 3, 6, 16, 300, 400);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 5; ++x)
                image->GetRow(y)[x] = static_cast<std::uint16_t>(1000 * y + x);
        return image;
    }

    // The scratch directory, the installed library and the call log it writes.
    PqeScratch scratch;
};

TEST_F(PqeAdapterTest, AnAbsentLibraryWarnsEveryTimeAndEnhancesNothing) {
    CPQEDLL_IFace adapter;
    adapter.SetLibraryDirectory(Dir().string());
    auto image = Picture();
    // With no library in the directory, Enhance returns null and records the load failure as the
    // error text.
    EXPECT_EQ(adapter.Enhance(*image, 1), nullptr);
    EXPECT_EQ(LastErrorText(), "Unable to load imaging DLL 'pqekip.dll'");
    // A second load attempt also fails, and it shows its own box, so the warning appears on every
    // attempt: two boxes in total.
    EXPECT_EQ(adapter.Load(), 0);
    const auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "PQE Enhancement");
    EXPECT_EQ(shown[0].text, "The PQE enhancement could not be applied.  The 'pqekip.dll' DLL "
                             "file could not be loaded");
    // The style flags are compared as one combined value, so adding or dropping any flag fails the
    // test.
    EXPECT_EQ(shown[0].style, 0x2000u | 0x40000u | 0x10000u | 0x30u);
}

TEST_F(PqeAdapterTest, TheLevelChoosesTheParametersAndTheResultKeepsTheResolution) {
#ifdef PQE_DECORATED_LIBRARY
    const char* const libraries[] = {PQE_ALL_LIBRARY, PQE_DECORATED_LIBRARY};
#else
    const char* const libraries[] = {PQE_ALL_LIBRARY};
#endif
    for (const char* library : libraries) {
        SCOPED_TRACE(library);
        // Deleting the previous form's library and call log lets each form start with an empty
        // log.
        fs::remove(Dir() / "pqekip.dll");
        fs::remove(Dir() / "pqe-calls.txt");
        Install(library);
        {
            CPQEDLL_IFace adapter;
            adapter.SetLibraryDirectory(Dir().string());
            // Setting the same directory twice must not load anything twice: the log shows a
            // single Init().
            adapter.SetLibraryDirectory(Dir().string());
            auto image = Picture();
            auto result = adapter.Enhance(*image, 1);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->GetRow(2)[4], 2004 + 633);
            EXPECT_EQ(result->GetResolutionX(), 300u);
            EXPECT_EQ(result->GetResolutionY(), 400u);
            EXPECT_EQ(image->GetRow(2)[4], 2004); // the input stays as it was
            // Level 3 maps to (38, 3) and level 2 to (50, 9). Level -4 also gives (50, 9). Level 0
            // returns null and logs no call at all.
            adapter.Enhance(*image, 3);
            adapter.Enhance(*image, 2);
            adapter.Enhance(*image, -4);
            EXPECT_EQ(adapter.Enhance(*image, 0), nullptr);
            // Unload produces the single Close(). Init() appears only once, before the first
            // ProcessImage.
            adapter.Unload();
        }
        EXPECT_EQ(Calls(), "Init()\nProcessImage(62, 13)\nProcessImage(38, 3)\n"
                           "ProcessImage(50, 9)\nProcessImage(50, 9)\nClose()\n");
        EXPECT_TRUE(boxes->Shown().empty());
    }
}

TEST_F(PqeAdapterTest, MissingFunctionsWarnOnceAndProcessImageStillRuns) {
    // This form exports ProcessImage alone.
    Install(PQE_ONLY_PROCESS_LIBRARY);
    CPQEDLL_IFace adapter;
    adapter.SetLibraryDirectory(Dir().string());
    // The first Load returns 0 and shows the missing-function warning. The second returns 1 and
    // shows nothing more, so the warning is given once.
    EXPECT_EQ(adapter.Load(), 0);
    EXPECT_EQ(adapter.Load(), 1);
    auto image = Picture();
    ASSERT_NE(adapter.Enhance(*image, 1), nullptr);
    const auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Imaging Function Warning");
    EXPECT_EQ(shown[0].text, "WARNING!  The imaging DLL 'pqekip.dll' did not contain the "
                             "following functions!  This may result in limited image capture "
                             "functionality!\n\nInit(), ProcessPreview(), Close()");
    // Init and Close are absent from the library, so only ProcessImage is logged.
    EXPECT_EQ(Calls(), "ProcessImage(62, 13)\n");
}

} // namespace

// A host started in an image or network folder: a "pqekip.dll" lying in its
// current directory is never loaded into it.
TEST_F(PqeAdapterTest, ALibraryInTheCurrentDirectoryIsNeverLoaded) {
    // The library sits in the scratch directory, which is the current directory, while the adapter
    // is pointed at an empty folder.
    Install(PQE_ALL_LIBRARY);
    testing_files::TempDirectory pluginFolder;
    CPQEDLL_IFace adapter;
    adapter.SetLibraryDirectory(testing_files::SystemPath(pluginFolder.Path()));
    auto image = Picture();
    EXPECT_EQ(adapter.Enhance(*image, 1), nullptr);
    EXPECT_EQ(LastErrorText(), "Unable to load imaging DLL 'pqekip.dll'");
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].caption, "PQE Enhancement");
    // An empty log shows that the current-directory copy never ran.
    EXPECT_EQ(Calls(), "");
}

// The module's unloading destroys an adapter the host never unmounted: nothing
// of the library runs in the module's process any more.
TEST_F(PqeAdapterTest, AnAdapterGoingWithoutUnloadCallsNothingOfTheLibrary) {
    Install(PQE_ALL_LIBRARY);
    {
        CPQEDLL_IFace adapter;
        adapter.SetLibraryDirectory(Dir().string());
        auto image = Picture();
        // The adapter goes out of scope without Unload.
        ASSERT_NE(adapter.Enhance(*image, 2), nullptr);
    }
#ifdef _WIN32
    // Its own process closes it, unhurried, with no loader lock of ours held.
    for (int wait = 0; wait < 500 && Calls().find("Close()") == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Calls(), "Init()\nProcessImage(50, 9)\nClose()\n");
#else
    EXPECT_EQ(Calls(), "Init()\nProcessImage(50, 9)\n");
#endif
}

#ifdef PQE_CRASH_LIBRARY
// The library runs in a process of its own: whatever it does, the host lives
// on, the image goes on without it, and it is not used again.
TEST_F(PqeAdapterTest, ALibraryThatFaultsHangsOrLosesItsResultIsGivenUpForGood) {
    // One misbehaving form: the library call it fails in, a fragment the error text must contain,
    // and the calls it leaves logged.
    struct Case {
        const char* library;
        const char* call;
        const char* failure;
        const char* calls;
    };
    const Case cases[] = {
        {PQE_CRASH_LIBRARY, "ProcessImage", "0xC0000005 (an access violation)",
         "Init()\nProcessImage(62, 13)\n"},
        {PQE_OVERFLOW_LIBRARY, "ProcessImage", "the library ended its process with 0x",
         "Init()\nProcessImage(62, 13)\n"},
        {PQE_HANG_LIBRARY, "ProcessImage", "the library did not return within 300 ms",
         "Init()\nProcessImage(62, 13)\n"},
        {PQE_DELETES_LIBRARY, "ProcessImage", "the library deleted or replaced the result bitmap",
         "Init()\nProcessImage(62, 13)\nClose()\n"},
        {PQE_CRASH_INIT_LIBRARY, "Init", "0xC0000005 (an access violation)", "Init()\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.library);
        fs::remove(Dir() / "pqekip.dll");
        fs::remove(Dir() / "pqe-calls.txt");
        // Boxes from the previous case are cleared, since exactly one box is expected per case.
        boxes->Clear();
        Install(test.library);
        CPQEDLL_IFace adapter;
        adapter.SetLibraryDirectory(Dir().string());
        // The 300 here matches the "within 300 ms" text expected from the hanging form.
        adapter.SetBounds({15000, 300});
        auto image = Picture();
        EXPECT_EQ(adapter.Enhance(*image, 1), nullptr);
        const std::string error = LastErrorText();
        // rfind with position 0 matches only at the start, so this checks that the error begins
        // with the library name and the failing call.
        EXPECT_EQ(
            error.rfind(std::string("The imaging DLL 'pqekip.dll' failed in ") + test.call + "(): ",
                        0),
            0u)
            << error;
        EXPECT_NE(error.find(test.failure), std::string::npos) << error;
        ASSERT_EQ(boxes->Shown().size(), 1u);
        EXPECT_EQ(boxes->Shown()[0].caption, "PQE Enhancement");
        EXPECT_EQ(boxes->Shown()[0].text,
                  "The PQE enhancement could not be applied.  The imaging DLL 'pqekip.dll' "
                  "stopped working and will not be used again until the program is restarted.");
        // Given up: no second warning, no second call.
        EXPECT_EQ(adapter.Enhance(*image, 2), nullptr);
        EXPECT_EQ(adapter.Load(), 0);
        adapter.Unload();
        EXPECT_EQ(boxes->Shown().size(), 1u);
        // Only the deleting form returns from ProcessImage, and it alone logs Close(). The forms
        // that faulted, overflowed or hung never get another call.
        EXPECT_EQ(Calls(), test.calls);
    }
}

// A result bitmap left selected into the library's own device context is still read.
TEST_F(PqeAdapterTest, AResultKeptSelectedByTheLibraryIsStillRead) {
    Install(PQE_KEEPS_SELECTED_LIBRARY);
    CPQEDLL_IFace adapter;
    adapter.SetLibraryDirectory(Dir().string());
    auto image = Picture();
    // Level 3 calls ProcessImage with 38 and 3, adding 10 * 38 + 3 = 383.
    auto result = adapter.Enhance(*image, 3);
    ASSERT_NE(result, nullptr) << LastErrorText();
    EXPECT_EQ(result->GetRow(2)[4], 2004 + 383);
    // Sample (0, 0) starts at 0, so it reads exactly 383.
    EXPECT_EQ(result->GetRow(0)[0], 383);
    adapter.Unload();
    EXPECT_TRUE(boxes->Shown().empty());
}
#endif
