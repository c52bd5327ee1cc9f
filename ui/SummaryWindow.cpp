/*
 * Shows a restriction set as a fixed-pitch text list in a tool window: the constructor fills
 * RowList with template rows, and UpdateSummary rewrites those rows in place. The set is held by
 * reference and must outlive the window.
 */
#include "ui/SummaryWindow.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/Summary.h"
#include "core/WindowTexts.h"

namespace vossik::ui {

SummaryWindow::SummaryWindow(const RestrictionSet& set, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      RowList(new QListWidget(this)),
      set_(set) {
  setObjectName("VossikSummaryForm");
  setWindowTitle(kSummaryCaption);
  resize(373, 392);

  RowList->setObjectName("ListBox1");
  RowList->setSelectionMode(QAbstractItemView::SingleSelection);
  RowList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The marks line up under the player digits only in a fixed-pitch font.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(13);
  RowList->setFont(font);
  QPalette palette = RowList->palette();
  // The list takes the tooltip background with black text, whatever the style's own colours are.
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, Qt::black);
  RowList->setPalette(palette);
  // Each template row is one item 16 pixels high; updates find it by position, firstRow plus k.
  for (const std::string& row : SummaryTemplate()) {
    auto* item = new QListWidgetItem(QString::fromStdString(row), RowList);
    item->setSizeHint(QSize(0, 16));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(RowList);
}

void SummaryWindow::UpdateSummary(int section) {
  // -1 makes the range 0 to kSectionCount - 1; any other section number rewrites only that
  // section.
  const int first = section == -1 ? 0 : section;
  const int last = section == -1 ? kSectionCount - 1 : section;
  for (int s = first; s <= last; ++s) {
    const SummaryRows rows = SummaryRowTable[static_cast<std::size_t>(s)];
    for (int k = 0; k < rows.count; ++k) {
      QListWidgetItem* item = RowList->item(rows.firstRow + k);
      const std::string row = SummaryRowWithMarks(item->text().toStdString(), SummaryMarks(set_, s, k));
      item->setText(QString::fromStdString(row));
    }
  }
}

}  // namespace vossik::ui
