// The main window: layout, start command, log, record messages, link, error handling.
#include <QDesktopServices>
#include <QHeaderView>
#include <QSignalSpy>
#include <QUrl>
#include <stdexcept>

#include "QtTestSupport.h"
#include "dialogs/AppMessage.h"
#include "dialogs/UnitFileList.h"
#include "main/QtJobUi.h"
#include "main/UnitPub.h"
#include "main/UnitVideoDownloadMain.h"

namespace {

// Builds one string per column of Item, in column order, so a whole queue row can be checked with
// a single QStringList comparison; the list is only as long as the item's own column count.
QStringList Cells(QTreeWidgetItem* Item) {
  QStringList Texts;
  for (int Column = 0; Column < Item->columnCount(); ++Column) Texts << Item->text(Column);
  return Texts;
}

// Receives the URLs that the link label opens.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Every URL handed to Open, in arrival order; the link test compares the first entry and then
  // the count.
  QList<QUrl> Opened;
 public slots:
  // QDesktopServices::setUrlHandler reaches this slot by the name "Open", so renaming it or
  // changing its signature stops the catcher from receiving anything.
  void Open(const QUrl& Url) { Opened << Url; }
};

// A widget whose event handler fails.
class TFailingWidget : public QWidget {
 protected:
  // Throws for any custom event; the error test posts a QEvent::User and expects this exact
  // message text in the box.
  void customEvent(QEvent*) override { throw std::runtime_error("事件失败: boom"); }
};

}  // namespace

// Qt Test runs each private slot as a test function, with init before and cleanup after each one,
// so every test starts with a new window, file list and job UI.
class TMainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFormMain> Form;
  std::unique_ptr<TFormFileList> FileList;
  std::unique_ptr<TQtJobUi> Ui;
  // Every URL the form's job starter received, in order; no real download is started.
  QStringList Started;

 private slots:
  // Form and FileList are created before Ui because Ui is constructed from both.
  void init() {
    Form = std::make_unique<TFormMain>();
    FileList = std::make_unique<TFormFileList>();
    Ui = std::make_unique<TQtJobUi>(*Form, *FileList);
    Started.clear();
    // Replaces job starting with a recorder, so a test sees which addresses a start press would
    // have launched.
    Form->SetJobStarter([this](const std::string& URL) { Started << QString::fromStdString(URL); });
  }
  // Teardown runs in the reverse order of init: Ui goes first because it was built from the other
  // two.
  void cleanup() {
    Ui.reset();
    FileList.reset();
    Form.reset();
  }

  void Layout() {
    QCOMPARE(Form->windowTitle(), QStringLiteral("Velmora视频文件下载"));
    QCOMPARE(Form->size(), QSize(735, 556));
    QCOMPARE(Form->Label1->text(), QStringLiteral("下载的视频页面URL："));
    QCOMPARE(Form->btnStart->text(), QStringLiteral("开始下载"));
    QVERIFY(!Form->btnStart->isDefault() && !Form->btnStart->autoDefault());
    QCOMPARE(Form->edtURL->geometry(), QRect(144, 16, 361, 21));
    QCOMPARE(Form->GroupBox1->title(), QStringLiteral("Log日志"));
    QCOMPARE(Form->GroupBox2->title(), QStringLiteral("下载队列"));
    QVERIFY(Form->Label2->text().startsWith(QStringLiteral("支持网站：土豆网 优酷网")));

    const QStringList Captions = {"队列",     "状态",    "视频大小", "视频进度",
                                  "获取路径", "视频URL", "本地路径"};
    const int Widths[] = {50, 50, 80, 80, 150, 150, 150};
    QCOMPARE(Form->lvList->columnCount(), 7);
    for (int Column = 0; Column < 7; ++Column) {
      QCOMPARE(Form->lvList->headerItem()->text(Column), Captions[Column]);
      QCOMPARE(Form->lvList->columnWidth(Column), Widths[Column]);
    }
    QCOMPARE(Form->lvList->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(Form->lvList->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!Form->lvList->rootIsDecorated());
    QVERIFY(!Form->mLog->isReadOnly());
    QCOMPARE(Form->mLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Form->mLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The queue sits above the log, which starts 105 high and keeps at least 30.
    QCOMPARE(Form->Splitter1->orientation(), Qt::Vertical);
    QCOMPARE(Form->Splitter1->widget(0), Form->GroupBox2);
    QCOMPARE(Form->Splitter1->widget(1), Form->GroupBox1);
    // Splitter and status bar heights are only settled once the window has been shown and exposed.
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    QCOMPARE(Form->GroupBox1->height(), 105);
    QCOMPARE(Form->GroupBox1->minimumHeight(), 30);
    QCOMPARE(Form->StatusBar1->height(), 19);

    // Tab order: address, start, log, queue.
    Form->edtURL->setFocus();
    // Focus arrives through the event loop, so the tab walk waits until the address field really
    // has it.
    QVERIFY(QTest::qWaitFor([&] { return Form->edtURL->hasFocus(); }));
    for (QWidget* Next : {static_cast<QWidget*>(Form->btnStart), static_cast<QWidget*>(Form->mLog),
                          static_cast<QWidget*>(Form->lvList)}) {
      // Each Tab is sent to whichever widget holds focus now, so a wrong step shows up at the
      // first widget out of order.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Next);
    }
  }

  void FormCreatePutsTheLinkOnTheStatusBar() {
    QCOMPARE(Form->lblLink->parentWidget(), Form->StatusBar1);
    QCOMPARE(Form->lblLink->geometry(), QRect(204, 4, 170, 13));
    QCOMPARE(Form->lblLink->text(), QStringLiteral(VELMORA_MAKER_URL));
    QCOMPARE(Form->lblLink->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(Form->lblLink->font().underline());
  }

  void StartCommand_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Log");
    QTest::addColumn<QStringList>("Jobs");
    QTest::newRow("empty") << "" << QStringLiteral("非法URL!->") << QStringList();
    QTest::newRow("leading blank")
        << " http://a/v" << QStringLiteral("非法URL!-> http://a/v") << QStringList();
    QTest::newRow("capitals") << "HTTP://a/v" << QStringLiteral("非法URL!->HTTP://a/v")
                              << QStringList();
    QTest::newRow("https") << "https://a/v" << QStringLiteral("非法URL!->https://a/v")
                           << QStringList();
    QTest::newRow("five bytes") << "http:" << QString() << QStringList{"http:"};
    QTest::newRow("trailing blanks")
        << "http://a/页面  " << QString() << QStringList{"http://a/页面  "};
  }
  void StartCommand() {
    QFETCH(QString, Typed);
    QFETCH(QString, Log);
    QFETCH(QStringList, Jobs);
    Form->edtURL->setText(Typed);
    QTest::mouseClick(Form->btnStart, Qt::LeftButton);
    QCOMPARE(Form->mLog->toPlainText(), Log);
    QCOMPARE(Started, Jobs);
    // CurrentPageURL takes the typed text even when the address is refused.
    QCOMPARE(QString::fromStdString(CurrentPageURL), Typed);
    QVERIFY(Form->btnStart->isEnabled());
  }

  void TwoPressesStartTwoJobsWithTheirOwnAddress() {
    Form->edtURL->setText("http://a/1");
    Form->btnStart->click();
    Form->edtURL->setText("http://b/2");
    Form->btnStart->click();
    QCOMPARE(Started, (QStringList{"http://a/1", "http://b/2"}));
    QVERIFY(Form->mLog->toPlainText().isEmpty());
  }

  // Each AddLog line goes above the earlier ones, so A, B, C reads back as C, B, A.
  void AddLogPutsTheNewestLineFirst() {
    Form->AddLog("A");
    Form->AddLog("B");
    Form->AddLog("C 中文");
    QCOMPARE(Form->mLog->toPlainText(), QStringLiteral("C 中文\nB\nA"));

    // An undo in the log never takes back the program's lines.
    Form->mLog->setFocus();
    // With only program lines in the log, an undo leaves the text as it was.
    QTest::keyClick(Form->mLog, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Form->mLog->toPlainText(), QStringLiteral("C 中文\nB\nA"));
    Form->mLog->moveCursor(QTextCursor::End);
    // After the user types "x" and the program adds D, an undo must still leave every program line
    // in place.
    QTest::keyClicks(Form->mLog, "x");
    Form->AddLog("D");
    QTest::keyClick(Form->mLog, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Form->mLog->toPlainText().startsWith(QStringLiteral("D\nC 中文\nB\nA")));
  }

  // A null record or an unknown message id leaves both the log and the queue untouched.
  void RecordMessagesWithoutRecordChangeNothing() {
    TQueueRow* Row = Ui->AddQueueRow("http://p", "http://v", "/tmp/f");
    Form->AddLog("old");
    TDownloadRecord Record;
    Record.ListItem = Row;
    Record.LogText = "never";
    Form->SendMessage(WM_DOWNLOAD_LOG, nullptr);
    Form->SendMessage(WM_DOWNLOAD_DONE, nullptr);
    Form->SendMessage(0x0400, &Record);  // not one of the two
    QCOMPARE(Form->mLog->toPlainText(), QStringLiteral("old"));
    // A fresh row shows its queue number, "wait", a dash for size and progress, then the three
    // addresses.
    QCOMPARE(Cells(Form->lvList->topLevelItem(0)),
             (QStringList{"1", "wait", "-", "-", "http://p", "http://v", "/tmp/f"}));

    // With a record: the status cell alone changes, the log stays.
    Form->SendMessage(WM_DOWNLOAD_DONE, &Record);
    QCOMPARE(Form->mLog->toPlainText(), QStringLiteral("old"));
    QCOMPARE(Cells(Form->lvList->topLevelItem(0)),
             (QStringList{"1", "完成", "-", "-", "http://p", "http://v", "/tmp/f"}));
  }

  // A job thread reaches the windows only through blocking calls that run on the UI thread.
  void JobThreadQueuesRowsAndSendsMessages() {
    // One row already exists, so the job's row is numbered 2, after it.
    Form->lvList->addTopLevelItem(new QTreeWidgetItem({"earlier"}));
    // Everything inside runs as a job thread; the Ui calls and SendMessage block until the UI
    // thread has handled them.
    RunAsJob([&] {
      Ui->AddLog("resolved");
      TQueueRow* Row = Ui->AddQueueRow("http://page", "http://v/a.mp4", "/d/a.mp4");
      TDownloadRecord Record;
      Record.OwnerWnd = Ui->OwnerWindow();
      Record.ListItem = Row;
      // Sub-item index i fills column i+1: the status written here is later replaced by "完成", and
      // indexes 1 and 2 fill size and progress.
      Row->SetSubItem(0, "downloading");
      Record.LogText = "download:http://v/a.mp4";
      Record.OwnerWnd->SendMessage(WM_DOWNLOAD_LOG, &Record);
      Row->SetSubItem(1, "1234");
      Row->SetSubItem(2, "1234");
      Record.OwnerWnd->SendMessage(WM_DOWNLOAD_DONE, &Record);
      // Index 6 would be an eighth column; the final row shows the text is dropped.
      Row->SetSubItem(6, "out of range");
    });
    QCOMPARE(Form->lvList->topLevelItemCount(), 2);
    QCOMPARE(
        Cells(Form->lvList->topLevelItem(1)),
        (QStringList{"2", "完成", "1234", "1234", "http://page", "http://v/a.mp4", "/d/a.mp4"}));
    // Only the LOG message adds text; the DONE message changes the status alone.
    QCOMPARE(Form->mLog->toPlainText(), QStringLiteral("download:http://v/a.mp4\nresolved"));
  }

  void LinkOpensTheTrimmedCaptionAndFailureIsShown() {
    TUrlCatcher Catcher;
    // Routes every http URL to the catcher instead of a browser until unsetUrlHandler below.
    QDesktopServices::setUrlHandler("http", &Catcher, "Open");
    Form->lblLink->setText(" \thttp://127.0.0.1:1/maker \n");
    QTest::mouseClick(Form->lblLink, Qt::LeftButton);
    QCOMPARE(Catcher.Opened, QList<QUrl>{QUrl("http://127.0.0.1:1/maker")});

    // A caption of blanks leaves nothing to open, so a message box with the application title
    // appears.
    Form->lblLink->setText("   ");
    TSeenBox Box = AnswerMessageBox([&] { QTest::mouseClick(Form->lblLink, Qt::LeftButton); });
    QVERIFY(Box.Shown);
    QVERIFY(Box.Text.startsWith(QStringLiteral("无法打开网址")));
    QCOMPARE(Box.Title, ApplicationTitle());

    // After a failure the link still opens addresses: this one makes the second entry.
    Form->lblLink->setText("http://127.0.0.1:1/again");
    QTest::mouseClick(Form->lblLink, Qt::LeftButton);
    QCOMPARE(Catcher.Opened.size(), 2);
    QDesktopServices::unsetUrlHandler("http");
  }

  void ErrorInAnEventHandlerIsShownAndTheProgramGoesOn() {
    TFailingWidget Failing;
    TSeenBox Box = AnswerMessageBox([&] {
      QCoreApplication::postEvent(&Failing, new QEvent(QEvent::User));
      // Delivers the posted event at once, inside the lambda, while AnswerMessageBox is watching
      // for the box.
      QCoreApplication::sendPostedEvents(&Failing);
    });
    QVERIFY(Box.Shown);
    QCOMPARE(Box.Text, QStringLiteral("事件失败: boom"));
    QCOMPARE(Box.Title, QStringLiteral("main_window_test"));
    QCOMPARE(Box.Buttons, 1);
    bool Later = false;
    // The timer only fires if the event loop still dispatches after the error, proving the program
    // goes on.
    QTimer::singleShot(0, [&] { Later = true; });
    QVERIFY(QTest::qWaitFor([&] { return Later; }));
  }
};

// The classes in this file declare Q_OBJECT, so the moc output included below must follow them.
VELMORA_QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
