// The line reader of text formats, over a file and over text in memory alike: line ends,
// a last line without one, lines that cross the reader's buffer, Unread, line numbers and
// offsets, over-long lines and files that cannot be read.

#include "GnDecoder/io/LineSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "IoTestSupport.h"

namespace gn::test {
namespace {

class LineSourceTest : public IoFolderTest {
protected:
    // The same text read from a file and from memory.
    std::vector<std::unique_ptr<io::LineSource>> SourcesOf(const std::string& text) {
        text_ = text;
        WriteText(Path("lines.txt"), text_);
        std::vector<std::unique_ptr<io::LineSource>> sources;
        sources.push_back(std::make_unique<io::LineSource>(Path("lines.txt")));
        sources.push_back(std::make_unique<io::LineSource>(std::string_view(text_), 0));
        return sources;
    }
    static std::vector<std::string> AllLines(io::LineSource& source) {
        std::vector<std::string> lines;
        std::string_view line;
        for (int i = 0; i < 1000000 && source.Next(line); ++i) {
            lines.emplace_back(line);
        }
        return lines;
    }

    std::string text_;
};

TEST_F(LineSourceTest, SplitsAtEveryLineEndAndKeepsALastLineWithoutOne) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        // A file whose line ends were converted twice: the carriage returns are the line end's.
        {"one\r\r\ntwo\r\r\r\n", {"one", "two"}},
        {"one\n\n\nfour", {"one", "", "", "four"}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const Case& c : cases) {
        for (const auto& source : SourcesOf(c.text)) {
            ASSERT_TRUE(source->IsOpen());
            EXPECT_EQ(AllLines(*source), c.lines) << c.text;
            EXPECT_TRUE(source->Error().empty()) << source->Error();
            EXPECT_EQ(source->Offset(), c.text.size()) << c.text;
        }
    }
}

TEST_F(LineSourceTest, UnreadGivesTheSameLineAgainWithItsNumber) {
    for (const auto& source : SourcesOf("first\nsecond\nthird\n")) {
        std::string_view line;
        ASSERT_TRUE(source->Next(line));
        ASSERT_TRUE(source->Next(line));
        EXPECT_EQ(line, "second");
        EXPECT_EQ(source->LineNumber(), 2);
        EXPECT_EQ(source->Offset(), 6u);
        source->Unread();
        EXPECT_EQ(source->LineNumber(), 1);
        ASSERT_TRUE(source->Next(line));
        EXPECT_EQ(line, "second");
        EXPECT_EQ(source->LineNumber(), 2);
        ASSERT_TRUE(source->Next(line));
        EXPECT_EQ(line, "third");
        EXPECT_EQ(source->LineNumber(), 3);
        EXPECT_FALSE(source->Next(line));
    }
}

TEST_F(LineSourceTest, LinesThatCrossTheBufferAreReadWhole) {
    // More than the file reader's buffer of 1 MiB, in lines of many lengths.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; text.size() < 3 * (1u << 20); ++i) {
        expected.push_back(std::string(static_cast<std::size_t>(i * 7919 % 5000), 'a' + i % 26));
        text += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
    }
    for (const auto& source : SourcesOf(text)) {
        EXPECT_EQ(AllLines(*source), expected);
        EXPECT_EQ(source->LineNumber(), static_cast<long>(expected.size()));
    }
}

TEST_F(LineSourceTest, ALineLongerThanTheLimitIsAnError) {
    const std::string longest(io::LineSource::kMaxLine, 'x');
    for (const auto& source : SourcesOf("short\n" + longest + "\n" + longest + "x\nafter\n")) {
        std::string_view line;
        ASSERT_TRUE(source->Next(line));
        ASSERT_TRUE(source->Next(line));
        EXPECT_EQ(line.size(), io::LineSource::kMaxLine);
        EXPECT_FALSE(source->Next(line));
        EXPECT_EQ(source->LineNumber(), 3);
        EXPECT_NE(source->Error().find("line longer than"), std::string::npos) << source->Error();
        EXPECT_EQ(source->Reason(), source->Error());  // it names no input
        EXPECT_FALSE(source->Next(line));
    }
}

TEST_F(LineSourceTest, FilesThatCannotBeReadAreNamed) {
    for (const std::string& path : {Path("missing.txt"), folder_.string()}) {
        io::LineSource source(path);
        EXPECT_FALSE(source.IsOpen());
        EXPECT_EQ(source.Error().rfind(path + ": ", 0), 0u) << source.Error();
        EXPECT_EQ(source.Reason(), source.Error().substr(path.size() + 2));
        std::string_view line;
        EXPECT_FALSE(source.Next(line));
    }
}

}  // namespace
}  // namespace gn::test
