/*
 * Shows a restriction set as a fixed-pitch text list in a tool window: the constructor fills the
 * list with template rows, and UpdateSummary later rewrites those rows in place. The form holds
 * the set by reference, so the set must outlive it.
 */
#include "ui/SummaryForm.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/Summary.h"
#include "core/WindowTexts.h"

namespace vossik::ui {

TVossikSummaryForm::TVossikSummaryForm(const RestrictionSet& set, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ListBox1(new QListWidget(this)),
      set_(set) {
  setObjectName("VossikSummaryForm");
  setWindowTitle(kSummaryCaption);
  resize(373, 392);

  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The marks line up under the player digits only in a fixed-pitch font.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(13);
  ListBox1->setFont(font);
  QPalette palette = ListBox1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, Qt::black);
  ListBox1->setPalette(palette);
  // Rows are found later by position, firstRow plus k, so this order is the one the row table
  // counts in.
  for (const std::string& row : SummaryTemplate()) {
    auto* item = new QListWidgetItem(QString::fromStdString(row), ListBox1);
    item->setSizeHint(QSize(0, 16));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListBox1);
}

void TVossikSummaryForm::UpdateSummary(int section) {
  // Given -1, first is 0 and last kSectionCount - 1, so every section is redone; any other value
  // redoes just that section.
  const int first = section == -1 ? 0 : section;
  const int last = section == -1 ? kSectionCount - 1 : section;
  for (int s = first; s <= last; ++s) {
    const SummaryRows rows = SummaryRowTable[static_cast<std::size_t>(s)];
    for (int k = 0; k < rows.count; ++k) {
      QListWidgetItem* item = ListBox1->item(rows.firstRow + k);
      // The row's current text goes back in, with that row's marks from the set.
      const std::string row = SummaryRowWithMarks(item->text().toStdString(), SummaryMarks(set_, s, k));
      item->setText(QString::fromStdString(row));
    }
  }
}

}  // namespace vossik::ui
