/*
 * Builds the file list dialog in code: a directory row on top, the two-column list filling the
 * middle, and OK and cancel buttons below, with a context menu whose one action deletes the
 * selected rows. A job fills the list through ClearRows and AppendRow and reads it back through
 * RowCaption and RowURL. Each cell keeps the job's bytes under kBytesRole, so CellBytes can hand
 * them back unchanged unless the shown text was edited. OK closes the dialog only once btnOkClick
 * finds that the trimmed directory text names an existing directory.
 */
#include "dialogs/UnitFileList.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "dialogs/AppMessage.h"
#include "dialogs/Trim.h"

namespace {

// Only the file name (the row's caption) can be edited in place.
class TCaptionOnlyDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override {
    // Returning no editor keeps the URL column read-only, even though AppendRow marks the whole
    // item editable.
    if (Index.column() != 0) return nullptr;
    return QStyledItemDelegate::createEditor(Parent, Option, Index);
  }
};

// The job's own bytes ride along with each cell, so that a text which is not valid UTF-8
// survives the trip through the list unless the user edits it.
constexpr int kBytesRole = Qt::UserRole;

std::string CellBytes(const QTreeWidgetItem* Item, int Column) {
  QByteArray Original = Item->data(Column, kBytesRole).toByteArray();
  // While the shown text still equals the decoding of the stored bytes, the stored bytes are
  // returned, so invalid UTF-8 that was shown with replacement characters comes back unchanged; an
  // edited text is encoded afresh as UTF-8.
  if (Item->text(Column) == QString::fromUtf8(Original)) return Original.toStdString();
  return Item->text(Column).toUtf8().toStdString();
}

QPushButton* MakeButton(const QString& Caption, QWidget* Parent, int Left, int Top, int Width,
                        int Height) {
  auto* Button = new QPushButton(Caption, Parent);
  // With neither auto-default nor default set, Enter in the directory field or the list presses no
  // button.
  Button->setAutoDefault(false);
  Button->setDefault(false);
  Button->setGeometry(Left, Top, Width, Height);
  return Button;
}

void SetUpFileList(QTreeWidget* List) {
  List->setRootIsDecorated(false);
  List->setItemsExpandable(false);
  List->setUniformRowHeights(true);
  List->setColumnCount(2);
  List->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("路径URL")});
  List->header()->setStretchLastSection(false);
  List->header()->setSectionsMovable(false);
  List->setColumnWidth(0, 200);
  List->setColumnWidth(1, 340);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Editing starts only on a click into an already selected cell or on the platform's edit key; a
  // double-click does not edit.
  List->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  List->setItemDelegate(new TCaptionOnlyDelegate(List));
  List->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

TFormFileList::TFormFileList(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("当前文件列表"));
  QFont Font = font();
  Font.setPointSize(8);
  setFont(Font);
  resize(546, 323);

  Panel1 = new QWidget(this);
  Panel2 = new QWidget(this);
  Panel3 = new QWidget(this);
  Panel1->setFixedHeight(57);
  Panel2->setFixedHeight(52);

  Label1 = new QLabel(QStringLiteral("存放目录："), Panel1);
  Label1->move(64, 16);
  Label1->adjustSize();
  edtDir = new QLineEdit(Panel1);
  edtDir->setGeometry(128, 8, 353, 21);
  Button1 = MakeButton(QStringLiteral("目录"), Panel1, 488, 8, 49, 25);

  lvFileList = new QTreeWidget(Panel3);
  SetUpFileList(lvFileList);
  auto* Panel3Layout = new QVBoxLayout(Panel3);
  Panel3Layout->setContentsMargins(0, 0, 0, 0);
  Panel3Layout->addWidget(lvFileList);

  btnOk = MakeButton(QStringLiteral("确定"), Panel2, 296, 8, 75, 25);
  btnCancel = MakeButton(QStringLiteral("取消"), Panel2, 400, 8, 75, 25);

  PopupMenu1 = new QMenu(this);
  NDelete = PopupMenu1->addAction(QStringLiteral("删除"));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(Panel1);
  Layout->addWidget(Panel3, 1);
  Layout->addWidget(Panel2);

  setTabOrder(edtDir, Button1);
  setTabOrder(Button1, btnOk);
  setTabOrder(btnOk, btnCancel);
  setTabOrder(btnCancel, lvFileList);

  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(NDelete, &QAction::triggered, this, Guarded([this] { NDeleteClick(); }));
  connect(lvFileList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { PopupMenu1->popup(lvFileList->viewport()->mapToGlobal(At)); });
}

void TFormFileList::Button1Click() {
  // Nothing preselected: the browser starts where the file dialog starts by itself.
  QString Dir = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择存放目录"), QString(),
                                                  QFileDialog::ShowDirsOnly);
  if (!Dir.isEmpty()) edtDir->setText(Dir);
}

void TFormFileList::NDeleteClick() {
  int Row = 0;
  // The index advances only past unselected rows, because takeTopLevelItem moves the rows after it
  // up by one. With A selected and B not, A is taken at 0 and B is then checked at 0.
  while (Row < lvFileList->topLevelItemCount()) {
    if (lvFileList->topLevelItem(Row)->isSelected())
      delete lvFileList->takeTopLevelItem(Row);
    else
      ++Row;
  }
}

void TFormFileList::btnOkClick() {
  // Bytes up to and including the space are cut from both ends, so a text of only blanks counts as
  // empty; edtDir keeps its text untrimmed.
  QByteArray Dir = TrimBlanksAndControls(edtDir->text().toUtf8());
  if (Dir.isEmpty()) {
    ShowMessage(QStringLiteral("请选择存放目录!"));
    return;
  }
  std::error_code Error;
  // The error_code overload reports a failed check instead of throwing; a failure or a path that
  // is no directory both lead to the message, and the dialog stays open.
  if (std::filesystem::is_directory(std::filesystem::path(Dir.toStdString()), Error)) {
    accept();
    return;
  }
  ShowMessage(QStringLiteral("目录[") + QString::fromUtf8(Dir) + QStringLiteral("]不存在!"));
}

void TFormFileList::ClearRows() {
  lvFileList->clear();
}

void TFormFileList::AppendRow(const std::string& Caption, const std::string& URL) {
  auto* Item = new QTreeWidgetItem(lvFileList);
  QByteArray CaptionBytes = QByteArray::fromStdString(Caption);
  QByteArray URLBytes = QByteArray::fromStdString(URL);
  Item->setText(0, QString::fromUtf8(CaptionBytes));
  Item->setText(1, QString::fromUtf8(URLBytes));
  Item->setData(0, kBytesRole, CaptionBytes);
  Item->setData(1, kBytesRole, URLBytes);
  Item->setFlags(Item->flags() | Qt::ItemIsEditable);
}

std::string TFormFileList::RowCaption(int Row) const {
  return CellBytes(lvFileList->topLevelItem(Row), 0);
}

std::string TFormFileList::RowURL(int Row) const {
  return CellBytes(lvFileList->topLevelItem(Row), 1);
}

void TFormFileList::keyPressEvent(QKeyEvent* Event) {
  // The dialog has no cancel button: Escape leaves it open.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    // Accepting the event keeps it away from QDialog::keyPressEvent, which would reject the dialog
    // on Escape; Escape with a modifier still reaches it.
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}
