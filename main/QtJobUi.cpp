/*
 * Carries each TJobUi call into the windows by running it through RunOnUiThread; the lambdas
 * capture arguments and results by reference because the calling job waits until they have run.
 * Queue rows given to jobs are TListRow objects kept in Rows, each writing to one lvList item;
 * once the program is ending AddQueueRow hands out the shared TDroppedRow instead. Both dialogs
 * run modally on the UI thread and write their out-parameters only when accepted before the ending
 * flag is set.
 */
#include "main/QtJobUi.h"

#include <QFileSystemModel>
#include <QLineEdit>

#include "main/UiThread.h"

// A queue row of lvList. Its item is never removed, so it stays valid while the window lives.
class TQtJobUi::TListRow : public TQueueRow {
 public:
  TListRow(QObject* Receiver, QTreeWidgetItem* Item) : Receiver(Receiver), Item(Item) {}
  void SetSubItem(int Index, const std::string& Text) override {
    // Index 0 to 5 maps to columns 1 to 6, column 0 holding the queue number, so index 0 is the
    // column AddQueueRow fills with "wait"; other indexes are ignored.
    if (Index < 0 || Index >= 6) return;
    RunOnUiThread(Receiver, [&] { Item->setText(Index + 1, QString::fromUtf8(Text)); });
  }

 private:
  QObject* Receiver;
  QTreeWidgetItem* Item;
};

// Answers every update with nothing, so AddQueueRow has a row to return even when the window is
// out of reach.
class TQtJobUi::TDroppedRow : public TQueueRow {
 public:
  void SetSubItem(int, const std::string&) override {}
};

TQtJobUi::TQtJobUi(TFormMain& Main, TFormFileList& FileList)
    : Main(Main), FileList(FileList), Dropped(std::make_unique<TDroppedRow>()) {}

TQtJobUi::~TQtJobUi() = default;

void TQtJobUi::AddLog(const std::string& Text) {
  RunOnUiThread(&Main, [&] { Main.AddLog(QString::fromUtf8(Text)); });
}

void TQtJobUi::ClearFileList() {
  RunOnUiThread(&FileList, [&] { FileList.ClearRows(); });
}

void TQtJobUi::AppendFileListRow(const std::string& Caption, const std::string& URL) {
  RunOnUiThread(&FileList, [&] { FileList.AppendRow(Caption, URL); });
}

bool TQtJobUi::ShowFileList(std::string& Dir, std::vector<TFileListRow>& Rows) {
  bool Confirmed = false;
  RunOnUiThread(&FileList, [&] {
    // On cancel, or if the program began ending while the dialog was open, Dir and Rows stay as
    // they were.
    if (FileList.exec() != QDialog::Accepted || ProgramEnding.load()) return;
    std::vector<TFileListRow> Taken;
    for (int Row = 0; Row < FileList.lvFileList->topLevelItemCount(); ++Row)
      Taken.push_back({FileList.RowCaption(Row), FileList.RowURL(Row)});
    Dir = FileList.edtDir->text().toUtf8().toStdString();
    Rows = std::move(Taken);
    Confirmed = true;
  });
  return Confirmed;
}

namespace {

// Sets the save dialog up for one use: the filters SaveDialogFilters(Extension), the first
// one selected and the last one showing every file, the default suffix, FileName proposed.
void PrepareSaveDialog(QFileDialog& Dialog, const std::string& Extension, const QString& FileName) {
  QStringList Filters;
  for (const std::string& Filter : SaveDialogFilters(Extension))
    Filters << QString::fromStdString(Filter);
  Dialog.setNameFilters(Filters);
  Dialog.selectNameFilter(Filters.first());
  const QString Suffix = QString::fromUtf8(Extension);
  // QFileDialog takes the suffix without its point: ".mp4" becomes "mp4".
  Dialog.setDefaultSuffix(Suffix.startsWith('.') ? Suffix.mid(1) : Suffix);
  // selectFile ignores an empty name, which would leave the previous use's name proposed.
  if (FileName.isEmpty()) {
    if (auto* Name = Dialog.findChild<QLineEdit*>("fileNameEdit")) Name->clear();
  } else {
    Dialog.selectFile(FileName);
  }
  // Qt reads "*.*" as names with a point; the last entry is meant to show every file.
  const QString AllFiles = Filters.last();
  // The dialog is reused on every call; dropping earlier connections leaves a single handler,
  // holding this call's AllFiles.
  QObject::disconnect(&Dialog, &QFileDialog::filterSelected, nullptr, nullptr);
  QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                   [&Dialog, AllFiles](const QString& Chosen) {
                     if (Chosen != AllFiles) return;
                     if (auto* Model = Dialog.findChild<QFileSystemModel*>())
                       Model->setNameFilters({});
                   });
}

}  // namespace

bool TQtJobUi::ShowSaveDialog(const std::string& Extension, const std::string& FileName,
                              std::string& Path) {
  bool Chosen = false;
  RunOnUiThread(&Main, [&] {
    QFileDialog& Dialog = *Main.SaveDialog1;
    PrepareSaveDialog(Dialog, Extension, QString::fromUtf8(FileName));
    if (Dialog.exec() != QDialog::Accepted || ProgramEnding.load()) return;
    QStringList Files = Dialog.selectedFiles();
    // Path stays unchanged when nothing was selected.
    if (Files.isEmpty()) return;
    Path = Files.first().toUtf8().toStdString();
    Chosen = true;
  });
  return Chosen;
}

TQueueRow* TQtJobUi::AddQueueRow(const std::string& PageURL, const std::string& VideoURL,
                                 const std::string& LocalPath) {
  // Starts as the dropped row, so a call that RunOnUiThread skips once ending still returns a
  // usable row.
  TQueueRow* Added = Dropped.get();
  RunOnUiThread(&Main, [&] {
    QTreeWidget* List = Main.lvList;
    auto* Item = new QTreeWidgetItem(List);
    // Counted after the item joins the list, so the first row shows 1, the second 2.
    Item->setText(0, QString::number(List->topLevelItemCount()));
    const std::string Cells[] = {"wait", "-", "-", PageURL, VideoURL, LocalPath};
    for (int Cell = 0; Cell < 6; ++Cell) Item->setText(Cell + 1, QString::fromUtf8(Cells[Cell]));
    List->scrollToItem(Item);
    Rows.push_back(std::make_unique<TListRow>(&Main, Item));
    Added = Rows.back().get();
  });
  return Added;
}

TOwnerWindow* TQtJobUi::OwnerWindow() {
  return &Main;
}
