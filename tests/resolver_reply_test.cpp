// The service's reply read back by the program's own reply reader: whatever titles and
// addresses hold, the program gets exactly the entries the service meant to send.
#include <gtest/gtest.h>

#include "job/FileNames.h"
#include "job/VideoReply.h"
#include "platform/PerlRegEx.h"
#include "resolver/ReplyWriter.h"
#include "tests/FakeJobUi.h"
#include "tests/ResolverSupport.h"

namespace {

// Each entry holds a title, an address and a third field; between them they carry surrounding
// spaces and tabs, CR LF and other control bytes, the reply's own markers, quotes and braces,
// non-ASCII UTF-8 bytes, empty fields, and an address with leading spaces.
const std::vector<TEntry> Hostile = {
    {"plain", "http://h.test/a.mp4", "video"},
    {" lead and trail \t", "http://h.test/b.mp4   ", "note"},
    {"line\r\nbreak\x0B\x0C"
     "ff\x85nel",
     "http://h.test/c\r\n.mp4\x0B\x0C\x85", "x\ny"},
    {"<$><N><P><U><C><X>", "http://h.test/<C>/<X>/<$><U>.mp4", "<P><U>"},
    {"", "http://h.test/\xE4\xB8\xAD\xE6\x96\x87 d.mp4", ""},
    {"\xE4\xB8\x8A\xE6\xB5\xB7 \xE2\x80\xA6", "http://h.test/\"'`{}.flv", "<"},
    {"a/b\\c", "  http://h.test/lead.mp4", "-"},
};

TEST(Reply, ParsesBackIntoExactlyTheCleanedEntries) {
  // The reply is written from Hostile and read back; it must hold as many records as Hostile and
  // match MarkupTitle and MarkupAddress applied to each entry.
  std::string Reply = WriteReply(Hostile);
  TReadReply Got = ReadReplyRecords(Reply);
  ASSERT_EQ(Got.Addresses.size(), Hostile.size()) << Reply;
  for (size_t I = 0; I < Hostile.size(); ++I) {
    EXPECT_EQ(Got.Titles[I], MarkupTitle(Hostile[I].Title)) << I;
    EXPECT_EQ(Got.Addresses[I], MarkupAddress(Hostile[I].Address)) << I;
  }
  // What cleaning keeps and changes.
  EXPECT_EQ(Got.Titles[1], "lead and trail");
  // CR LF, and the VT FF pair, each become one space; the lone 0x85 byte is not the UTF-8 form of
  // NEL and is kept as it is.
  EXPECT_EQ(Got.Titles[2], "line break ff\x85nel");
  // Trailing spaces in an address are kept and percent-encoded, not trimmed as in titles.
  EXPECT_EQ(Got.Addresses[1], "http://h.test/b.mp4%20%20%20");
  EXPECT_EQ(Got.Addresses[2], "http://h.test/c%0D%0A.mp4%0B%0C%85");
  // Angle brackets are encoded, so no address can hold a marker that would start a new field or
  // record.
  EXPECT_EQ(Got.Addresses[3], "http://h.test/%3CC%3E/%3CX%3E/%3C$%3E%3CU%3E.mp4");
  EXPECT_EQ(Got.Addresses[4], "http://h.test/%E4%B8%AD%E6%96%87%20d.mp4");
}

TEST(Reply, TheProgramsReaderFillsTheFileListInOrder) {
  FakeJobUi Ui;
  // Title and Count start at values the reader must overwrite, so a reader that leaves them
  // untouched fails.
  std::string Title = "untouched";
  int32_t Count = -1;
  std::string FileURL;
  ReadVideoReply(Ui, WriteReply(Hostile), Title, Count, FileURL);
  ASSERT_EQ(Count, int32_t(Hostile.size()));
  std::vector<TFileListRow> Rows = Ui.FileList();
  ASSERT_EQ(Rows.size(), Hostile.size());
  for (size_t I = 0; I < Hostile.size(); ++I) {
    std::string Address = MarkupAddress(Hostile[I].Address);
    EXPECT_EQ(Rows[I].URL, Address);
    // Each caption is the cleaned title followed by the extension found in the address.
    EXPECT_EQ(Rows[I].Caption,
              CleanFileName(MarkupTitle(Hostile[I].Title)) + VideoExtension(Address));
  }
  EXPECT_EQ(Title, MarkupTitle(Hostile.back().Title));
  EXPECT_EQ(FileURL, MarkupAddress(Hostile.back().Address));
  // The UI log lists the newest first, so its front is the last address read.
  EXPECT_EQ(Ui.Log().front(), FileURL);  // newest first
}

TEST(Reply, WireFormatOfOneRecord) {
  // One record is <$>, then <N> with the title, <P> with the third field, <U> with the address and
  // a closing <C>, each on its own CRLF-ended line.
  EXPECT_EQ(WriteReply({{"T", "http://h/v.mp4", "video"}}),
            "<$>\r\n<N>T\r\n<P>video\r\n<U>http://h/v.mp4\r\n<C>\r\n");
  // An entry with an empty address writes nothing at all.
  EXPECT_EQ(WriteReply({{"T", "", "video"}}), "");  // an address is never empty
}

TEST(Reply, AnEmptyReplyHoldsNoRecordWhateverTheReason) {
  std::string Reply =
      WriteEmptyReply("no file at http://h/<$><N>t\r\n<P>p<U>http://h/v.mp4<C>\r\nend");
  EXPECT_TRUE(ReadReplyRecords(Reply).Addresses.empty()) << Reply;
  // The reply is one line, "# " followed by the reason, whose only newline is the last byte.
  EXPECT_EQ(Reply.find('\n'), Reply.size() - 1);  // one comment line
  EXPECT_EQ(Reply.rfind("# ", 0), 0u);
}

}  // namespace
