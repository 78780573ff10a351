/*
 * Builds the main window in code: fixed-position controls in the top panel, the queue list over
 * the log in a vertical splitter, and a status bar that lblLink is moved into once everything
 * exists. The start command checks the typed address and hands it to the job starter; the link
 * label opens its own text through QDesktopServices and throws when that fails. Jobs reach the
 * window through SendMessage, which runs the log or done handler on the UI thread; closing the
 * window sets ProgramEnding before the event loop ends, so later job calls do nothing.
 */
#include "main/UnitVideoDownloadMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "dialogs/AppMessage.h"
#include "dialogs/Trim.h"
#include "main/UiThread.h"
#include "main/UnitPub.h"

#ifndef VELMORA_MAKER_URL
#error "VELMORA_MAKER_URL must be defined by the build"
#endif

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  QLabel::mouseReleaseEvent(Event);
  // A click counts only when the left button is released inside the label, so dragging off before
  // release cancels it.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit clicked();
}

namespace {

// Also where FormCreate puts lblLink: x = 200 + 4 = 204.
constexpr int kFirstPanelWidth = 200;  // of StatusBar1; lblLink lies just right of it

struct TColumn {
  const char* Caption;
  int Width;
};

// Column 0 is the queue number; the six after it are the ones TQueueRow::SetSubItem reaches with
// indexes 0 to 5.
constexpr TColumn kQueueColumns[] = {{"队列", 50},     {"状态", 50},      {"视频大小", 80},
                                     {"视频进度", 80}, {"获取路径", 150}, {"视频URL", 150},
                                     {"本地路径", 150}};

QLabel* MakeLabel(const QString& Caption, QWidget* Parent, int Left, int Top, int Width,
                  int Height) {
  auto* Label = new QLabel(Caption, Parent);
  Label->setGeometry(Left, Top, Width, Height);
  return Label;
}

// Lays a group box's one control over its whole inside.
void Fill(QGroupBox* Box, QWidget* Child) {
  auto* Layout = new QVBoxLayout(Box);
  Layout->setContentsMargins(2, 2, 2, 2);
  Layout->addWidget(Child);
}

void SetUpQueueList(QTreeWidget* List) {
  List->setRootIsDecorated(false);
  List->setItemsExpandable(false);
  List->setUniformRowHeights(true);
  List->setColumnCount(std::size(kQueueColumns));
  QStringList Captions;
  for (const TColumn& Column : kQueueColumns) Captions << QString::fromUtf8(Column.Caption);
  List->setHeaderLabels(Captions);
  // With the last section not stretched, every column keeps the width from the table.
  List->header()->setStretchLastSection(false);
  List->header()->setSectionsMovable(false);
  for (int I = 0; I < int(std::size(kQueueColumns)); ++I)
    List->setColumnWidth(I, kQueueColumns[I].Width);
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void SetUpLinkLabel(TLinkLabel* Link) {
  // The layout asks for a 6-pixel font, which the original's raster font could not go
  // below 8 points for; 8 points keeps the link readable in its 13-pixel height.
  QFont Font = Link->font();
  Font.setPointSize(8);
  Font.setUnderline(true);
  Link->setFont(Font);
  QPalette Colours = Link->palette();
  Colours.setColor(QPalette::WindowText, QColor(0, 128, 0));
  Link->setPalette(Colours);
  Link->setCursor(Qt::PointingHandCursor);
  Link->setAlignment(Qt::AlignCenter);
}

void SetUpStatusBar(QStatusBar* Bar) {
  Bar->setFixedHeight(19);
  Bar->setSizeGripEnabled(true);
  auto* First = new QLabel(Bar);
  First->setFixedWidth(kFirstPanelWidth);
  First->setAlignment(Qt::AlignCenter);
  Bar->addPermanentWidget(First);
  Bar->addPermanentWidget(new QLabel(Bar), 1);
}

void SetUpLog(QPlainTextEdit* Log) {
  Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Log->setTabChangesFocus(true);
}

void SetUpSaveDialog(QFileDialog* Dialog) {
  Dialog->setAcceptMode(QFileDialog::AcceptSave);
  Dialog->setFileMode(QFileDialog::AnyFile);
  // The widget-based dialog behaves the same on every desktop (filters included).
  Dialog->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
}

// The queue above the log, the splitter between them; the log starts 105 high and keeps at
// least 30 (as does the queue).
void SetUpPanel2(QWidget* Panel, QSplitter* Splitter, QGroupBox* QueueBox, QTreeWidget* Queue,
                 QGroupBox* LogBox, QPlainTextEdit* Log) {
  Fill(LogBox, Log);
  Fill(QueueBox, Queue);
  Splitter->addWidget(QueueBox);
  Splitter->addWidget(LogBox);
  Splitter->setHandleWidth(5);
  Splitter->setChildrenCollapsible(false);
  // Extra height goes to the queue; the log keeps its height as the window grows.
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  LogBox->setMinimumHeight(30);
  QueueBox->setMinimumHeight(30);
  // Starting heights in pixels, in the order the boxes were added: queue 362, log 105.
  Splitter->setSizes({362, 105});
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Splitter);
}

}  // namespace

TFormMain::TFormMain(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("Velmora视频文件下载"));
  QFont Font = font();
  Font.setPointSize(8);
  setFont(Font);
  resize(735, 556);

  Panel1 = new QWidget(this);
  Panel2 = new QWidget(this);
  StatusBar1 = new QStatusBar(this);
  // Created without a parent: the splitter becomes their parent when SetUpPanel2 adds them.
  GroupBox1 = new QGroupBox(QStringLiteral("Log日志"));
  GroupBox2 = new QGroupBox(QStringLiteral("下载队列"));
  Splitter1 = new QSplitter(Qt::Vertical, Panel2);
  Label1 = MakeLabel(QStringLiteral("下载的视频页面URL："), Panel1, 8, 24, 145, 13);
  edtURL = new QLineEdit(Panel1);
  edtURL->setGeometry(144, 16, 361, 21);
  btnStart = new QPushButton(QStringLiteral("开始下载"), Panel1);
  btnStart->setAutoDefault(false);
  btnStart->setDefault(false);
  btnStart->setGeometry(520, 16, 75, 25);
  mLog = new QPlainTextEdit(GroupBox1);
  lvList = new QTreeWidget(GroupBox2);
  SaveDialog1 = new QFileDialog(this);
  // Its text is the address lblLinkClick opens; its size stays, but FormCreate moves it into the
  // status bar.
  lblLink = new TLinkLabel(QStringLiteral(VELMORA_MAKER_URL), Panel1);
  lblLink->setGeometry(576, 3, 170, 13);
  Label2 = MakeLabel(QStringLiteral("支持网站：土豆网 优酷网 我乐网 酷6网 六间房 新浪播客 新浪宽频 "
                                    "百度贴吧视频 QQ播客 QQ宽频 CCTV 搜狐 ...等等"),
                     Panel1, 8, 48, 705, 13);

  Panel1->setFixedHeight(65);
  SetUpLog(mLog);
  SetUpQueueList(lvList);
  SetUpLinkLabel(lblLink);
  SetUpStatusBar(StatusBar1);
  SetUpSaveDialog(SaveDialog1);
  SetUpPanel2(Panel2, Splitter1, GroupBox2, lvList, GroupBox1, mLog);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(Panel1);
  Layout->addWidget(Panel2, 1);
  Layout->addWidget(StatusBar1);

  setTabOrder(edtURL, btnStart);
  setTabOrder(btnStart, mLog);
  setTabOrder(mLog, lvList);

  connect(btnStart, &QPushButton::clicked, this, Guarded([this] { btnStartClick(); }));
  connect(lblLink, &TLinkLabel::clicked, this, Guarded([this] { lblLinkClick(); }));

  // Centres the window on its screen's available area; skipped when no screen is known.
  if (QScreen* Screen = screen()) move(Screen->availableGeometry().center() - rect().center());
  FormCreate();
}

void TFormMain::FormCreate() {
  // Set as a plain child of the status bar, outside its layout, lblLink is placed by hand over the
  // second panel; setParent hides a widget, hence show, and raise keeps it above the second
  // panel's label.
  lblLink->setParent(StatusBar1);
  lblLink->move(kFirstPanelWidth + 4, 4);
  lblLink->show();
  lblLink->raise();
}

void TFormMain::btnStartClick() {
  CurrentPageURL = edtURL->text().toUtf8().toStdString();
  if (CurrentPageURL.compare(0, 5, "http:") != 0) {
    AddLog(QStringLiteral("非法URL!->") + QString::fromStdString(CurrentPageURL));
    return;
  }
  if (JobStarter) JobStarter(CurrentPageURL);
}

void TFormMain::lblLinkClick() {
  QString Address = QString::fromUtf8(TrimBlanksAndControls(lblLink->text().toUtf8()));
  // The address is the label's text passed through TrimBlanksAndControls; a refused open becomes
  // an exception carrying that address.
  if (!QDesktopServices::openUrl(QUrl(Address)))
    throw std::runtime_error("无法打开网址 " + Address.toStdString());
}

void TFormMain::AddLog(const QString& Text) {
  QTextDocument* Log = mLog->document();
  // Log lines are no edits of the user's: an undo must not take them back, and the undo
  // history must not grow with every line of a long run.
  Log->setUndoRedoEnabled(false);
  QTextCursor Cursor(Log);
  // Newest first: each text goes in at the start, with a newline after it only when lines already
  // follow; adding "b" to a log holding "a" gives "b\na".
  Cursor.movePosition(QTextCursor::Start);
  Cursor.insertText(Log->isEmpty() ? Text : Text + QLatin1Char('\n'));
  Log->setUndoRedoEnabled(true);
}

void TFormMain::WMDownloadLog(TDownloadRecord* Record) {
  if (Record == nullptr) return;
  AddLog(QString::fromUtf8(Record->LogText));
}

void TFormMain::WMDownloadDone(TDownloadRecord* Record) {
  // The done handler also needs the record's queue row; without one it does nothing.
  if (Record == nullptr || Record->ListItem == nullptr) return;
  // Sub-item 0 is the column right of the queue number.
  Record->ListItem->SetSubItem(0, "完成");
}

void TFormMain::SendMessage(unsigned Msg, TDownloadRecord* Record) {
  // Msg and Record are captured by reference, which works because RunOnUiThread never returns
  // while the work is still pending; other message numbers do nothing.
  RunOnUiThread(this, [&] {
    if (Msg == WM_DOWNLOAD_LOG)
      WMDownloadLog(Record);
    else if (Msg == WM_DOWNLOAD_DONE)
      WMDownloadDone(Record);
  });
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  // Jobs still running must find every window call a no-op from here on.
  ProgramEnding.store(true);
  Event->accept();
  // Leaving the loop makes App->exec return in RunProgram, which then ends the process.
  QCoreApplication::exit(0);
}
