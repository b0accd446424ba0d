// What a user must see of a message box as the Qt view shows it, for the
// offscreen tests of the boxes and their cases under a window manager: the
// whole text in its label, measured with the label's own font and word
// wrap against the label's place; the text, where it scrolls, reachable to
// its last line; no button over the text; everything inside the window,
// and the window on the screen.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <climits>
#include <string>
#include <vector>

#include "platform/qt/qt.h"
#include "platform/runtime/runtime.h"

namespace kest::testing {

// A path of `length` characters to a data file, its folders long words of
// their own: Windows' ("C:\...") or a shared folder's ("/srv/...").
inline std::string LongPath(bool windows, std::size_t length = 200) {
  const std::string sep = windows ? "\\" : "/";
  std::string path = windows ? "C:\\Inventory" : "/srv/inventory";
  // the first folder is longer than a line of the box
  const char* folders[] = {"InventoryDataOfTheAccountingDepartmentInBuildingAOnTheThirdFloor", "Stations",
                           "WorkstationFiles2025", "Handover"};
  for (int i = 0; path.size() + 9 < length; ++i) path += sep + folders[i % 4];
  path.resize(length - 9);
  if (path.back() == sep[0]) path.back() = 'S';  // one separator before the file's name
  return path + sep + "hard.tps";
}

// The text as the label shows it, "&" aside (the view takes a lone one for
// a mnemonic, as it does in every string): its line breaks one LF.
inline QString ShownAsLabel(const std::string& modelText) {
  QString t = QString::fromStdString(modelText);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.remove('&');
  return t;
}

inline std::string Geometry(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// What the view shows of the box's text: its label, and the place on the
// window that shows it (the label's own, or the scroll area's it lies in).
struct ShownText {
  QLabel* label = nullptr;
  QScrollArea* area = nullptr;
  QRect place;  // in the window's client area
};
inline ShownText TextOfBox(qt::Renderer& renderer, runtime::WindowId box, int control) {
  ShownText t;
  QWidget* widget = renderer.ControlWidget(box, control);
  t.area = qobject_cast<QScrollArea*>(widget);
  t.label = t.area ? qobject_cast<QLabel*>(t.area->widget()) : qobject_cast<QLabel*>(widget);
  if (widget) t.place = widget->geometry();
  return t;
}

// Checks the box as it is shown now; `screen` is where the window must lie,
// its title bar and border included.
inline void ExpectMessageShownWhole(qt::Renderer& renderer, runtime::WindowId box, const QRect& screen) {
  std::vector<runtime::ControlState> controls;
  {
    runtime::BatonLock lock;
    runtime::Window* w = runtime::FindWindow(box);
    ASSERT_NE(w, nullptr);
    controls = w->controls();
  }
  const runtime::ControlState* text = nullptr;
  for (const runtime::ControlState& c : controls)
    if (c.use == "?TARGETTEXT") text = &c;
  ASSERT_NE(text, nullptr);
  const ShownText shown = TextOfBox(renderer, box, text->number);
  ASSERT_NE(shown.label, nullptr) << "the text has no label";
  QLabel* label = shown.label;

  // every character of the text is in the label (a word too long for a
  // line may carry zero-width spaces where it breaks)
  QString whole = label->text();
  whole.remove(QChar(0x200B));
  whole.remove('&');
  EXPECT_EQ(whole.toStdString(), ShownAsLabel(text->value.empty() ? text->text : text->value).toStdString());

  // and it fits the label as the label's font wraps it
  const QFontMetrics fm(label->font());
  const QRect needed =
      fm.boundingRect(QRect(0, 0, label->width(), INT_MAX / 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      label->text());
  EXPECT_LE(needed.width(), label->width()) << "a line runs past the label's side";
  EXPECT_LE(needed.height(), label->height())
      << "the label is " << label->height() << " pixels high, its text takes " << needed.height() << " ("
      << fm.lineSpacing() << " a line)";

  QWidget* client = shown.area ? shown.area->parentWidget() : label->parentWidget();
  if (shown.area) {
    // a text taller than its place scrolls to its last line, and only
    // when it does not fit
    QScrollBar* bar = shown.area->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible()) << "the text scrolls with no bar to scroll it";
    EXPECT_GT(label->height(), shown.area->viewport()->height()) << "a text that fits its place scrolls";
    EXPECT_GE(bar->maximum() + shown.area->viewport()->height(), label->height())
        << "the last lines cannot be scrolled to";
  }
  EXPECT_TRUE(client->rect().contains(shown.place))
      << "the text's place " << Geometry(shown.place) << " lies outside the window's " << Geometry(client->rect());

  // the buttons: inside the window, none over the text
  int buttons = 0;
  for (const runtime::ControlState& c : controls) {
    if (c.type != runtime::ControlType::Button || c.hide) continue;
    QWidget* b = renderer.ControlWidget(box, c.number);
    ASSERT_NE(b, nullptr) << c.use;
    EXPECT_TRUE(b->isVisible()) << c.use;
    ++buttons;
    EXPECT_FALSE(b->geometry().intersects(shown.place))
        << c.use << " at " << Geometry(b->geometry()) << " lies over the text at " << Geometry(shown.place);
    EXPECT_TRUE(client->rect().contains(b->geometry())) << c.use << " lies outside the window";
  }
  EXPECT_GT(buttons, 0);

  QWidget* top = renderer.WidgetOf(box);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(screen.contains(top->frameGeometry()))
      << "the box at " << Geometry(top->frameGeometry()) << " is not wholly on the screen " << Geometry(screen);
}

}  // namespace kest::testing
