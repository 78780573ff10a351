// The resolving service's reply read into file list rows, the extension of a video address,
// and the names and paths the job derives from them. No network.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "job/FileNames.h"
#include "job/VideoReply.h"
#include "platform/ErrorName.h"
#include "tests/FakeJobUi.h"

namespace {

// One row pairs a video address with the extension VideoExtension should return. ".flv" is the
// fallback whenever no extension is found.
struct ExtCase {
  std::string URL, Extension;
};

class Extension : public ::testing::TestWithParam<ExtCase> {};

TEST_P(Extension, TakenFromTheAddress) {
  EXPECT_EQ(VideoExtension(GetParam().URL), GetParam().Extension);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Extension,
    ::testing::Values(ExtCase{"http://h/v.mp4", ".mp4"},
                      ExtCase{"http://h/a/clip.mp4?id=1", ".mp4"},
                      ExtCase{"http://h/v.flv?x=a.b", ".b"},      // a point in the query wins
                      ExtCase{"http://h/v.flvabcdef", ".flvab"},  // at most five characters
                      ExtCase{"http://h/dir.d/file", ".d"},       // any path part
                      ExtCase{"http://h/v.mp4  ", ".mp4"},        // blanks before the end marker
                      ExtCase{"https://h/v.mp4", ".flv"}, ExtCase{"HTTP://H/V.MP4", ".flv"},
                      ExtCase{"http://h/v", ".flv"},      // no point
                      ExtCase{"http://h.com/v", ".flv"},  // a point in the host only
                      ExtCase{"http://h/.mp4", ".flv"},   // the point must be two bytes behind "/"
                      ExtCase{"http://h/v.-x", ".flv"},   // no word character after the point
                      ExtCase{"", ".flv"}));

// The results start at sentinel values so each test can see which of them ReadVideoReply writes.
// Count is set even for an empty reply, while Title and FileURL keep their old values when no
// record is found.
struct Reply {
  std::string Title = "keep", FileURL = "kept";
  int32_t Count = -1;
  FakeJobUi Ui;
};

void Read(Reply& R, const std::string& Text) {
  ReadVideoReply(R.Ui, Text, R.Title, R.Count, R.FileURL);
}

// Reduces each file list row to its caption and address, so a whole list compares in one
// expectation.
std::vector<std::pair<std::string, std::string>> Rows(const FakeJobUi& Ui) {
  std::vector<std::pair<std::string, std::string>> Out;
  for (const auto& Row : Ui.FileList()) Out.emplace_back(Row.Caption, Row.URL);
  return Out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// Reading alone does not clear the file list: an empty reply records no window event at all.
TEST(VideoReply, EmptyReplyFindsNothingAndKeepsTheResults) {
  Reply R;
  Read(R, "");
  EXPECT_EQ(R.Count, 0);
  EXPECT_EQ(R.Title, "keep");
  EXPECT_EQ(R.FileURL, "kept");
  EXPECT_TRUE(R.Ui.Events().empty());
}

TEST(VideoReply, ErrorPageWithoutCompleteRecordFindsNothing) {
  Reply R;
  Read(R, "<html>500 <$><N>t\r\n<P>p<U></html>");
  EXPECT_EQ(R.Count, 0);
  EXPECT_TRUE(R.Ui.Events().empty());
}

// A record may span several CR LF lines. Each complete record adds a row captioned with its title
// plus extension, and Title and FileURL end up holding the last record's values. The log lists
// addresses newest first.
TEST(VideoReply, RecordsOverSeveralCrLfLinesInOrder) {
  Reply R;
  Read(R,
       "junk\r\n<$>\r\n<N>Part one\r\n<P>\r\nsize 12\r\n<U>\r\nhttp://v/1.mp4\r\n<C>\r\n"
       "<$>\r\n<N>Part two\r\n<P>\r\nx\r\n<U>\r\nhttp://v/2\r\n<X>\r\ntrailer");
  EXPECT_EQ(R.Count, 2);
  EXPECT_EQ(R.Title, "Part two");
  EXPECT_EQ(R.FileURL, "http://v/2");
  EXPECT_EQ(Rows(R.Ui),
            (Pairs{{"Part one.mp4", "http://v/1.mp4"}, {"Part two.flv", "http://v/2"}}));
  EXPECT_EQ(R.Ui.Log(), (Lines{"http://v/2", "http://v/1.mp4"}));  // newest first
}

TEST(VideoReply, RecordWithoutTitleBlockGivesTheExtensionAlone) {
  Reply R;
  Read(R, "<$><U>http://v/a.mp4<C>");
  EXPECT_EQ(R.Count, 1);
  EXPECT_EQ(R.Title, "");
  EXPECT_EQ(Rows(R.Ui), (Pairs{{".mp4", "http://v/a.mp4"}}));
}

// On one line the address runs from the first "<U>" to the last "<C>". Two records joined on one
// line therefore become a single entry whose address holds the other record's markers.
TEST(VideoReply, TwoRecordsOnOneLineAreOneEntry) {
  Reply R;
  Read(R, "<$><U>http://v/1.mp4<C><$><U>http://v/2.mp4<C>\r\n");
  EXPECT_EQ(R.Count, 1);
  EXPECT_EQ(R.FileURL, "http://v/1.mp4<C><$><U>http://v/2.mp4");
}

// A title block needs "<N>", a line end and "<P>" before "<U>". The first record lacks "<P>" and
// the second has a "<" inside its block, so only the third is counted.
TEST(VideoReply, IncompleteTitleBlockIsSkippedAndTheNextRecordFound) {
  Reply R;
  Read(R,
       "<$><N>no p\r\n<U>http://v/1.mp4<C>\r\n"
       "<$><N>lt\r\n<P>a<b<U>http://v/2.mp4<C>\r\n"
       "<$><N>ok\r\n<P>x<U>http://v/3.mp4<C>\r\n");
  EXPECT_EQ(R.Count, 1);
  EXPECT_EQ(Rows(R.Ui), (Pairs{{"ok.mp4", "http://v/3.mp4"}}));
}

// Inside an address, 0x85 ends the value, so the first record never completes. Inside a title it
// is kept as an ordinary byte.
TEST(VideoReply, Byte85EndsAnAddressButNotATitle) {
  Reply R;
  Read(R,
       "<$><U>http://v/a\x85"
       "b.mp4<C>\r\n<$><N>t\x85itle\r\n<P>p<U>http://v/c.mp4<C>");
  EXPECT_EQ(R.Count, 1);
  EXPECT_EQ(R.Title, "t\x85itle");
  EXPECT_EQ(Rows(R.Ui), (Pairs{{"t\x85itle.mp4", "http://v/c.mp4"}}));
}

TEST(VideoReply, BlanksBeforeTheEndMarkerStayInTheAddress) {
  Reply R;
  Read(R, "<$><U>  http://v/a.mp4 \t <C>\r\n");
  EXPECT_EQ(R.FileURL, "http://v/a.mp4 \t ");
  EXPECT_EQ(Rows(R.Ui), (Pairs{{".mp4", "http://v/a.mp4 \t "}}));
  EXPECT_EQ(R.Ui.Log(), (Lines{"http://v/a.mp4 \t "}));
}

TEST(VideoReply, TitleEndingInTheExtensionGetsItTwice) {
  Reply R;
  Read(R, "<$><N>movie.flv\r\n<P>p<U>http://v/x<C>");
  EXPECT_EQ(Rows(R.Ui), (Pairs{{"movie.flv.flv", "http://v/x"}}));
}

// Only the caption goes through CleanFileName: each "/", the tab and 0x7f become "_". Title keeps
// the raw text.
TEST(VideoReply, CaptionIsCleanedButTheTitleResultIsNot) {
  Reply R;
  Read(R, "<$><N>../../.bashrc\t\x7f\r\n<P>p<U>http://v/x.sh<C>");
  EXPECT_EQ(R.Title, "../../.bashrc\t\x7f");
  EXPECT_EQ(Rows(R.Ui), (Pairs{{".._.._.bashrc__.sh", "http://v/x.sh"}}));
}

struct NameCase {
  std::string Name, Clean;
};

class CleanName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanName, ReplacesSlashAndControlBytes) {
  EXPECT_EQ(CleanFileName(GetParam().Name), GetParam().Clean);
}

// Bytes below 0x20, 0x7f and "/" are each replaced by one "_". Backslash, blanks, bytes from 0x80
// up and ".." pass through. So "\x01x\x1f\x7f\r\n", six bytes, becomes "_x____".
INSTANTIATE_TEST_SUITE_P(Table, CleanName,
                         ::testing::Values(NameCase{"a/b", "a_b"},
                                           NameCase{"../../.bashrc", ".._.._.bashrc"},
                                           NameCase{"/etc/passwd", "_etc_passwd"},
                                           NameCase{std::string("a\0b", 3), "a_b"},
                                           NameCase{"\x01x\x1f\x7f\r\n", "_x____"},
                                           NameCase{"a\\b c", "a\\b c"},
                                           NameCase{"视频 1.mp4", "视频 1.mp4"},
                                           NameCase{"\x80\x85\xff", "\x80\x85\xff"},
                                           NameCase{"..", ".."}, NameCase{"", ""}));

// The directory text and the name are joined by one "/" with no trimming, so "/" gives "//a.mp4"
// and blanks around the directory stay.
TEST(LocalPaths, SlashJoinsDirectoryTextUnchanged) {
  EXPECT_EQ(JoinLocalPath("/home/u/v", "a.mp4"), "/home/u/v/a.mp4");
  EXPECT_EQ(JoinLocalPath("/", "a.mp4"), "//a.mp4");
  EXPECT_EQ(JoinLocalPath(" /d ", "a.mp4"), " /d /a.mp4");
}

// Take remembers each full path it has handed out, per directory. A repeat is numbered from (2),
// placed before the last extension only. Numbers are not checked against names asked for
// literally, so "a (2).mp4" after the numbered one becomes "a (2) (2).mp4". ".mp4" counts wholly
// as extension, giving " (2).mp4".
TEST(LocalPaths, RepeatedPathsGetNumbersBeforeTheExtension) {
  TPathSet Paths;
  EXPECT_EQ(Paths.Take("/d", "a.mp4"), "/d/a.mp4");
  EXPECT_EQ(Paths.Take("/d", "a.mp4"), "/d/a (2).mp4");
  EXPECT_EQ(Paths.Take("/d", "a.mp4"), "/d/a (3).mp4");
  EXPECT_EQ(Paths.Take("/d", "a (2).mp4"), "/d/a (2) (2).mp4");  // taken by a number above
  EXPECT_EQ(Paths.Take("/e", "a.mp4"), "/e/a.mp4");              // another directory
  EXPECT_EQ(Paths.Take("/d", "x.flv.flv"), "/d/x.flv.flv");
  EXPECT_EQ(Paths.Take("/d", "x.flv.flv"), "/d/x.flv (2).flv");
  EXPECT_EQ(Paths.Take("/d", "name"), "/d/name");
  EXPECT_EQ(Paths.Take("/d", "name"), "/d/name (2)");
  EXPECT_EQ(Paths.Take("/d", ".mp4"), "/d/.mp4");
  EXPECT_EQ(Paths.Take("/d", ".mp4"), "/d/ (2).mp4");
}

// Two filter entries in order: one naming the given extension, then one for every file.
TEST(SaveDialog, FilterEntriesMatchTheExtensionThenEveryFile) {
  EXPECT_EQ(SaveDialogFilters(".mp4"), (Lines{"视频文件(*.mp4)", "所有文件(*.*)"}));
  EXPECT_EQ(SaveDialogFilters(".flv"), (Lines{"视频文件(*.flv)", "所有文件(*.*)"}));
}

// A standard exception gives its type name and its what() text joined by ": ". A bad_alloc gives
// its type name alone.
TEST(JobError, NamedByTypeAndText) {
  EXPECT_EQ(DescribeError(std::invalid_argument("stoi")), "std::invalid_argument: stoi");
  EXPECT_EQ(DescribeError(std::bad_alloc()), "std::bad_alloc");
}

}  // namespace
