#pragma once

#include <QWidget>

#include "core/RestrictionSet.h"

class QListWidget;

namespace vossik::ui {

// The whole set for players 1 to 8 as a fixed-layout text table.
class SummaryWindow : public QWidget {
  Q_OBJECT

 public:
  SummaryWindow(const RestrictionSet& set, QWidget* parent);

  // Rewrites the rows of one section, or of all six when given -1.
  void UpdateSummary(int section);

  QListWidget* RowList;

 private:
  const RestrictionSet& set_;
};

}  // namespace vossik::ui
