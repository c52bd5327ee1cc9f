/*
 * Builds the fixed-size About dialog from five centred labels and a Back button. Back is the only
 * way out: it accepts the dialog, while reject() and closeEvent are left empty. Each show
 * requested by the program centres the dialog on the screen.
 */
#include "ui/AboutBox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/Widgets.h"

namespace vossik::ui {

namespace {

// Each label spans the dialog's full 261-pixel width, so centred text sits in the middle of the
// box. A pixelSize of 0 keeps the inherited font.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int top, int height, int pixelSize) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(0, top, 261, height);
  if (pixelSize > 0) {
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
  }
  return label;
}

}  // namespace

// CustomizeWindowHint together with only WindowTitleHint asks for a title bar without the default
// window buttons.
AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      BackButton(new QPushButton("Back", this)) {
  setObjectName("AboutForm");
  setWindowTitle("About...");
  setFixedSize(261, 173);

  AddLabel(this, "Label1", "Vossik", 0, 29, 23);
  AddLabel(this, "Label2", "V 1.2 Beta", 29, 36, 17);
  AddLabel(this, "Label3", "Vossik contributors", 65, 32, 0);
  AddLabel(this, "Label4", QString(), 97, 16, 0);
  AddLabel(this, "Label5", QString(), 113, 16, 0);

  BackButton->setObjectName("Button1");
  BackButton->setGeometry(93, 144, 75, 25);
  // As the default button, Back also answers Enter.
  BackButton->setDefault(true);
  connect(BackButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::reject() {}

void AboutBox::closeEvent(QCloseEvent* event) { event->ignore(); }

void AboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore; only a show requested
  // by the program recentres.
  if (!event->spontaneous()) CentreOnScreen(*this);  // not over the main window
}

}  // namespace vossik::ui
