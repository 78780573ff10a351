// The file list dialog on its own and as the jobs use it through the program's TJobUi.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>

#include "QtTestSupport.h"
#include "dialogs/AppMessage.h"
#include "dialogs/UnitFileList.h"
#include "main/QtJobUi.h"
#include "main/UnitVideoDownloadMain.h"

namespace {

// Column 0 of every top-level row in display order, i.e. the file names as the dialog shows them.
QStringList Captions(const TFormFileList& Dialog) {
  QStringList Texts;
  for (int Row = 0; Row < Dialog.lvFileList->topLevelItemCount(); ++Row)
    Texts << Dialog.lvFileList->topLevelItem(Row)->text(0);
  return Texts;
}

}  // namespace

// init gives every slot a fresh dialog and cleanup drops it, so no rows, text or result carry from
// one test to the next. Temp is one directory shared by all slots.
class TFileListTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFormFileList> Dialog;
  QTemporaryDir Temp;

  // Replaces every row with Count rows named f1.mp4 to fN.mp4, each with its own address.
  void Fill(int Count) {
    Dialog->ClearRows();
    for (int Row = 1; Row <= Count; ++Row)
      Dialog->AppendRow("f" + std::to_string(Row) + ".mp4", "http://v/" + std::to_string(Row));
  }

  // Presses OK (the dialog not shown modally); returns the box it showed, if any.
  TSeenBox PressOk(const QString& Dir) {
    Dialog->edtDir->setText(Dir);
    // The result is reset before each press, so an Accepted seen afterwards can only come from
    // this press.
    Dialog->setResult(QDialog::Rejected);
    return AnswerMessageBox([&] { Dialog->btnOk->click(); });
  }

 private slots:
  void init() { Dialog = std::make_unique<TFormFileList>(); }
  void cleanup() { Dialog.reset(); }

  // Pins the dialog's look: title, 546 by 323 size, texts, positions, column widths, selection
  // modes, and a pop-up menu holding only NDelete. None of the three buttons is default or
  // auto-default.
  void Layout() {
    QCOMPARE(Dialog->windowTitle(), QStringLiteral("当前文件列表"));
    QCOMPARE(Dialog->size(), QSize(546, 323));
    QCOMPARE(Dialog->Label1->text(), QStringLiteral("存放目录："));
    QCOMPARE(Dialog->Button1->text(), QStringLiteral("目录"));
    QCOMPARE(Dialog->btnOk->text(), QStringLiteral("确定"));
    QCOMPARE(Dialog->btnCancel->text(), QStringLiteral("取消"));
    QCOMPARE(Dialog->edtDir->geometry(), QRect(128, 8, 353, 21));
    QCOMPARE(Dialog->btnOk->geometry(), QRect(296, 8, 75, 25));
    QCOMPARE(Dialog->btnCancel->geometry(), QRect(400, 8, 75, 25));
    for (QPushButton* Button : {Dialog->Button1, Dialog->btnOk, Dialog->btnCancel})
      QVERIFY(!Button->isDefault() && !Button->autoDefault());
    QCOMPARE(Dialog->lvFileList->headerItem()->text(0), QStringLiteral("文件名"));
    QCOMPARE(Dialog->lvFileList->headerItem()->text(1), QStringLiteral("路径URL"));
    QCOMPARE(Dialog->lvFileList->columnWidth(0), 200);
    QCOMPARE(Dialog->lvFileList->columnWidth(1), 340);
    QCOMPARE(Dialog->lvFileList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(Dialog->lvFileList->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(Dialog->PopupMenu1->actions(), QList<QAction*>{Dialog->NDelete});
    QCOMPARE(Dialog->NDelete->text(), QStringLiteral("删除"));
    QVERIFY(Dialog->edtDir->text().isEmpty());

    // Tab order: directory, "目录", OK, cancel, list.
    Dialog->show();
    // Focus and Tab work only on a shown, exposed window, hence both waits before the first key
    // press.
    QVERIFY(QTest::qWaitForWindowExposed(Dialog.get()));
    Dialog->edtDir->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return Dialog->edtDir->hasFocus(); }));
    for (QWidget* Next : std::initializer_list<QWidget*>{Dialog->Button1, Dialog->btnOk,
                                                         Dialog->btnCancel, Dialog->lvFileList}) {
      // Each Tab starts from whatever widget holds focus now, so the loop walks the chain one step
      // at a time in order.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Next);
    }
  }

  // Which of five rows to select, and the captions that must remain after Delete. Covered: none,
  // all, both ends with gaps, and two adjacent rows, where removing one row shifts the index of
  // the next.
  void Delete_data() {
    QTest::addColumn<QList<int>>("Selected");
    QTest::addColumn<QStringList>("Left");
    QTest::newRow("none") << QList<int>{}
                          << QStringList{"f1.mp4", "f2.mp4", "f3.mp4", "f4.mp4", "f5.mp4"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QStringList{};
    QTest::newRow("first, middle, last") << QList<int>{0, 2, 4} << QStringList{"f2.mp4", "f4.mp4"};
    QTest::newRow("two in a row") << QList<int>{1, 2} << QStringList{"f1.mp4", "f4.mp4", "f5.mp4"};
  }
  void Delete() {
    QFETCH(QList<int>, Selected);
    QFETCH(QStringList, Left);
    Fill(5);
    for (int Row : Selected) Dialog->lvFileList->topLevelItem(Row)->setSelected(true);
    // The action is triggered directly, without opening the pop-up.
    Dialog->NDelete->trigger();
    QCOMPARE(Captions(*Dialog), Left);
  }

  // OK shows a box and leaves the result Rejected for blank text, for a path that is a file, and
  // for a missing directory. It accepts an existing directory even with blanks around it.
  void OkChecksTheDirectory() {
    const QString Dir = Temp.path();
    const QString File = Temp.filePath("a file");
    // A plain file, so that one case tests a path that exists but is not a directory.
    std::ofstream(File.toStdString()) << "x";

    // Blanks and a tab alone count as no directory. The box has the application title, no icon and
    // one button.
    TSeenBox Box = PressOk(" \t  ");
    QVERIFY(Box.Shown);
    QCOMPARE(Box.Text, QStringLiteral("请选择存放目录!"));
    QCOMPARE(Box.Title, ApplicationTitle());
    QCOMPARE(Box.Icon, QMessageBox::NoIcon);
    QCOMPARE(Box.Buttons, 1);
    QCOMPARE(Dialog->result(), int(QDialog::Rejected));

    // The message shows the path with the surrounding blanks removed.
    Box = PressOk("  " + File + " ");
    QCOMPARE(Box.Text, "目录[" + File + "]不存在!");
    QCOMPARE(Dialog->result(), int(QDialog::Rejected));

    Box = PressOk(Dir + "/missing");
    QCOMPARE(Box.Text, "目录[" + Dir + "/missing]不存在!");

    // An existing directory with blanks around it: accepted, the blanks stay in the box; an
    // empty list does not matter.
    Box = PressOk(" \t" + Dir + "  ");
    QVERIFY(!Box.Shown);
    QCOMPARE(Dialog->result(), int(QDialog::Accepted));
    // The trimming is only for the check; the edit box keeps the text as typed.
    QCOMPARE(Dialog->edtDir->text(), " \t" + Dir + "  ");
  }

  // Cancel makes exec return Rejected. Escape leaves the dialog visible; closing the window from
  // the handler then also gives Rejected.
  void CancelCloseBoxAndEscape() {
    Fill(2);
    // The handler is set before exec, which blocks until the dialog ends; the handler is what
    // presses Cancel.
    WhenModal<TFormFileList>([](TFormFileList* Shown) { Shown->btnCancel->click(); });
    QCOMPARE(Dialog->exec(), int(QDialog::Rejected));

    bool StillOpen = false;
    WhenModal<TFormFileList>([&](TFormFileList* Shown) {
      QTest::keyClick(Shown, Qt::Key_Escape);
      StillOpen = Shown->isVisible();
      Shown->close();
    });
    QCOMPARE(Dialog->exec(), int(QDialog::Rejected));
    QVERIFY(StillOpen);
  }

  // Cancelling the folder browser leaves the typed text unchanged. Accepting puts the browser's
  // directory into the box. The browser has its own title and directory-only mode.
  void FolderBrowser() {
    Dialog->edtDir->setText("kept");
    WhenModal<QFileDialog>([](QFileDialog* Browser) {
      QCOMPARE(Browser->windowTitle(), QStringLiteral("请选择存放目录"));
      QCOMPARE(Browser->fileMode(), QFileDialog::Directory);
      Browser->reject();
    });
    Dialog->Button1->click();
    QCOMPARE(Dialog->edtDir->text(), QStringLiteral("kept"));

    WhenModal<QFileDialog>([&](QFileDialog* Browser) {
      Browser->setDirectory(Temp.path());
      static_cast<QDialog*>(Browser)->accept();  // QFileDialog::accept is protected
    });
    Dialog->Button1->click();
    QCOMPARE(Dialog->edtDir->text(), Temp.path());
  }

  // Two uses by jobs: the second shows only its own rows and the first use's directory; a
  // caption edited in place is what the job reads, an unedited one comes back byte for byte.
  void JobsUseTheDialogTwice() {
    // TQtJobUi joins the main window and this dialog. The job side runs through RunAsJob, while
    // the WhenModal handlers act on the dialog once it is shown.
    TFormMain Main;
    TQtJobUi Ui(Main, *Dialog);
    const std::string Dir = Temp.path().toStdString();
    // These bytes are not valid UTF-8. The test needs them to come back from the dialog unchanged,
    // not re-encoded.
    const std::string NotUtf8 = "clip\xB5\xC8.flv";  // GBK bytes from a service

    WhenModal<TFormFileList>([&](TFormFileList* Shown) {
      // The first use shows the three appended rows. The third caption is compared through
      // fromUtf8, which is how the display text of those bytes is expected to appear.
      QCOMPARE(Captions(*Shown), (QStringList{"a.mp4", "b.mp4", QString::fromUtf8(NotUtf8)}));
      Shown->edtDir->setText(QString::fromStdString(Dir));
      QTreeWidgetItem* First = Shown->lvFileList->topLevelItem(0);
      Shown->lvFileList->setCurrentItem(First, 1);
      // editItem opens a line editor inside the tree, which is then found as a QLineEdit child of
      // the list.
      Shown->lvFileList->editItem(First, 0);
      auto* Editor = Shown->lvFileList->findChild<QLineEdit*>();
      QVERIFY(Editor != nullptr);
      Editor->selectAll();
      Editor->insert(QStringLiteral("改名.mp4"));
      // Return commits the edit. The two QTRY waits cover the text change and the editor's
      // removal, which happen later.
      QTest::keyClick(Editor, Qt::Key_Return);
      QTRY_COMPARE(First->text(0), QStringLiteral("改名.mp4"));  // committed from the queue
      QTRY_VERIFY(Shown->lvFileList->findChild<QLineEdit*>() == nullptr);
      Shown->lvFileList->editItem(First, 1);  // the address cannot be edited
      QVERIFY(Shown->lvFileList->findChild<QLineEdit*>() == nullptr);
      Shown->btnOk->click();
    });
    bool Confirmed = false;
    std::string TakenDir;
    std::vector<TFileListRow> Rows;
    // ShowFileList blocks until the handler above presses OK. It then returns the directory and
    // every row.
    RunAsJob([&] {
      Ui.ClearFileList();
      Ui.AppendFileListRow("a.mp4", "http://v/a");
      Ui.AppendFileListRow("b.mp4", "http://v/b");
      Ui.AppendFileListRow(NotUtf8, "http://v/\x85");
      Confirmed = Ui.ShowFileList(TakenDir, Rows);
    });
    QVERIFY(Confirmed);
    QCOMPARE(TakenDir, Dir);
    QCOMPARE(Rows.size(), size_t(3));
    // The edited caption comes back as UTF-8. The unedited non-UTF-8 caption and the address with
    // its raw byte come back exactly as appended.
    QCOMPARE(Rows[0].Caption, std::string("改名.mp4"));
    QCOMPARE(Rows[0].URL, std::string("http://v/a"));
    QCOMPARE(Rows[1].Caption, std::string("b.mp4"));
    QCOMPARE(Rows[2].Caption, NotUtf8);
    QCOMPARE(Rows[2].URL, std::string("http://v/\x85"));

    // On the second use, closing the window counts as cancel. TakenDir and Rows stay untouched,
    // the box still holds the first use's directory, and only the new row is listed.
    QString SecondDir;
    QStringList SecondRows;
    WhenModal<TFormFileList>([&](TFormFileList* Shown) {
      SecondDir = Shown->edtDir->text();
      SecondRows = Captions(*Shown);
      Shown->close();
    });
    Rows.clear();
    TakenDir = "untouched";
    RunAsJob([&] {
      Ui.ClearFileList();
      Ui.AppendFileListRow("c.mp4", "http://v/c");
      Confirmed = Ui.ShowFileList(TakenDir, Rows);
    });
    QVERIFY(!Confirmed);
    QCOMPARE(SecondDir, QString::fromStdString(Dir));
    QCOMPARE(SecondRows, QStringList{"c.mp4"});
    QCOMPARE(TakenDir, std::string("untouched"));
    QVERIFY(Rows.empty());
  }

  // Checks the save dialog a job shows: two filters, the extension without its point as default
  // suffix, no overwrite question, save mode, and the title proposed as the name.
  void SaveDialogAsTheJobShowsIt() {
    TFormMain Main;
    TQtJobUi Ui(Main, *Dialog);
    const QString Chosen = Temp.filePath("video");
    QStringList Filters;
    QString Proposed, Suffix;
    QStringList AllFilesPattern;
    WhenModal<QFileDialog>([&](QFileDialog* Save) {
      Filters = Save->nameFilters();
      Suffix = Save->defaultSuffix();
      QVERIFY(Save->testOption(QFileDialog::DontConfirmOverwrite));
      QCOMPARE(Save->acceptMode(), QFileDialog::AcceptSave);
      auto* Name = Save->findChild<QLineEdit*>("fileNameEdit");
      Proposed = Name ? Name->text() : QString();
      // Picking "all files" shows files without a point too.
      auto* Types = Save->findChild<QComboBox*>("fileTypeCombo");
      QVERIFY(Types != nullptr);
      // Down moves the type box to the second filter. The file model's name filters are read right
      // after, and the later check expects them empty.
      QTest::keyClick(Types, Qt::Key_Down);
      AllFilesPattern = Save->findChild<QFileSystemModel*>()->nameFilters();
      Name->setText(Chosen);
      static_cast<QDialog*>(Save)->accept();
    });
    bool Saved = false;
    std::string Path;
    RunAsJob([&] { Saved = Ui.ShowSaveDialog(".mp4", "标题 1", Path); });
    QVERIFY(Saved);
    QCOMPARE(Filters, (QStringList{"视频文件(*.mp4)", "所有文件(*.*)"}));
    QCOMPARE(Suffix, QStringLiteral("mp4"));
    QCOMPARE(Proposed, QStringLiteral("标题 1"));
    QVERIFY(AllFilesPattern.isEmpty());
    // The chosen name had no extension, so the default suffix was added: .../video became
    // .../video.mp4.
    QCOMPARE(QString::fromStdString(Path), Chosen + ".mp4");

    // No title: the name box starts empty, not with the previous use's name, which would be
    // overwritten without a question.
    Proposed = "not read";
    WhenModal<QFileDialog>([&](QFileDialog* Save) {
      auto* Name = Save->findChild<QLineEdit*>("fileNameEdit");
      Proposed = Name ? Name->text() : QString("no name box");
      Save->reject();
    });
    Path = "untouched";
    // Rejecting returns false and leaves Path as it was.
    RunAsJob([&] { Saved = Ui.ShowSaveDialog(".flv", "", Path); });
    QVERIFY(!Saved);
    QCOMPARE(Path, std::string("untouched"));
    QCOMPARE(Proposed, QString());
  }
};

// The moc output included after this line supplies the Q_OBJECT code for a class declared in this
// source file.
VELMORA_QTEST_MAIN(TFileListTest)
#include "file_list_test.moc"
