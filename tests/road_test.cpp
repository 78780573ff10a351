// The whole road in real windows: a page address typed into the main window, the resolving
// service and the video server scripted on loopback, the dialogs answered by the test.
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <map>

#include "QtTestSupport.h"
#include "dialogs/UnitFileList.h"
#include "job/UnitDownloadJob.h"
#include "main/QtJobUi.h"
#include "main/UnitVideoDownloadMain.h"
#include "tests/ScriptedServer.h"

namespace {

// Builds a complete 200 response whose Content-Length is the byte count of Body, so each UTF-8
// Chinese character counts as three bytes; "Connection: close" ends the exchange with the body.
std::string Reply(const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) +
         "\r\nConnection: close\r\n\r\n" + Body;
}

// A file served in pieces with pauses, so the row is seen while it downloads.
TScript Video(uint64_t Size, uint64_t Seed) {
  TScript Script;
  Script.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Size) + "\r\n\r\n");
  // The first half is generated from offset 0, then a 150 ms pause keeps the row in its
  // downloading state. For example, Size 123457 sends 61728 bytes, pauses, then the remaining
  // 61729.
  Script.SendGenerated(Size / 2, Seed).Pause(150);
  // The rest of the stream from the middle: send it as bytes of the same stream.
  Script.Send(GeneratedBytes(Seed, Size / 2, Size - Size / 2));
  return Script;
}

// Reads the whole file as raw bytes; a missing file yields an empty string, so the later
// comparison fails instead of throwing.
std::string FileBytes(const QString& Path) {
  std::ifstream In(Path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace

class TRoadTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFormMain> Form;
  std::unique_ptr<TFormFileList> FileList;
  std::unique_ptr<TQtJobUi> Ui;
  std::string ServiceURL;
  QTemporaryDir Temp;
  // Keyed by row index across all cases, since rows from earlier cases stay in the list.
  std::map<int, QStringList> StatusSeen;  // row -> every status it showed, in order
  // Watchdog state: the modal last seen and how long it has stayed the same one.
  QPointer<QWidget> StrayModal;
  QElapsedTimer StrayModalSince;

  // The job starter reads ServiceURL when the click runs, so each case sets ServiceURL before
  // calling this.
  void Start(const QString& PageURL) {
    Form->edtURL->setText(PageURL);
    QTest::mouseClick(Form->btnStart, Qt::LeftButton);
  }
  // The row must already exist, which is why every caller first waits for the row count.
  QString Cell(int Row, int Column) { return Form->lvList->topLevelItem(Row)->text(Column); }

 private slots:
  void initTestCase() {
    // The windows live as long as the program would; jobs hold on to them.
    Form = std::make_unique<TFormMain>();
    FileList = std::make_unique<TFormFileList>(Form.get());
    // Declared after Form and FileList, so it is destroyed before the windows it refers to.
    Ui = std::make_unique<TQtJobUi>(*Form, *FileList);
    Form->SetJobStarter([this](const std::string& PageURL) {
      // Inside the lambda, a false result records a failure in whichever case is running and
      // returns only from the lambda.
      QVERIFY(StartDownloadJob(*Ui, PageURL, ServiceURL));
    });
    connect(Form->lvList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Col) {
      if (Col != 1) return;
      QStringList& Seen = StatusSeen[Form->lvList->indexOfTopLevelItem(Item)];
      // Only a change of text is appended, so repeated itemChanged signals with the same status
      // leave the history as wait, downloading, 完成.
      if (Seen.isEmpty() || Seen.last() != Item->text(1)) Seen << Item->text(1);
    });
    Form->show();
    // A dialog that no answer expects (a failed case) is closed after a while, so the case
    // fails instead of hanging.
    auto* Watchdog = new QTimer(this);
    connect(Watchdog, &QTimer::timeout, this, [this] {
      QWidget* Modal = QApplication::activeModalWidget();
      // Any new modal, or none, restarts the clock. For example, a dialog first seen at 0 s is
      // rejected at the first tick after 15 s, between 15.0 and 15.1 s.
      if (Modal != StrayModal) StrayModalSince.restart();
      StrayModal = Modal;
      // Only QDialog modals are rejected; other modal widgets are left open.
      if (auto* Dialog = qobject_cast<QDialog*>(Modal); Dialog && StrayModalSince.hasExpired(15000))
        Dialog->reject();
    });
    StrayModalSince.start();
    Watchdog->start(100);
  }

  void SeveralFilesThroughTheFileListDialog() {
    const uint64_t SizeA = 300000, SizeB = 123457;
    TScriptedServer Videos({Video(SizeA, 1), Video(SizeB, 2)});
    const std::string A = Videos.URL("/v/a.mp4?k=1"), B = Videos.URL("/v/b"),
                      Dropped = Videos.URL("/v/c.mp4");
    // One reply carries three entries, with and without line breaks between fields. The second
    // entry is offered but then deleted in the dialog.
    TScriptedServer Service({TScript().Send(Reply("<$>\r\n<N>第一段\r\n<P>x\r\n<U>" + A +
                                                  "\r\n<C>\r\n<$><N>dropped<P>y<U>" + Dropped +
                                                  "<X>\r\n<$><N>第二段<P>z<U>" + B + "<C>"))});
    ServiceURL = Service.URL("/parse.php");
    const QString Page = QStringLiteral("http://video.example/play?id=7&t=页");
    const QString Dir = Temp.path() + "/several";
    QDir().mkpath(Dir);

    QStringList Offered;
    // The answer is registered before Start because the dialog opens while the job runs.
    WhenModal<TFormFileList>([&](TFormFileList* Shown) {
      for (int Row = 0; Row < Shown->lvFileList->topLevelItemCount(); ++Row)
        Offered << Shown->lvFileList->topLevelItem(Row)->text(0) + " " +
                       Shown->lvFileList->topLevelItem(Row)->text(1);
      Shown->edtDir->setText(Dir);
      // Row 1 is the entry named "dropped"; deleting it leaves A and B to download.
      Shown->lvFileList->topLevelItem(1)->setSelected(true);
      Shown->NDelete->trigger();
      Shown->btnOk->click();
    });
    Start(Page);
    QTRY_COMPARE_WITH_TIMEOUT(Form->lvList->topLevelItemCount(), 2, 20000);
    // Waits until row 1 reaches 完成; row 0 is then compared without its own wait.
    QTRY_COMPARE_WITH_TIMEOUT(Cell(1, 1), QStringLiteral("完成"), 20000);

    // The offered names show that a path ending in .mp4 gives .mp4 even with a query, while "/v/b"
    // gives .flv.
    QCOMPARE(Offered, (QStringList{"第一段.mp4 " + QString::fromStdString(A),
                                   "dropped.mp4 " + QString::fromStdString(Dropped),
                                   "第二段.flv " + QString::fromStdString(B)}));
    const QString PathA = Dir + "/第一段.mp4", PathB = Dir + "/第二段.flv";
    // Expected columns: the queue number counted from 1, the status, the size twice, the page, the
    // video address and the saved path.
    const QStringList RowA = {"1",
                              "完成",
                              QString::number(SizeA),
                              QString::number(SizeA),
                              Page,
                              QString::fromStdString(A),
                              PathA};
    const QStringList RowB = {"2",
                              "完成",
                              QString::number(SizeB),
                              QString::number(SizeB),
                              Page,
                              QString::fromStdString(B),
                              PathB};
    for (int Column = 0; Column < 7; ++Column) {
      QCOMPARE(Cell(0, Column), RowA[Column]);
      QCOMPARE(Cell(1, Column), RowB[Column]);
    }
    const QStringList Lifecycle = {"wait", "downloading", "完成"};
    QCOMPARE(StatusSeen[0], Lifecycle);
    QCOMPARE(StatusSeen[1], Lifecycle);
    // The expected log reads newest first. From the bottom up, it shows the three parsed addresses
    // in the service's order, then the downloads of A and of B.
    QCOMPARE(Form->mLog->toPlainText(),
             QString::fromStdString("download:" + B + "\ndownload:" + A + "\n" + B + "\n" +
                                    Dropped + "\n" + A));
    // A match from offset 0 proves that both halves, sent on either side of the pause, were joined
    // in order.
    QVERIFY(FileBytes(PathA) == GeneratedBytes(1, 0, SizeA));
    QVERIFY(FileBytes(PathB) == GeneratedBytes(2, 0, SizeB));
    const std::vector<std::string> Requests = Service.Requests();
    QCOMPARE(Requests.size(), size_t(1));
    // rfind(..., 0) == 0 is a prefix test. The request is a single GET with empty flag and format,
    // and the page address follows kw unescaped.
    QVERIFY(Requests[0].rfind(
                "GET /parse.php?flag=&format=&kw=" + Page.toStdString() + " HTTP/1.1\r\n", 0) == 0);
  }

  // Runs after the first case: queue numbers go on from there.
  void OneFileThroughTheSaveDialog() {
    // 196613 bytes: three 65536-byte blocks plus a 5-byte tail, split by Video into 98306 and
    // 98307 bytes.
    const uint64_t Size = 65536 * 3 + 5;
    TScriptedServer Videos({Video(Size, 3)});
    const std::string File = Videos.URL("/one.mp4");
    TScriptedServer Service({TScript().Send(Reply("<$><N>单个<P>x<U>" + File + "<C>"))});
    ServiceURL = Service.URL("/parse.php");
    const QString Page = QStringLiteral("http://video.example/one");
    const QString Chosen = Temp.path() + "/chosen";
    // The new row's index is RowsBefore, and its queue number is RowsBefore + 1. For example,
    // after the first case's two rows it is row 2, shown as "3".
    const int RowsBefore = Form->lvList->topLevelItemCount();

    QString Proposed;
    // A single entry brings the save dialog instead of the file list.
    WhenModal<QFileDialog>([&](QFileDialog* Save) {
      auto* Name = Save->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(Name != nullptr);
      Proposed = Name->text();
      Name->setText(Chosen);  // the default suffix completes it
      static_cast<QDialog*>(Save)->accept();
    });
    Start(Page);
    QTRY_COMPARE_WITH_TIMEOUT(Form->lvList->topLevelItemCount(), RowsBefore + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Cell(RowsBefore, 1), QStringLiteral("完成"), 20000);

    // The proposed name is the entry's name without a suffix.
    QCOMPARE(Proposed, QStringLiteral("单个"));
    QCOMPARE(Cell(RowsBefore, 0), QString::number(RowsBefore + 1));
    QCOMPARE(Cell(RowsBefore, 2), QString::number(Size));
    QCOMPARE(Cell(RowsBefore, 3), QString::number(Size));
    QCOMPARE(Cell(RowsBefore, 6), Chosen + ".mp4");
    QCOMPARE(StatusSeen[RowsBefore], (QStringList{"wait", "downloading", "完成"}));
    QVERIFY(Form->mLog->toPlainText().startsWith(
        QString::fromStdString("download:" + File + "\n" + File + "\n")));
    QVERIFY(FileBytes(Chosen + ".mp4") == GeneratedBytes(3, 0, Size));
  }

  // A second job started while the first holds the file list dialog waits for it, then gets
  // the dialog with its own rows; queue numbers follow the order in which rows were added.
  void TwoJobsShareTheFileListDialog() {
    const uint64_t Size = 70001;
    // Every file has its own seed, so each saved file can be traced to its source.
    TScriptedServer Videos1({Video(Size, 11), Video(Size, 12)});
    TScriptedServer Videos2({Video(Size, 21), Video(Size, 22)});
    auto Entries = [](TScriptedServer& Videos, const std::string& Name) {
      return Reply("<$><N>" + Name + "1<P>x<U>" + Videos.URL("/1.mp4") + "<C>\r\n<$><N>" + Name +
                   "2<P>x<U>" + Videos.URL("/2.mp4") + "<C>");
    };
    TScriptedServer Service1({TScript().Send(Entries(Videos1, "甲"))});
    TScriptedServer Service2({TScript().Send(Entries(Videos2, "乙"))});
    const QString Dir = Temp.path() + "/two-jobs";
    QDir().mkpath(Dir);
    const int RowsBefore = Form->lvList->topLevelItemCount();

    QStringList FirstRows, FirstRowsLater, SecondRows;
    size_t SecondQueriesMeanwhile = 99;
    WhenModal<TFormFileList>([&](TFormFileList* Shown) {
      FirstRows = {Shown->lvFileList->topLevelItem(0)->text(0),
                   Shown->lvFileList->topLevelItem(1)->text(0)};
      ServiceURL = Service2.URL("/parse.php");
      Start("http://video.example/second");
      // Lets the second job run as far as it can while the first job's dialog stays open.
      QTest::qWait(300);  // the second job runs meanwhile, as far as it may
      SecondQueriesMeanwhile = Service2.ConnectionCount();
      FirstRowsLater = {Shown->lvFileList->topLevelItem(0)->text(0),
                        Shown->lvFileList->topLevelItem(1)->text(0)};
      Shown->edtDir->setText(Dir);
      // Registered before OK, because clicking OK lets the waiting second job open the dialog
      // again.
      WhenModal<TFormFileList>([&](TFormFileList* Again) {
        for (int Row = 0; Row < Again->lvFileList->topLevelItemCount(); ++Row)
          SecondRows << Again->lvFileList->topLevelItem(Row)->text(0);
        Again->btnOk->click();
      });
      // The second dialog is never given a directory, yet its files are expected under Dir as
      // well.
      Shown->btnOk->click();
    });
    // Set after the callback is defined; the callback switches ServiceURL to Service2 only once
    // the first dialog is open.
    ServiceURL = Service1.URL("/parse.php");
    Start("http://video.example/first");
    QTRY_COMPARE_WITH_TIMEOUT(Form->lvList->topLevelItemCount(), RowsBefore + 4, 20000);
    for (int Row = RowsBefore; Row < RowsBefore + 4; ++Row)
      QTRY_COMPARE_WITH_TIMEOUT(Cell(Row, 1), QStringLiteral("完成"), 20000);

    QCOMPARE(FirstRows, (QStringList{"甲1.mp4", "甲2.mp4"}));
    QCOMPARE(FirstRowsLater, FirstRows);
    // While the first job held the dialog, the second job had not contacted its service at all.
    QCOMPARE(SecondQueriesMeanwhile, size_t(0));
    QCOMPARE(SecondRows, (QStringList{"乙1.mp4", "乙2.mp4"}));
    QMap<QString, int> RowsPerPage;
    for (int Row = RowsBefore; Row < RowsBefore + 4; ++Row) {
      // Queue numbers stay consecutive even though the rows come from two jobs.
      QCOMPARE(Cell(Row, 0), QString::number(Row + 1));
      ++RowsPerPage[Cell(Row, 4)];
    }
    // Counted per page without fixing which rows belong to which job, because only the numbering
    // order is asserted.
    QCOMPARE(RowsPerPage.value("http://video.example/first"), 2);
    QCOMPARE(RowsPerPage.value("http://video.example/second"), 2);
    const std::pair<const char*, uint64_t> Files[] = {
        {"甲1.mp4", 11}, {"甲2.mp4", 12}, {"乙1.mp4", 21}, {"乙2.mp4", 22}};
    for (const auto& [Name, Seed] : Files)
      QVERIFY2(FileBytes(Dir + "/" + QString::fromUtf8(Name)) == GeneratedBytes(Seed, 0, Size),
               Name);
  }

  void RejectedAddressStartsNoJob() {
    const int RowsBefore = Form->lvList->topLevelItemCount();
    // Only the http scheme passes; this address is turned away.
    Start("ftp://video.example/x");
    // The log line is checked without waiting, so the rejection is logged before the click
    // returns.
    QVERIFY(
        Form->mLog->toPlainText().startsWith(QStringLiteral("非法URL!->ftp://video.example/x\n")));
    // Gives a late row time to appear before the count is compared.
    QTest::qWait(100);
    QCOMPARE(Form->lvList->topLevelItemCount(), RowsBefore);
  }
};

VELMORA_QTEST_MAIN(TRoadTest)
#include "road_test.moc"
