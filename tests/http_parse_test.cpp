// The response header fields and the address split, from their matching rules.
#include <gtest/gtest.h>

#include "transfer/HttpAddress.h"
#include "transfer/UnitDownload.h"

namespace {

// One table row for ParseHeader: the response text to feed it and the fields expected afterwards.
// Name also becomes the gtest case name, through the lambda at the end of the instantiation and
// through PrintTo.
struct HeaderCase {
  const char* Name;
  std::string Text;
  THttpHeader Want;  // RawHeader is always the text itself
};

// Prints only the case name, so a failing row is reported by name and not by its text, which holds
// CR, LF and bytes above 0x7f.
void PrintTo(const HeaderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// Builds an expected header in which every field not given stays zero or empty. Close defaults to
// true because only "Connection: Keep-Alive", spelled exactly, is expected to clear
// ConnectionClose. StatusText keeps the blank that follows the status number, as in " OK".
THttpHeader Fields(uint16_t Status, std::string StatusText, std::string Location = "",
                   int64_t Length = 0, int64_t RangeStart = 0, int64_t RangeEnd = 0,
                   std::string Type = "", bool Close = true) {
  THttpHeader H;
  H.StatusCode = Status;
  H.StatusText = std::move(StatusText);
  H.Location = std::move(Location);
  H.ContentLength = Length;
  H.RangeStart = RangeStart;
  H.RangeEnd = RangeEnd;
  H.ContentType = std::move(Type);
  H.ConnectionClose = Close;
  return H;
}

class ParseHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// Each field is compared on its own. RawHeader is compared with the input, so Want.RawHeader is
// never filled in.
TEST_P(ParseHeaderTable, Fields) {
  const HeaderCase& C = GetParam();
  THTTPDownload D;
  D.ParseHeader(C.Text);
  EXPECT_EQ(D.Header.RawHeader, C.Text);
  EXPECT_EQ(D.Header.StatusCode, C.Want.StatusCode);
  EXPECT_EQ(D.Header.StatusText, C.Want.StatusText);
  EXPECT_EQ(D.Header.Location, C.Want.Location);
  EXPECT_EQ(D.Header.ContentLength, C.Want.ContentLength);
  EXPECT_EQ(D.Header.RangeStart, C.Want.RangeStart);
  EXPECT_EQ(D.Header.RangeEnd, C.Want.RangeEnd);
  EXPECT_EQ(D.Header.ContentType, C.Want.ContentType);
  EXPECT_EQ(D.Header.ConnectionClose, C.Want.ConnectionClose);
}

// Worked status numbers: 65736 keeps its low 16 bits, 65736 − 65536 = 200. 2147483647 is
// 0x7FFFFFFF, whose low 16 bits give 65535. 2147483648 no longer fits a signed 32-bit value and
// gives 0. Content-Length takes INT64_MAX, but one more gives 0. An overflowing range end gives
// RangeEnd 0 while RangeStart keeps 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseHeaderTable,
    ::testing::Values(
        HeaderCase{"ok", "HTTP/1.1 200 OK\r\n", Fields(200, " OK")},
        HeaderCase{"all_fields",
                   "HTTP/1.0 200 Fine Thanks\r\nContent-Type: video/x-flv  \r\n"
                   "Content-Length: 1234\r\nConnection: Keep-Alive\r\n",
                   Fields(200, " Fine Thanks", "", 1234, 0, 0, "video/x-flv  ", false)},
        HeaderCase{"redirect_location", "HTTP/1.1 302 Found\r\nLocation: http://a/b?c\r\n",
                   Fields(302, " Found", "http://a/b?c")},
        // Location only for statuses 300 to 599.
        HeaderCase{"location_on_404", "HTTP/1.1 404 Not Found\r\nLocation: /x\r\n",
                   Fields(404, " Not Found", "/x")},
        HeaderCase{"location_on_599", "HTTP/1.1 599 X\r\nLocation: /x\r\n",
                   Fields(599, " X", "/x")},
        HeaderCase{"location_on_200", "HTTP/1.1 200 OK\r\nLocation: /x\r\n", Fields(200, " OK")},
        HeaderCase{"location_on_299", "HTTP/1.1 299 X\r\nLocation: /x\r\n", Fields(299, " X")},
        HeaderCase{"location_on_600", "HTTP/1.1 600 X\r\nLocation: /x\r\n", Fields(600, " X")},
        // First match in the whole text wins, inside longer names too.
        HeaderCase{"content_location_first",
                   "HTTP/1.1 301 Moved\r\nContent-Location: /first\r\nLocation: /second\r\n",
                   Fields(301, " Moved", "/first")},
        HeaderCase{"x_content_length_first",
                   "HTTP/1.1 200 OK\r\nX-Content-Length: 7\r\nContent-Length: 9\r\n",
                   Fields(200, " OK", "", 7)},
        // Status numbers: 16 low bits of a signed 32-bit value; beyond that none.
        HeaderCase{"status_low_16_bits", "HTTP/1.1 65736 X\r\n", Fields(200, " X")},
        HeaderCase{"status_int32_max", "HTTP/1.1 2147483647 X\r\n", Fields(65535, " X")},
        HeaderCase{"status_beyond_int32", "HTTP/1.1 2147483648 X\r\n", Fields(0, " X")},
        HeaderCase{"status_huge", "HTTP/1.1 99999999999999999999999 X\r\n", Fields(0, " X")},
        HeaderCase{"status_leading_zeros", "HTTP/1.1 000200 X\r\n", Fields(200, " X")},
        HeaderCase{"status_no_boundary", "HTTP/1.1 200OK\r\n", Fields(200, "")},
        HeaderCase{"status_no_reason", "HTTP/1.1 200\r\n", Fields(200, "")},
        HeaderCase{"status_no_version", "HTTP 200 OK\r\n", Fields(0, "")},
        HeaderCase{"status_vt_separator", "HTTP/1.1\v200 OK\r\n", Fields(0, "")},
        HeaderCase{"empty", "", Fields(0, "")},
        // Exactly one whitespace byte after the colon; names case-sensitive.
        HeaderCase{"length_two_blanks", "HTTP/1.1 200 OK\r\nContent-Length:  5\r\n",
                   Fields(200, " OK")},
        HeaderCase{"length_no_blank", "HTTP/1.1 200 OK\r\nContent-Length:5\r\n",
                   Fields(200, " OK")},
        HeaderCase{"length_lower_case", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n",
                   Fields(200, " OK")},
        HeaderCase{"length_tab", "HTTP/1.1 200 OK\r\nContent-Length:\t5\r\n",
                   Fields(200, " OK", "", 5)},
        HeaderCase{"length_int64_max", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n",
                   Fields(200, " OK", "", INT64_MAX)},
        HeaderCase{"length_beyond_int64",
                   "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n",
                   Fields(200, " OK")},
        // Content-Range fills the range only, never the length.
        HeaderCase{"range_blank", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-499\r\n",
                   Fields(206, " P", "", 0, 0, 499)},
        HeaderCase{"range_equals_total",
                   "HTTP/1.1 206 P\r\nContent-Length: 500\r\nContent-Range: bytes=0-499/1000\r\n",
                   Fields(206, " P", "", 500, 0, 499)},
        HeaderCase{"range_total_no_length",
                   "HTTP/1.1 206 P\r\nContent-Range: bytes 100-199/1000\r\n",
                   Fields(206, " P", "", 0, 100, 199)},
        HeaderCase{"range_beyond_int64",
                   "HTTP/1.1 206 P\r\nContent-Range: bytes 1-99999999999999999999\r\n",
                   Fields(206, " P", "", 0, 1, 0)},
        HeaderCase{"keep_alive_lower_case", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n",
                   Fields(200, " OK")},
        HeaderCase{"keep_alive_trailing_blank", "HTTP/1.1 200 OK\r\nConnection: Keep-Alive \r\n",
                   Fields(200, " OK")},
        // Values end at every line-end byte: CR, LF, VT, FF, 0x85.
        HeaderCase{"type_ends_at_0x85", "HTTP/1.1 200 OK\r\nContent-Type: a\x85z\r\n",
                   Fields(200, " OK", "", 0, 0, 0, "a")},
        HeaderCase{"type_ends_at_vt", "HTTP/1.1 200 OK\r\nContent-Type: a\vz\r\n",
                   Fields(200, " OK", "", 0, 0, 0, "a")},
        HeaderCase{"location_vt_after_colon", "HTTP/1.1 302 F\r\nLocation:\v/x\r\n",
                   Fields(302, " F")}),
    [](const ::testing::TestParamInfo<HeaderCase>& Info) { return std::string(Info.param.Name); });

// Text without a status line resets RawHeader, the status code and every field. StatusText still
// keeps " Found" from the first call, so it cannot be read as belonging to the latest reply.
TEST(ParseHeader, SecondCallResetsAllButStatusText) {
  THTTPDownload D;
  D.ParseHeader(
      "HTTP/1.1 302 Found\r\nLocation: /a\r\nContent-Length: 5\r\nContent-Type: t\r\n"
      "Content-Range: bytes 1-2\r\nConnection: Keep-Alive\r\n");
  D.ParseHeader("garbage\r\n");
  EXPECT_EQ(D.Header.RawHeader, "garbage\r\n");
  EXPECT_EQ(D.Header.StatusCode, 0);
  EXPECT_EQ(D.Header.StatusText, " Found");
  EXPECT_EQ(D.Header.Location, "");
  EXPECT_EQ(D.Header.ContentLength, 0);
  EXPECT_EQ(D.Header.RangeStart, 0);
  EXPECT_EQ(D.Header.RangeEnd, 0);
  EXPECT_EQ(D.Header.ContentType, "");
  EXPECT_TRUE(D.Header.ConnectionClose);
}

// One row for SplitHttpAddress: whether the address is accepted and, when it is, the host, port
// and path expected. Host, Port and Path are not read for rejected rows.
struct AddressCase {
  const char* Name;
  std::string URL;
  bool Fits;
  std::string Host;
  uint16_t Port;
  std::string Path;
};

void PrintTo(const AddressCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class AddressSplitTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressSplitTable, Split) {
  const AddressCase& C = GetParam();
  // The target starts from sentinel values, so a rejected address can be seen to leave Host and
  // Port as they were. Path is checked only for accepted addresses.
  THttpAddress A{"untouched", 7, "untouched"};
  // ASSERT ends the test on a wrong verdict, so the field checks below never run against the
  // sentinels.
  ASSERT_EQ(SplitHttpAddress(C.URL, A), C.Fits);
  if (!C.Fits) {
    EXPECT_EQ(A.Host, "untouched");
    EXPECT_EQ(A.Port, 7);
    return;
  }
  EXPECT_EQ(A.Host, C.Host);
  EXPECT_EQ(A.Port, C.Port);
  EXPECT_EQ(A.Path, C.Path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressSplitTable,
    ::testing::Values(AddressCase{"host_only", "http://example.com", true, "example.com", 80, "/"},
                      AddressCase{"port_path_query", "http://h:8080/a/b.flv?x=1&y=%20#f", true, "h",
                                  8080, "/a/b.flv?x=1&y=%20#f"},
                      AddressCase{"port_low_16_bits", "http://h:65537/x", true, "h", 1, "/x"},
                      AddressCase{"port_99999", "http://h:99999", true, "h", 34463, "/"},
                      AddressCase{"port_six_digits", "http://h:123456/x", true, "h", 12345, "/"},
                      AddressCase{"port_leading_zeros", "http://h:00081/", true, "h", 81, "/"},
                      AddressCase{"empty_port", "http://h:/x", true, "h", 80, "/"},
                      AddressCase{"junk_after_port", "http://h:81x/y", true, "h", 81, "/"},
                      AddressCase{"query_without_path", "http://h?q=1", true, "h?q=1", 80, "/"},
                      AddressCase{"path_ends_at_crlf", "http://h/a\r\nX: y", true, "h", 80, "/a"},
                      AddressCase{"path_ends_at_0x85", "http://h/a\x85z", true, "h", 80, "/a"},
                      AddressCase{"upper_case_scheme", "HTTP://h/", false, "", 0, ""},
                      AddressCase{"https", "https://h/", false, "", 0, ""},
                      AddressCase{"bare_path", "/a/b", false, "", 0, ""},
                      AddressCase{"no_host", "http:///x", false, "", 0, ""},
                      AddressCase{"empty", "", false, "", 0, ""},
                      AddressCase{"leading_blank", " http://h/", false, "", 0, ""}),
    [](const ::testing::TestParamInfo<AddressCase>& Info) { return std::string(Info.param.Name); });

TEST(RedirectTarget, FormsOfLocation) {
  const THttpAddress Current{"cur", 8080, "/old"};
  struct {
    std::string Location;
    bool Fits;
    std::string Host;
    uint16_t Port;
    std::string Path;
  } Cases[] = {
      {"/new?x=1", true, "cur", 8080, "/new?x=1"},
      {"/", true, "cur", 8080, "/"},
      {"//other:81/p", true, "other", 81, "/p"},
      {"//other", true, "other", 80, "/"},
      {"http://abs/p", true, "abs", 80, "/p"},
      {"new", false, "", 0, ""},
      {"ftp://h/p", false, "", 0, ""},
      {"", false, "", 0, ""},
      {" /x", false, "", 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Location);
    THttpAddress Out{"untouched", 7, "untouched"};
    ASSERT_EQ(RedirectTarget(Current, C.Location, Out), C.Fits);
    if (!C.Fits) {
      EXPECT_EQ(Out.Host, "untouched");
      continue;
    }
    EXPECT_EQ(Out.Host, C.Host);
    EXPECT_EQ(Out.Port, C.Port);
    EXPECT_EQ(Out.Path, C.Path);
  }
}

// IsGiven is expected to hold only for text that sorts after a single blank. Empty text, " ", a
// tab (0x09) and text starting with 0x1f all sort at or before it. "  " sorts after it, being
// longer with " " as its start.
TEST(TextTest, GivenSortsAfterBlank) {
  EXPECT_FALSE(IsGiven(""));
  EXPECT_FALSE(IsGiven(" "));
  EXPECT_FALSE(IsGiven("\t"));
  EXPECT_FALSE(
      IsGiven("\x1f"
              "abc"));
  EXPECT_TRUE(IsGiven("  "));  // longer, with " " as its start
  EXPECT_TRUE(IsGiven("!"));
  EXPECT_TRUE(IsGiven("\x80"));  // bytes compare unsigned
}

// A dotted address comes back unchanged, "localhost" resolves to the loopback address, and an
// empty name gives an empty result. The 11-byte string with a zero inside is expected back whole,
// not cut at the zero.
TEST(ResolveHost, DottedAddressAndUnknownName) {
  THTTPDownload D;
  EXPECT_EQ(D.ResolveHost("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(D.ResolveHost("localhost"), "127.0.0.1");
  EXPECT_EQ(D.ResolveHost(""), "");
  std::string WithZero("127.0.0.1\0x", 11);
  EXPECT_EQ(D.ResolveHost(WithZero), WithZero);
}

}  // namespace
