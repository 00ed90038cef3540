// The output file that replaces its target only when whole: the target untouched until the
// end, the temporary file removed on every way out, the mode of a replaced file kept, bytes
// patched in the buffer and on disk, devices written directly, folders refused.

#include "GnDecoder/io/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "GnDecoder/platform/FileMode.h"
#include "IoTestSupport.h"

namespace gn::test {
namespace {

using OutputFileTest = IoFolderTest;

// The mask keeps the permission, set-id and sticky bits and drops the file type, so a regular file
// with st_mode 0100640 gives 0640. The struct starts zeroed, so a path that stat cannot read gives
// 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Walks through the stages one by one. Finish completes the new file beside the target, and only
// Publish puts it in the target's place. That is why the folder holds two files between the two
// calls and one afterwards.
TEST_F(OutputFileTest, TheTargetChangesOnlyWhenTheFileIsPublished) {
    const std::string target = Path("out.txt");
    WriteText(target, "earlier");
    io::OutputFile out;
    ASSERT_TRUE(out.Open(target)) << out.Error();
    EXPECT_TRUE(out.ReplacesTarget());
    ASSERT_TRUE(out.Append("new "));
    ASSERT_TRUE(out.Append("text"));
    // The offset counts the bytes of both appends, 4 + 4.
    EXPECT_EQ(out.Offset(), 8u);
    ASSERT_TRUE(out.Finish()) << out.Error();
    EXPECT_EQ(ReadText(target), "earlier");
    EXPECT_EQ(FilesInFolder(), 2);  // the target and the finished file beside it
    ASSERT_TRUE(out.Publish()) << out.Error();
    EXPECT_EQ(ReadText(target), "new text");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(OutputFileTest, AFileNotCommittedLeavesTheTargetAndNoTemporaryFile) {
    // Discarded explicitly, by the destructor, and after a finished file was never published.
    for (int way = 0; way < 3; ++way) {
        const std::string target = Path("out.txt");
        WriteText(target, "earlier");
        {
            // The inner scope ends the writer's life before the checks below, so the destructor
            // has done its cleanup by then. Way 1 takes neither branch and relies on the
            // destructor alone.
            io::OutputFile out;
            ASSERT_TRUE(out.Open(target)) << out.Error();
            ASSERT_TRUE(out.Append(std::string(5000, 'x')));
            if (way == 0) {
                out.Discard();
            } else if (way == 2) {
                ASSERT_TRUE(out.Finish());
            }
        }
        EXPECT_EQ(ReadText(target), "earlier") << way;
        EXPECT_EQ(FilesInFolder(), 1) << way;
    }
}

TEST_F(OutputFileTest, PatchesBytesStillBufferedAndAlreadyWritten) {
    // With a 4-byte buffer the 22 bytes of text cannot all be in memory when the patch arrives, so
    // it has to reach bytes on disk. The default size is the case for bytes still buffered.
    for (const std::size_t bufferBytes : {std::size_t{4}, io::OutputFile::kDefaultBufferBytes}) {
        const std::string target = Path("patched.txt");
        io::OutputFile out(bufferBytes);
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Append("HEADER ????\n"));
        // The header line has 12 bytes, so 12 - 5 = 7 is the first question mark: the 4 marks and
        // the newline lie behind it.
        const std::uint64_t at = out.Offset() - 5;
        ASSERT_TRUE(out.Append("body line\n"));
        ASSERT_TRUE(out.Patch(at, "2024")) << out.Error();
        // The text ends at 12 + 10 = 22. Three bytes at 20 would end at 23, one too far, and a
        // patch may not lengthen the file.
        EXPECT_FALSE(out.Patch(out.Offset() - 2, "xyz"));  // beyond the end
        EXPECT_NE(out.Error().find("patch beyond the end"), std::string::npos) << out.Error();
        EXPECT_FALSE(out.Commit());  // the writer failed: nothing is kept
        EXPECT_EQ(FilesInFolder(), 0) << bufferBytes;

        // A refused patch leaves its writer failed for good, so the successful patch needs a fresh
        // one.
        io::OutputFile again(bufferBytes);
        ASSERT_TRUE(again.Open(target));
        ASSERT_TRUE(again.Append("HEADER ????\nbody line\n"));
        ASSERT_TRUE(again.Patch(7, "2024")) << again.Error();
        ASSERT_TRUE(again.Commit()) << again.Error();
        EXPECT_EQ(ReadText(target), "HEADER 2024\nbody line\n") << bufferBytes;
        // The next buffer size must start from an empty folder, or its count of 0 files after the
        // failed commit would not hold.
        std::filesystem::remove(target);
    }
}

TEST_F(OutputFileTest, ANewFileGetsWhatTheUmaskLeavesAndAReplacedOneKeepsItsMode) {
    const std::string fresh = Path("new.txt");
    const std::string replaced = Path("replaced.txt");
    WriteText(replaced, "old");
    // chmod sets the mode exactly, whatever the umask, so the expected 0640 does not depend on the
    // environment of the test run.
    ASSERT_EQ(::chmod(replaced.c_str(), 0640), 0);
    for (const std::string& target : {fresh, replaced}) {
        io::OutputFile out;
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Append("text"));
        ASSERT_TRUE(out.Commit()) << out.Error();
    }
    EXPECT_EQ(ModeOf(fresh), NewFileMode());
    EXPECT_EQ(ModeOf(replaced), 0640u);
}

TEST_F(OutputFileTest, TargetsThatCannotBeWrittenSayWhy) {
    struct Case {
        std::string target;
        int errorNumber;
        std::string error;
    };
    // The first target is the test folder itself. The second has a parent folder that does not
    // exist, so no temporary file could be made beside it.
    const Case cases[] = {
        {folder_.string(), EISDIR, ": is a folder"},
        {Path("missing/out.txt"), ENOENT, "missing/out.txt: No such file or directory"},
    };
    for (const Case& c : cases) {
        io::OutputFile out;
        EXPECT_FALSE(out.Open(c.target)) << c.target;
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(out.ErrorNumber(), c.errorNumber) << c.target;
        EXPECT_NE(out.Error().find(c.error), std::string::npos) << out.Error();
        // A writer that ignores the result of Open still learns of the failure, from each later
        // call.
        EXPECT_FALSE(out.Append("text"));
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(FilesInFolder(), 0);
}

TEST_F(OutputFileTest, ADeviceIsWrittenDirectlyAndCannotBePatched) {
    io::OutputFile out;
    ASSERT_TRUE(out.Open("/dev/null")) << out.Error();
    EXPECT_FALSE(out.ReplacesTarget());
    EXPECT_FALSE(out.CanPatch());
    ASSERT_TRUE(out.Append("text"));
    ASSERT_TRUE(out.Commit()) << out.Error();

    // Every write to /dev/full fails with ENOSPC. The 4 bytes wait in the buffer, so Append still
    // succeeds and the error first shows when Commit writes them out.
    io::OutputFile full;
    ASSERT_TRUE(full.Open("/dev/full"));
    ASSERT_TRUE(full.Append("text"));
    EXPECT_FALSE(full.Commit());
    EXPECT_EQ(full.ErrorNumber(), ENOSPC);
    EXPECT_EQ(full.Error(), "/dev/full: " + std::string(std::strerror(ENOSPC)));
}

TEST_F(OutputFileTest, FinishUnlessFailedKeepsOnlyTheFileOfAWriterThatDidNotFail) {
    for (const bool failed : {false, true}) {
        const std::string target = Path("kept.txt");
        io::OutputFile out;
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Append("text"));
        std::string error = failed ? "an epoch could not be written" : "";
        // The && matters: Publish runs only when FinishUnlessFailed returned true. In the failed
        // round the error text is passed in already filled, which alone makes the call return
        // false and drop the file.
        EXPECT_EQ(io::FinishUnlessFailed(out, error) && out.Publish(), !failed);
        EXPECT_EQ(std::filesystem::exists(target), !failed);
        EXPECT_EQ(error.empty(), !failed);
        EXPECT_EQ(FilesInFolder(), failed ? 0 : 1);
        std::filesystem::remove(target);
    }
}

}  // namespace
}  // namespace gn::test
