// The whole road of a job through the fake windows: a scripted resolving service and video
// server on loopback, the dialogs answered by the test, rows, log lines and files checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "job/UnitDownloadJob.h"
#include "main/UnitPub.h"
#include "tests/FakeJobUi.h"
#include "tests/RealServers.h"
#include "tests/ScriptedServer.h"
#include "tests/TestFiles.h"

// Allocation failure on demand: once armed, the first allocation of exactly FailSize bytes
// made by a thread other than the arming one throws bad_alloc.
namespace {
// The allocation size to fail, or 0 when unarmed. The compare-exchange clears it at the moment it
// fires, so it fails at most once per arming.
std::atomic<size_t> FailSize{0};
// The thread that armed FailSize; its own allocations of that size are let through.
std::atomic<std::thread::id> ArmingThread;
}  // namespace

// Size and thread are checked before the compare-exchange, so an allocation of another size, or
// one from the arming thread, never disarms. When two threads race for the armed size, only the
// one whose exchange succeeds throws.
void* operator new(size_t Size) {
  size_t Armed = FailSize.load();
  if (Armed != 0 && Size == Armed && std::this_thread::get_id() != ArmingThread.load() &&
      FailSize.compare_exchange_strong(Armed, 0)) {
    throw std::bad_alloc();
  }
  // A zero-byte request asks malloc for one byte, because operator new must return a distinct
  // non-null pointer even for size zero. A null from malloc is reported as bad_alloc, as the
  // standard operator does.
  if (void* Block = std::malloc(Size != 0 ? Size : 1)) return Block;
  throw std::bad_alloc();
}
// These replace the global pair, so malloc and free do match; GCC sees only the names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* Block) noexcept {
  // Both the plain and the sized delete free through std::free, so every block from the operator
  // new above goes back to malloc whichever form the compiler calls.
  std::free(Block);
}
void operator delete(void* Block, size_t) noexcept {
  std::free(Block);
}
#pragma GCC diagnostic pop

namespace {

using Lines = std::vector<std::string>;

// The log line expected whenever a job ends with no usable video.
const char* const NoVideo = "没有获取到视频文件!";

// A complete 200 reply whose Content-Length is the body's byte count, so the client can tell where
// the body ends.
std::string Ok(const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

TScript Serve(const std::string& Body) {
  return TScript().Send(Ok(Body));
}

// One record of the service's reply, laid out over several CR LF lines as the service does.
std::string Entry(const std::string& Title, const std::string& URL) {
  // Mirrors the layout ReadVideoReply reads, with a size line inside the "<P>" block that the
  // reader skips.
  return "<$>\r\n<N>" + Title + "\r\n<P>\r\n3 MB\r\n<U>\r\n" + URL + "\r\n<C>\r\n";
}

// Bytes generated from Seed. The comparisons below rely on equal Seed and Size giving equal
// content on every call.
std::string Video(int Seed, size_t Size = 10000) {
  return GeneratedBytes(Seed, 0, Size);
}

// Reads the file as binary bytes. A file that is missing yields an empty string, which fails the
// comparison instead of throwing.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

// Sub item 5 of a queue row holds the local save path. The full lists below show the order:
// status, two byte counts, page, address, path.
std::vector<std::string> RowPaths(const FakeJobUi& Ui) {
  std::vector<std::string> Paths;
  for (const auto& Row : Ui.Rows()) Paths.push_back(Row.SubItems[5]);
  return Paths;
}

// "caption|address" of every row that the file list dialog showed the I-th time.
Lines Shown(const FakeJobUi& Ui, size_t I) {
  // An index past the dialogs shown gives an empty list, so a dialog that never appeared fails the
  // comparison instead of indexing out of range.
  Lines Out;
  auto All = Ui.FileListsShown();
  if (I < All.size()) {
    for (const auto& R : All[I]) Out.push_back(R.Caption + "|" + R.URL);
  }
  return Out;
}

// Each test gets a fresh temporary directory and fresh fake windows. Page is the page address the
// job resolves.
class Job : public ::testing::Test {
 protected:
  // Runs one job to its end on this thread.
  void Run(const TScriptedServer& Service) { DownloadJobProc(Ui, Page, Service.URL("/parse.php")); }

  TTempDir Dir;
  FakeJobUi Ui;
  std::string Page = "http://video.example/watch?v=7";
};

// A page reply without a record and a 404 from the service both end with only the no-video line:
// no dialog and no row.
TEST_F(Job, PageWithoutEntryLogsAndQueuesNothing) {
  for (const TScript& Reply :
       {Serve("<html>no video here</html>"), TScript().Send("HTTP/1.1 404 Not Found\r\n\r\n")}) {
    FakeJobUi Fresh;
    TScriptedServer Service({Reply});
    DownloadJobProc(Fresh, Page, Service.URL("/parse.php"));
    EXPECT_EQ(Fresh.Log(), Lines{NoVideo});
    EXPECT_TRUE(Fresh.Rows().empty());
    EXPECT_TRUE(Fresh.SaveDialogs().empty());
    EXPECT_TRUE(Fresh.FileListsShown().empty());
  }
}

// A single entry skips the file list and goes straight to the save dialog, which proposes the
// title and the address's extension. The row is numbered "1", and both byte counts equal the 10000
// bytes served. The log, newest first, holds the download line above the resolved address.
TEST_F(Job, OneEntryIsSavedWhereTheSaveDialogSays) {
  TScriptedServer Videos({Serve(Video(1))});
  std::string URL = Videos.URL("/v/clip.mp4?id=1");
  TScriptedServer Service({Serve(Entry("My clip", URL))});
  std::string Chosen = Dir / "chosen.mp4";
  Ui.Answer(FakeJobUi::SaveAs(Chosen));
  Run(Service);

  ASSERT_EQ(Ui.SaveDialogs().size(), 1u);
  EXPECT_EQ(Ui.SaveDialogs()[0].Extension, ".mp4");
  EXPECT_EQ(Ui.SaveDialogs()[0].FileName, "My clip");
  EXPECT_TRUE(Ui.FileListsShown().empty());
  ASSERT_EQ(Ui.Rows().size(), 1u);
  auto Row = Ui.Rows()[0];
  EXPECT_EQ(Row.Caption, "1");
  EXPECT_EQ(Row.SubItems, (Lines{"完成", "10000", "10000", Page, URL, Chosen}));
  EXPECT_EQ(Row.Changes.front(), (std::pair<int, std::string>{0, "downloading"}));
  EXPECT_EQ(ReadAll(Chosen), Video(1));
  EXPECT_EQ(Ui.Log(), (Lines{"download:" + URL, URL}));
  // The single entry's row stays in the file list, as after any resolution.
  EXPECT_EQ(Ui.FileList().size(), 1u);
}

TEST_F(Job, SingleEntryThatIsNotPlainHttpCountsAsNone) {
  for (std::string URL : {"https://cdn.example/v.mp4", "HTTP://cdn.example/v.mp4"}) {
    FakeJobUi Fresh;
    TScriptedServer Service({Serve(Entry("t", URL))});
    DownloadJobProc(Fresh, Page, Service.URL("/parse.php"));
    EXPECT_EQ(Fresh.Log(), (Lines{NoVideo, URL}));
    EXPECT_TRUE(Fresh.Rows().empty());
    EXPECT_TRUE(Fresh.SaveDialogs().empty());
  }
}

// The answer keeps rows 0 and 2 of the three shown. Only kept entries are fetched, numbered 1 and
// 2 in order, and "two.mp4" is never written. The log, newest first, shows the three resolved
// addresses, then the two downloads above them.
TEST_F(Job, SeveralEntriesPrunedToTwoAreFetchedInOrder) {
  TScriptedServer Videos({Serve(Video(1)), Serve(Video(3, 5000))});
  std::string U1 = Videos.URL("/a/1.mp4"), U2 = Videos.URL("/a/2.mp4"),
              U3 = Videos.URL("/a/3.flv?x=y");
  TScriptedServer Service({Serve(Entry("one", U1) + Entry("two", U2) + Entry("three", U3))});
  Ui.Answer(FakeJobUi::Keep(Dir.Path(), {0, 2}));
  Run(Service);

  ASSERT_EQ(Ui.FileListsShown().size(), 1u);
  EXPECT_EQ(Shown(Ui, 0), (Lines{"one.mp4|" + U1, "two.mp4|" + U2, "three.flv|" + U3}));
  EXPECT_EQ(RowPaths(Ui), (Lines{Dir / "one.mp4", Dir / "three.flv"}));
  auto Rows = Ui.Rows();
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].Caption, "1");
  EXPECT_EQ(Rows[1].Caption, "2");
  EXPECT_EQ(Rows[1].SubItems, (Lines{"完成", "5000", "5000", Page, U3, Dir / "three.flv"}));
  EXPECT_EQ(ReadAll(Dir / "one.mp4"), Video(1));
  EXPECT_EQ(ReadAll(Dir / "three.flv"), Video(3, 5000));
  EXPECT_FALSE(PathExists(Dir / "two.mp4"));
  EXPECT_EQ(Ui.Log(), (Lines{"download:" + U3, "download:" + U1, U3, U2, U1}));
  // The second row is added only when the first file has been fetched.
  auto Events = Ui.Events();
  auto Done1 = std::find(Events.begin(), Events.end(), "WM_DOWNLOAD_DONE 1");
  // The row event is matched by prefix, since it carries more text after the row number.
  auto Add2 = std::find_if(Events.begin(), Events.end(),
                           [](const std::string& E) { return E.rfind("AddQueueRow 2", 0) == 0; });
  EXPECT_LT(Done1, Add2);
}

// Three jobs share the same fake windows: one cancels the file list, one confirms it with every
// row deleted, one cancels the save dialog. Each still logs its resolved addresses, but none adds
// a row, and the video server is never contacted.
TEST_F(Job, CancelInEitherDialogQueuesNothingAndLogsNothingMore) {
  TScriptedServer Videos({});
  std::string U1 = Videos.URL("/1.mp4"), U2 = Videos.URL("/2.mp4");
  {
    TScriptedServer Service({Serve(Entry("a", U1) + Entry("b", U2))});
    Ui.Answer(FakeJobUi::CancelFileList());
    Run(Service);
  }
  {
    TScriptedServer Service({Serve(Entry("a", U1) + Entry("b", U2))});
    Ui.Answer(FakeJobUi::Keep(Dir.Path(), {}));  // every row deleted, then OK
    Run(Service);
  }
  {
    TScriptedServer Service({Serve(Entry("a", U1))});
    Ui.Answer(FakeJobUi::CancelSave());
    Run(Service);
  }
  EXPECT_EQ(Ui.FileListsShown().size(), 2u);
  EXPECT_EQ(Ui.SaveDialogs().size(), 1u);
  EXPECT_EQ(Ui.Log(), (Lines{U1, U2, U1, U2, U1}));
  EXPECT_TRUE(Ui.Rows().empty());
  EXPECT_EQ(Videos.ConnectionCount(), 0u);
}

// The page address goes into the query as it stands, unescaped, with its "&" and trailing blank;
// the blank leaves two blanks before "HTTP/1.1". Host carries no port, and Referer is the service
// address itself. On an empty reply FileURL is emptied while Title keeps its value, and the file
// list is cleared although nothing is added.
TEST_F(Job, QueryCarriesThePageAddressUnchanged) {
  TScriptedServer Service({Serve("")});
  std::string Base = Service.URL("/parse.php");
  std::string Title = "before", FileURL = "stale";
  int32_t Count = -1;
  QueryVideoFiles(Ui, Base, "http://site/v?id=1&b=2 ", Title, Count, FileURL);

  ASSERT_EQ(Service.Requests().size(), 1u);
  EXPECT_EQ(Service.Requests()[0],
            "GET /parse.php?flag=&format=&kw=http://site/v?id=1&b=2  HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "UA-CPU: x86\r\n"
            "Accept-Language: zh-cn\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR "
            "2.0.50727)\r\n"
            "Host: 127.0.0.1\r\n"
            "Referer: " +
                Base +
                "\r\n"
                "Connection: close\r\n\r\n");
  EXPECT_EQ(Count, 0);
  EXPECT_EQ(Title, "before");
  EXPECT_EQ(FileURL, "");
  EXPECT_EQ(Ui.Events(), Lines{"ClearFileList"});
}

// The 404 marks the first row failed, yet the second file is still fetched and its row finished.
TEST_F(Job, FailedFileDoesNotStopTheNextOne) {
  TScriptedServer Videos({TScript().Send("HTTP/1.1 404 Not Found\r\n\r\n"), Serve(Video(2))});
  std::string U1 = Videos.URL("/gone.mp4"), U2 = Videos.URL("/here.mp4");
  TScriptedServer Service({Serve(Entry("gone", U1) + Entry("here", U2))});
  Ui.Answer(FakeJobUi::ConfirmAll(Dir.Path()));
  Run(Service);
  auto Rows = Ui.Rows();
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].SubItems[0], "失败");
  EXPECT_EQ(Rows[1].SubItems[0], "完成");
  EXPECT_EQ(ReadAll(Dir / "here.mp4"), Video(2));
}

// The answer sets a directory text ending in "/" and edits the third caption. The join adds its
// own "/", so each path holds "//". The edited caption is cleaned like the service's titles: each
// "/" and the newline become "_".
TEST_F(Job, NamesFromTheServiceStayInsideTheDirectory) {
  std::string Inner = Dir / "a/b";
  std::filesystem::create_directories(Inner);
  TScriptedServer Videos({Serve(Video(1)), Serve(Video(2)), Serve(Video(3))});
  std::string U1 = Videos.URL("/1.mp4"), U2 = Videos.URL("/2.mp4"), U3 = Videos.URL("/3.mp4");
  TScriptedServer Service(
      {Serve(Entry("../../escape", U1) + Entry("x/y\x01z", U2) + Entry("edited", U3))});
  // The user edits the third caption into a path of its own.
  Ui.Answer(
      [&](const std::vector<TFileListRow>& Shown, std::string& D, std::vector<TFileListRow>& Rows) {
        D = Inner + "/";  // a directory text ending in "/" is used as typed
        Rows = Shown;
        Rows[2].Caption = "../../../up\n.mp4";
        return true;
      });
  Run(Service);

  EXPECT_EQ(Shown(Ui, 0), (Lines{".._.._escape.mp4|" + U1, "x_y_z.mp4|" + U2, "edited.mp4|" + U3}));
  EXPECT_EQ(RowPaths(Ui), (Lines{Inner + "//.._.._escape.mp4", Inner + "//x_y_z.mp4",
                                 Inner + "//.._.._.._up_.mp4"}));
  EXPECT_EQ(ReadAll(Inner + "/.._.._escape.mp4"), Video(1));
  EXPECT_EQ(ReadAll(Inner + "/x_y_z.mp4"), Video(2));
  EXPECT_EQ(ReadAll(Inner + "/.._.._.._up_.mp4"), Video(3));
  size_t Entries = 0;
  // Counting regular files anywhere under Dir shows that the three downloads are the only files
  // written.
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir.Path())) {
    Entries += E.is_regular_file();
  }
  EXPECT_EQ(Entries, 3u);  // nothing written above the chosen directory
}

// The port-9 address is never fetched, because the save dialog is cancelled. Only the proposed
// name is checked: "/" and 0x7f both become "_".
TEST_F(Job, SaveDialogProposesACleanedTitle) {
  TScriptedServer Service({Serve(Entry("../up/\x7fname", "http://127.0.0.1:9/v.mp4"))});
  Ui.Answer(FakeJobUi::CancelSave());
  Run(Service);
  ASSERT_EQ(Ui.SaveDialogs().size(), 1u);
  EXPECT_EQ(Ui.SaveDialogs()[0].FileName, ".._up__name");
}

// Equal captions are numbered by the path set, not by what is on disk. The 50000-byte file already
// at part.mp4 is overwritten by the first download instead of causing a new number.
TEST_F(Job, EqualCaptionsGiveTwoFilesAndAnOlderFileIsReplaced) {
  WriteTextFile(Dir / "part.mp4", std::string(50000, 'o'));  // there before the job
  TScriptedServer Videos({Serve(Video(1)), Serve(Video(2)), Serve(Video(3))});
  std::string U1 = Videos.URL("/p1.mp4"), U2 = Videos.URL("/p2.mp4"), U3 = Videos.URL("/p3.mp4");
  TScriptedServer Service({Serve(Entry("part", U1) + Entry("part", U2) + Entry("part", U3))});
  Ui.Answer(FakeJobUi::ConfirmAll(Dir.Path()));
  Run(Service);
  EXPECT_EQ(RowPaths(Ui), (Lines{Dir / "part.mp4", Dir / "part (2).mp4", Dir / "part (3).mp4"}));
  EXPECT_EQ(ReadAll(Dir / "part.mp4"), Video(1));
  EXPECT_EQ(ReadAll(Dir / "part (2).mp4"), Video(2));
  EXPECT_EQ(ReadAll(Dir / "part (3).mp4"), Video(3));
}

TEST_F(Job, RealFileThroughNginxArrivesByteIdentical) {
  TTempDir Root("velmora-www");
  // 6 × 1024 × 1024 + 123 = 6291579 bytes, an odd size served by a real web server. An empty
  // difference text means the two files match byte for byte.
  const int64_t Size = 6 * 1024 * 1024 + 123;
  MakeRandomFile(Root / "clip.mp4", Size, 11);
  TNginxServer Nginx({Root.Path()});
  std::string URL = Nginx.URL("/clip.mp4");
  TScriptedServer Service({Serve(Entry("clip", URL))});
  Ui.Answer(FakeJobUi::SaveAs(Dir / "clip.mp4"));
  Run(Service);

  EXPECT_EQ(DescribeFileDifference(Root / "clip.mp4", Dir / "clip.mp4"), "");
  auto Rows = Ui.Rows();
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].SubItems, (Lines{"完成", std::to_string(Size), std::to_string(Size), Page, URL,
                                     Dir / "clip.mp4"}));
  EXPECT_EQ(Ui.Log(), (Lines{"download:" + URL, URL}));
}

// Runs Body on a thread of its own and waits at most Seconds for it. On time out the thread
// is left behind (detached) so that a hung job fails the test instead of stalling the suite.
bool FinishesWithin(std::function<void()> Body, int Seconds) {
  // The promise is shared with the thread, so a detached thread can still set it after this
  // function has returned.
  auto Done = std::make_shared<std::promise<void>>();
  std::future<void> Finished = Done->get_future();
  std::thread T([Body, Done] {
    Body();
    Done->set_value();
  });
  // On time out the thread must be detached, since destroying a joinable std::thread calls
  // std::terminate.
  if (Finished.wait_for(std::chrono::seconds(Seconds)) != std::future_status::ready) {
    T.detach();
    return false;
  }
  T.join();
  return true;
}

size_t CountEvents(const FakeJobUi& Ui, const std::string& Prefix) {
  auto Events = Ui.Events();
  // rfind starting at position 0 only tests whether the event begins with Prefix.
  return std::count_if(Events.begin(), Events.end(),
                       [&](const std::string& E) { return E.rfind(Prefix, 0) == 0; });
}

// Returns Events.size() when no event from From on begins with Prefix, so an ordering check
// against a missing event fails.
size_t FirstEvent(const FakeJobUi& Ui, const std::string& Prefix, size_t From = 0) {
  auto Events = Ui.Events();
  for (size_t I = From; I < Events.size(); ++I) {
    if (Events[I].rfind(Prefix, 0) == 0) return I;
  }
  return Events.size();
}

// Two answers are queued. The first holds job A's file list open until Release is set; the second
// serves job B. While A's dialog is open, B has neither cleared the list nor even sent its query.
// After release, rows are numbered 1 to 4 across both jobs, and each job's files land in its own
// directory.
TEST_F(Job, SecondJobWaitsForTheFileListThenGetsItsOwnRows) {
  TScriptedServer VideosA({Serve(Video(1)), Serve(Video(2))});
  TScriptedServer VideosB({Serve(Video(3)), Serve(Video(4))});
  std::string A1 = VideosA.URL("/a1.mp4"), A2 = VideosA.URL("/a2.mp4");
  std::string B1 = VideosB.URL("/b1.mp4"), B2 = VideosB.URL("/b2.mp4");
  TScriptedServer Service(
      {Serve(Entry("a1", A1) + Entry("a2", A2)), Serve(Entry("b1", B1) + Entry("b2", B2))});
  TTempDir DirB;
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  Ui.Answer([&, Released](const std::vector<TFileListRow>& Shown, std::string& D,
                          std::vector<TFileListRow>& Rows) {
    Released.wait();  // the first job keeps its dialog open
    D = Dir.Path();
    Rows = Shown;
    return true;
  });
  Ui.Answer(FakeJobUi::ConfirmAll(DirB.Path()));

  size_t RecordsBefore = DownloadRecords.Count();
  std::thread JobA([&] { DownloadJobProc(Ui, "http://page/a", Service.URL("/parse.php")); });
  // B starts only once A's dialog is showing, so the held dialog is A's.
  bool AShowing = Ui.WaitUntil([&] { return Ui.FileListsShown().size() == 1; });
  std::thread JobB([&] { DownloadJobProc(Ui, "http://page/b", Service.URL("/parse.php")); });
  // A fixed wait gives B time to run ahead if nothing held it. The counts read next must still
  // show only A's clear and A's query.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // Meanwhile the second job has neither emptied nor filled the list, nor even asked.
  size_t ClearsWhileHeld = CountEvents(Ui, "ClearFileList");
  size_t QueriesWhileHeld = Service.ConnectionCount();
  Release.set_value();
  JobA.join();
  JobB.join();

  EXPECT_TRUE(AShowing);
  EXPECT_EQ(ClearsWhileHeld, 1u);
  EXPECT_EQ(QueriesWhileHeld, 1u);
  // Index 0 is A's own clear, so the search for the second clear starts at 1. A's dialog must have
  // been answered before that second clear.
  EXPECT_LT(FirstEvent(Ui, "FileList OK"), FirstEvent(Ui, "ClearFileList", 1));
  EXPECT_EQ(Shown(Ui, 1), (Lines{"b1.mp4|" + B1, "b2.mp4|" + B2}));

  auto Rows = Ui.Rows();
  ASSERT_EQ(Rows.size(), 4u);
  Lines A, B, Numbers;
  for (const auto& Row : Rows) {
    Numbers.push_back(Row.Caption);
    (Row.SubItems[3] == "http://page/a" ? A : B).push_back(Row.SubItems[4]);
    EXPECT_EQ(Row.SubItems[0], "完成");
  }
  EXPECT_EQ(Numbers, (Lines{"1", "2", "3", "4"}));
  // DownloadRecords outlives each test, so only its growth is compared.
  EXPECT_EQ(DownloadRecords.Count(), RecordsBefore + 4);  // one kept record per row
  EXPECT_EQ(A, (Lines{A1, A2}));
  EXPECT_EQ(B, (Lines{B1, B2}));
  EXPECT_EQ(ReadAll(Dir / "a1.mp4"), Video(1));
  EXPECT_EQ(ReadAll(Dir / "a2.mp4"), Video(2));
  EXPECT_EQ(ReadAll(DirB / "b1.mp4"), Video(3));
  EXPECT_EQ(ReadAll(DirB / "b2.mp4"), Video(4));
}

// Holding the save dialog, unlike holding the file list, does not stop the second job from
// querying. B logs its resolved address, yet no second save dialog appears until A's is answered.
TEST_F(Job, SecondJobWaitsForTheSaveDialog) {
  TScriptedServer VideosA({Serve(Video(1))}), VideosB({Serve(Video(2))});
  std::string U1 = VideosA.URL("/1.mp4"), U2 = VideosB.URL("/2.mp4");
  TScriptedServer Service({Serve(Entry("first", U1)), Serve(Entry("second", U2))});
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  Ui.Answer([&, Released](const std::string&, const std::string&, std::string& Path) {
    Released.wait();  // the first job keeps its dialog open
    Path = Dir / "first.mp4";
    return true;
  });
  Ui.Answer(FakeJobUi::SaveAs(Dir / "second.mp4"));

  std::thread JobA([&] { DownloadJobProc(Ui, "http://page/a", Service.URL("/parse.php")); });
  bool AShowing = Ui.WaitUntil([&] { return Ui.SaveDialogs().size() == 1; });
  std::thread JobB([&] { DownloadJobProc(Ui, "http://page/b", Service.URL("/parse.php")); });
  // The second job resolves its page meanwhile, but does not reach the dialog.
  bool BResolved = Ui.WaitUntil([&] { return CountEvents(Ui, "AddLog " + U2) == 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t ShownWhileHeld = Ui.SaveDialogs().size();
  Release.set_value();
  JobA.join();
  JobB.join();

  EXPECT_TRUE(AShowing);
  EXPECT_TRUE(BResolved);
  EXPECT_EQ(ShownWhileHeld, 1u);
  EXPECT_EQ(RowPaths(Ui).size(), 2u);
  EXPECT_EQ(ReadAll(Dir / "first.mp4"), Video(1));
  EXPECT_EQ(ReadAll(Dir / "second.mp4"), Video(2));
}

TEST(StartDownloadJob, RunsDetachedOnItsOwnCopyOfTheAddress) {
  // The windows outlive the detached job, as the program's do.
  static std::vector<std::unique_ptr<FakeJobUi>> Kept;
  FakeJobUi& Ui = *Kept.emplace_back(std::make_unique<FakeJobUi>());
  TScriptedServer Service({Serve("")});
  std::string Page = "http://page/own";
  ASSERT_TRUE(StartDownloadJob(Ui, Page, Service.URL("/parse.php")));
  // Page is changed right after the start, yet the query must still carry the first text, so the
  // job cannot be reading the caller's string.
  Page.assign("http://page/changed");
  ASSERT_TRUE(Ui.WaitUntil([&] { return !Ui.Log().empty(); }));
  EXPECT_EQ(Ui.Log(), Lines{NoVideo});
  ASSERT_EQ(Service.Requests().size(), 1u);
  EXPECT_NE(Service.Requests()[0].find("&kw=http://page/own HTTP/1.1\r\n"), std::string::npos);
}

// The job thread takes its copy of the address inside the job's error guard: a failing
// allocation there is the job's error, not the end of the process.
TEST(StartDownloadJob, AllocationFailureAsTheThreadStartsEndsOnlyTheJob) {
  static std::vector<std::unique_ptr<FakeJobUi>> Kept;
  FakeJobUi& Ui = *Kept.emplace_back(std::make_unique<FakeJobUi>());
  TScriptedServer Service({Serve("")});
  std::string Page = "http://page/" + std::string(5000, 'p');
  ArmingThread = std::this_thread::get_id();
  // FailSize is Page.size() + 1, the page text plus its terminating zero, so the first allocation
  // of that size on another thread fails. ArmingThread is stored before FailSize, so no allocation
  // by this thread can trip it meanwhile.
  FailSize = Page.size() + 1;
  ASSERT_TRUE(StartDownloadJob(Ui, Page, Service.URL("/parse.php")));
  bool Logged = Ui.WaitUntil([&] { return !Ui.Log().empty(); });
  // Disarmed before any assertion, so an allocation that never happened cannot fail some later,
  // unrelated one.
  FailSize = 0;
  ASSERT_TRUE(Logged);
  auto Log = Ui.Log();
  ASSERT_EQ(Log.size(), 1u);
  // Either outcome passes. If no allocation of that size happened on another thread, the job runs
  // normally to the no-video line. Otherwise the job logs the bad_alloc as its error, and the
  // process goes on.
  EXPECT_TRUE(Log[0] == NoVideo || Log[0] == "下载任务出错:std::bad_alloc") << Log[0];
}

// One way the fake windows can fail. Call names the call that throws. Entries picks a reply with
// one entry (save dialog route) or two (file list route). Logged is the text expected after the
// error prefix.
struct Failure {
  const char* Call;  // the call of the windows that fails
  int Entries;
  std::function<void()> Throw;
  std::string Logged;
};

void PrintTo(const Failure& F, std::ostream* Os) {
  *Os << F.Call << " " << F.Logged;
}

class JobError : public Job, public ::testing::WithParamInterface<Failure> {};

// The failing job ends with one line naming the error; the dialog it held is free again for
// the next job, which runs to its end.
TEST_P(JobError, IsLoggedAndTheNextJobRuns) {
  const Failure& F = GetParam();
  TScriptedServer Videos({Serve(Video(1)), Serve(Video(2))});
  std::string U1 = Videos.URL("/1.mp4"), U2 = Videos.URL("/2.mp4");
  std::string Reply = F.Entries == 1 ? Entry("x", U1) : Entry("x", U1) + Entry("y", U2);
  TScriptedServer Service({Serve(Reply), Serve(Reply)});
  std::atomic<bool> Thrown{false};
  Ui.BeforeEachCall([&](const std::string& Call) {
    // Only the first matching call throws; the exchange lets the second job pass untouched.
    if (Call == F.Call && !Thrown.exchange(true)) F.Throw();
  });
  auto AnswerOnce = [&] {
    if (F.Entries == 1)
      Ui.Answer(FakeJobUi::SaveAs(Dir / "single.mp4"));
    else
      Ui.Answer(FakeJobUi::ConfirmAll(Dir.Path()));
  };
  // Each run takes one queued answer, so another is queued before the second run.
  AnswerOnce();
  Run(Service);
  EXPECT_TRUE(Thrown);
  ASSERT_FALSE(Ui.Log().empty());
  EXPECT_EQ(Ui.Log()[0], "下载任务出错:" + F.Logged);
  EXPECT_EQ(CountEvents(Ui, "AddLog 下载任务出错"), 1u);
  size_t RowsBefore = Ui.Rows().size();

  AnswerOnce();
  // The second job finishing within 30 seconds shows that the failing job released the dialog it
  // held. All of its rows must be added and the last one finished.
  ASSERT_TRUE(FinishesWithin([&] { Run(Service); }, 30)) << "the dialog stayed held";
  auto Rows = Ui.Rows();
  ASSERT_EQ(Rows.size(), RowsBefore + F.Entries);
  EXPECT_EQ(Rows.back().SubItems[0], "完成");
}

// A standard exception is logged as its type and text, a bad_alloc as its type alone, and a thrown
// int as a fixed text with no type.
INSTANTIATE_TEST_SUITE_P(
    Table, JobError,
    ::testing::Values(Failure{"ShowFileList", 2, [] { throw std::runtime_error("boom"); },
                              "std::runtime_error: boom"},
                      Failure{"ShowSaveDialog", 1, [] { throw std::invalid_argument("stoi"); },
                              "std::invalid_argument: stoi"},
                      Failure{"AddQueueRow", 2, [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                      Failure{"AppendFileListRow", 2, [] { throw 42; }, "未知错误"}));

}  // namespace
