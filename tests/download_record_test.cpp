// The download record: its set-up and its run, as the windows see them.
#include <gtest/gtest.h>

#include "tests/ScriptedServer.h"
#include "tests/TransferFixture.h"
#include "transfer/UnitDownload.h"

namespace {

using E = TUiEvent;

// A fresh record starts empty. InitRecord then sets only the row, the address and the path, and
// zeroes both sizes. LogText, Referer and OwnerWnd keep whatever they held, and nothing reaches
// the windows.
TEST(InitRecord, BindsRowAndFileAndResetsCounters) {
  TDownloadRecord Record;
  EXPECT_EQ(Record.LogText, "");
  EXPECT_EQ(Record.VideoURL + Record.Referer + Record.LocalPath, "");
  EXPECT_EQ(Record.VideoSize, 0);
  EXPECT_EQ(Record.ReceivedSize, 0);
  EXPECT_EQ(Record.ListItem, nullptr);
  EXPECT_EQ(Record.OwnerWnd, nullptr);

  TRecordingUi Ui;
  Record.OwnerWnd = &Ui;
  Record.LogText = "kept";
  Record.Referer = "kept too";
  Record.VideoSize = 5;
  Record.ReceivedSize = 6;
  Record.InitRecord(&Ui, "http://h/v.flv", "/tmp/v.flv");
  EXPECT_EQ(Record.ListItem, &Ui);
  EXPECT_EQ(Record.VideoURL, "http://h/v.flv");
  EXPECT_EQ(Record.LocalPath, "/tmp/v.flv");
  EXPECT_EQ(Record.VideoSize, 0);
  EXPECT_EQ(Record.ReceivedSize, 0);
  EXPECT_EQ(Record.LogText, "kept");
  EXPECT_EQ(Record.Referer, "kept too");
  EXPECT_EQ(Record.OwnerWnd, &Ui);
  EXPECT_TRUE(Ui.Events.empty());
}

// Runs one record end to end against a scripted server. Ui serves as both the queue row and the
// owner window, so every cell change and every message lands in one ordered list.
class RunRecord : public ::testing::Test {
 protected:
  void Run(TScriptedServer& Server) {
    URL = Server.URL("/v.flv");
    Record.OwnerWnd = &Ui;
    // InitRecord leaves OwnerWnd alone, so OwnerWnd is set first. The file goes into the private
    // temporary directory.
    Record.InitRecord(&Ui, URL, Dir.Path("v.flv"));
    Record.RunRecord();
  }
  TTempDir Dir;
  TRecordingUi Ui;
  TDownloadRecord Record;
  std::string URL;
};

TEST_F(RunRecord, SuccessEndsWithDone) {
  TScriptedServer Server({TScript().Send(Response("200 OK", {"Content-Length: 4"}) + "flv!")});
  Run(Server);
  // The order is checked as a whole: status cell 0, a log message, size cell 1, received cell 2
  // (both 4 for the four-byte body), then the done message.
  std::vector<E> Want = {{E::kCell, 0, "downloading"},
                         {E::kMessage, WM_DOWNLOAD_LOG, "download:" + URL},
                         {E::kCell, 1, "4"},
                         {E::kCell, 2, "4"},
                         {E::kMessage, WM_DOWNLOAD_DONE, "download:" + URL}};
  EXPECT_EQ(Ui.Events, Want);
  EXPECT_EQ(ReadFile(Dir.Path("v.flv")), "flv!");
  // The file request carries no Referer and asks to keep the connection.
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].find("Referer:"), std::string::npos);
  EXPECT_TRUE(Server.Requests()[0].ends_with("\r\nConnection: Keep-Alive\r\n\r\n"));
}

TEST_F(RunRecord, FailureShowsFailedAndLogsIt) {
  TScriptedServer Server({TScript().Send(Response("404 Not Found", {"Content-Length: 0"}))});
  Run(Server);
  // A 404 leaves no file. Instead of a done message, cell 0 is overwritten and a second log
  // message carries the failure text.
  std::vector<E> Want = {{E::kCell, 0, "downloading"},
                         {E::kMessage, WM_DOWNLOAD_LOG, "download:" + URL},
                         {E::kCell, 0, "失败"},
                         {E::kMessage, WM_DOWNLOAD_LOG, "下载失败:" + URL}};
  EXPECT_EQ(Ui.Events, Want);
  EXPECT_FALSE(FileExists(Dir.Path("v.flv")));
}

// A truncated body is a failure too, after the cells showed what arrived.
TEST_F(RunRecord, TruncatedBodyFails) {
  TScriptedServer Server({TScript().Send(Response("200 OK", {"Content-Length: 10"}) + "flv")});
  Run(Server);
  ASSERT_FALSE(Ui.Events.empty());
  EXPECT_EQ(Ui.Events.back(), (E{E::kMessage, WM_DOWNLOAD_LOG, "下载失败:" + URL}));
  // Cell 0 shows the running text and then the failure text. Cell 2 last showed 3: three of the
  // ten announced bytes arrived.
  EXPECT_EQ(Ui.Cell(0), (std::vector<std::string>{"downloading", "失败"}));
  EXPECT_EQ(Ui.Cell(2).back(), "3");
}

TEST_F(RunRecord, StopFlagLogsStopInsteadOfDone) {
  TScriptedServer Server(
      {TScript().Send(Response("200 OK", {"Content-Length: 100"}) + "part").StaySilent()});
  // StopRequested is global, so it is cleared right after the run and before the first ASSERT can
  // leave the test. The peer sends four of 100 bytes and then stays silent, so only the flag ends
  // the run.
  StopRequested = true;
  Run(Server);
  StopRequested = false;
  ASSERT_FALSE(Ui.Events.empty());
  // With the stop flag the last log message is the stop text, cell 0 never turns to failed, and
  // the four bytes that arrived stay in the file.
  EXPECT_EQ(Ui.Events.back(), (E{E::kMessage, WM_DOWNLOAD_LOG, "中途停止."}));
  EXPECT_EQ(Ui.Cell(0), std::vector<std::string>{"downloading"});
  EXPECT_EQ(ReadFile(Dir.Path("v.flv")), "part");
}

}  // namespace
