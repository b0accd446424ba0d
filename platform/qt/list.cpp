// The list control: a tree widget showing the rows the model holds, laid out
// by the list's column format. The widget never moves the selection by
// itself: clicks, keys and the scroll bar go to the model as input, and the
// selection shown is the model's. A list that pages its own data (IMM) gets
// a scroll bar of its own whose every movement is an event for the program.
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWheelEvent>

#include "platform/qt/views.h"
#include "platform/runtime/input.h"
#include "platform/runtime/thread.h"

namespace kest::qt::detail {

using runtime::ControlState;
using runtime::EventCode;
using runtime::KeyCode;
using runtime::ListFormat;

namespace {

// Stored on column 0 of every item, whichever column shows the tree; Choose adds 1, because the
// model counts its rows from 1.
constexpr int kRowRole = Qt::UserRole + 1;  // 0-based row of the model

Qt::Alignment AlignmentOf(char justify) {
  switch (justify) {
    case 'R':
    case 'D': return Qt::AlignRight | Qt::AlignVCenter;
    case 'C': return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Row height, indents and right borders as the format asks.
class ListDelegate : public QStyledItemDelegate {
 public:
  explicit ListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  ListFormat format;
  int rowHeight = 13;

  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QSize s = QStyledItemDelegate::sizeHint(o, i);
    s.setHeight(rowHeight);
    return s;
  }
  // The indent narrows a copy of the cell's rectangle on the side the text is aligned to, and
  // centred text gets none. The border uses the untouched rectangle, so it stays on the column's
  // edge whatever the indent.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QStyleOptionViewItem opt(o);
    const size_t col = static_cast<size_t>(i.column());
    if (col < format.columns.size()) {
      const auto& c = format.columns[col];
      const int indent = static_cast<int>(runtime::DuToPxX(c.indent));
      if (c.justify == 'R' || c.justify == 'D') opt.rect.adjust(0, 0, -indent, 0);
      else if (c.justify != 'C') opt.rect.adjust(indent, 0, 0, 0);
    }
    QStyledItemDelegate::paint(p, opt, i);
    if (col < format.columns.size() && format.columns[col].rightBorder) {
      p->save();
      p->setPen(o.palette.color(QPalette::Mid));
      p->drawLine(o.rect.topRight(), o.rect.bottomRight());
      p->restore();
    }
  }
};

class ListView;

// Turns mouse, key and wheel events into calls on its ListView. The mouse handlers do not call the
// base class, since QTreeWidget would then select the clicked row before the model has agreed.
class ListTree : public QTreeWidget {
 public:
  ListTree(ListView& view, QWidget* parent) : QTreeWidget(parent), view_(view) {}
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  ListView& view_;
};

class ListView : public ControlView {
 public:
  ListView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* box = new QWidget(w.client());
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    tree_ = new ListTree(*this, box);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    tree_->setAllColumnsShowFocus(true);
    // Qt must not open or close nodes by itself; Fill does it with setExpanded, which still works
    // with this off.
    tree_->setItemsExpandable(false);
    tree_->setExpandsOnDoubleClick(false);
    tree_->setTextElideMode(Qt::ElideRight);
    tree_->setIconSize(QSize(16, 16));
    delegate_ = new ListDelegate(tree_);
    tree_->setItemDelegate(delegate_);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setSectionsMovable(false);
    bar_ = new QScrollBar(Qt::Vertical, box);
    bar_->setRange(0, 100);
    bar_->setPageStep(10);
    bar_->hide();
    lay->addWidget(tree_, 1);
    lay->addWidget(bar_);
    widget_ = box;
    KeepWheel(box);
    // actionTriggered comes from the user's actions and not from setValue, so a position set by
    // Apply is not sent back. A drag is reported once, by sliderReleased, with the position it
    // ended at.
    QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, [this](int action) { ScrollAction(action); });
    QObject::connect(bar_, &QScrollBar::sliderReleased, bar_, [this] {
      Scroll(EventCode::ScrollDrag, bar_->sliderPosition());
    });
    QObject::connect(tree_->header(), &QHeaderView::sectionResized, tree_,
                     [this](int logical, int, int size) { ColumnResized(logical, size); });
    // A click on a column header: the list's mouse-down row is the one
    // after the last, its zone the header.
    tree_->header()->setSectionsClickable(true);
    // With 5 rows, a click on the second header sends row 6 and column 2.
    QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_, [this](int logical) {
      const runtime::WindowId id = window_.id();
      const int n = number_;
      const long row = rows_ + 1;
      const long column = logical + 1;
      window_.host().Input(id, [=] {
        return runtime::input::ClickList(id, n, row, runtime::kZoneHeader, column, runtime::key::MouseLeft);
      });
    });
  }

  QWidget* focusWidget() const { return tree_; }

  // The order matters: Fill reads format_ and treeColumn_, which ApplyFormat sets, and
  // ShowSelection needs the items Fill made. On the first call old is null, which makes the
  // format, the row height and the rows all count as changed.
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    // Held above zero until the end, so that widths and positions set here are not taken for the
    // user's and sent back to the model.
    ++applying_;
    const bool formatChanged = !old || old->formatText != s.formatText;
    if (formatChanged) ApplyFormat(s);
    if (!old || old->lineHeight != s.lineHeight) {
      delegate_->rowHeight = static_cast<int>(runtime::DuToPxY(s.lineHeight > 0 ? s.lineHeight : runtime::DefaultLineHeight()));
      // icons fit the row: a list of the default height gets small ones
      const int icon = std::clamp(delegate_->rowHeight - 1, 8, 16);
      // A 13 pixel row gets 12 pixel icons, a 30 pixel row stops at 16 and a 6 pixel row still
      // gets 8.
      tree_->setIconSize(QSize(icon, icon));
      // The tree cannot see that the delegate's plain field has changed, so the new height needs a
      // layout asked for by hand.
      tree_->doItemsLayout();
    }
    // old may be read here, because a null one has already made formatChanged true. A new format
    // refills the list even when the rows are equal, since the cells are cut and aligned by it.
    if (formatChanged || old->rows.size() != s.rows.size() || !SameRows(old->rows, s.rows) || old->iconList != s.iconList)
      Fill(s);
    // scroll bars: the program's own for a list that pages itself
    if (s.imm) {
      tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      bar_->setVisible(s.vscroll || s.imm);
      QSignalBlocker b(bar_);
      bar_->setValue(static_cast<int>(s.vscrollPos));
    } else {
      bar_->hide();
      tree_->setVerticalScrollBarPolicy(s.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    // Done on every call and after Fill, which drops the selection together with the old items.
    ShowSelection(s.selected);
    rows_ = static_cast<long>(s.rows.size());
    --applying_;
  }

  // From the widget.
  void Choose(const QPoint& pos, KeyCode button) {
    tree_->setFocus();
    QTreeWidgetItem* item = tree_->itemAt(pos);
    if (!item) return;
    const long row = item->data(0, kRowRole).toLongLong() + 1;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    // Left of a node's text, where its expand box is drawn: the box.
    const bool node = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    // With an indent of 12 pixels a top-level node starts at x 12, so a left press at x 5 is on
    // its box. A right or double click there chooses the row as usual. The node does not open
    // here: the model's rows decide that in Fill.
    if (node && button == runtime::key::MouseLeft && pos.x() < tree_->visualItemRect(item).left()) {
      window_.host().Input(id, [=] {
        return runtime::input::ClickList(id, n, row, runtime::kZoneExpandBox, 1, runtime::key::MouseLeft);
      });
      return;
    }
    window_.host().Input(id, [=] { return runtime::input::ChooseRow(id, n, row, button); });
  }
  void Key(KeyCode k, std::string typed = {}) {
    const runtime::WindowId id = window_.id();
    const int n = number_;
    window_.host().Input(id, [=] { return runtime::input::Key(id, n, k, typed); });
  }
  void Wheel(long rows) {
    if (applying_ || window_.applying()) return;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    window_.host().Input(id, [=] { return runtime::input::Wheel(id, n, rows); });
  }
  void Scroll(EventCode e, long pos = 0) {
    if (applying_ || window_.applying()) return;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    window_.host().Input(id, [=] { return runtime::input::Scroll(id, n, e, pos); });
  }
  bool imm() const { return imm_; }

 private:
  void ScrollAction(int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: Scroll(EventCode::ScrollDown); break;
      case QAbstractSlider::SliderSingleStepSub: Scroll(EventCode::ScrollUp); break;
      case QAbstractSlider::SliderPageStepAdd: Scroll(EventCode::PageDown); break;
      case QAbstractSlider::SliderPageStepSub: Scroll(EventCode::PageUp); break;
      case QAbstractSlider::SliderToMinimum: Scroll(EventCode::ScrollTop); break;
      case QAbstractSlider::SliderToMaximum: Scroll(EventCode::ScrollBottom); break;
      default: break;
    }
  }

  // A column the user widened or narrowed: the list's format follows, so
  // that the program can keep the user's layout.
  void ColumnResized(int logical, int px) {
    // Widths that ApplyFormat sets arrive here as well; sent on, they would overwrite the model's
    // format with what it had just given.
    if (applying_ || window_.applying()) return;
    if (logical < 0 || static_cast<size_t>(logical) >= format_.columns.size()) return;
    if (static_cast<size_t>(logical) + 1 == format_.columns.size()) return;  // the last one only stretches
    const long du = runtime::PxToDuX(px);
    if (format_.columns[static_cast<size_t>(logical)].width == du) return;
    format_.columns[static_cast<size_t>(logical)].width = du;
    const std::string text = runtime::FormatListFormat(format_);
    const runtime::WindowId id = window_.id();
    const int n = number_;
    // The GUI thread may touch a model only with the baton held. The window is looked up by its
    // number, as it may have closed in the meantime.
    runtime::BatonLock lock;
    if (runtime::Window* w = runtime::FindWindow(id)) w->Set(n, runtime::Prop::Format, text);
  }

  void ApplyFormat(const ControlState& s) {
    format_ = s.format;
    imm_ = s.imm;
    delegate_->format = format_;
    const int cols = std::max<int>(1, static_cast<int>(format_.columns.size()));
    tree_->setColumnCount(cols);
    tree_->setHeaderHidden(!format_.anyHeader());
    QStringList headers;
    treeColumn_ = -1;
    bool rootLines = false;
    for (size_t i = 0; i < format_.columns.size(); ++i) {
      const auto& c = format_.columns[i];
      headers << Q(c.header);
      // The first column marked as a tree wins, and later marks are ignored. An R among its flags
      // turns the root level's lines and boxes off.
      if (c.tree && treeColumn_ < 0) {
        treeColumn_ = static_cast<int>(i);
        rootLines = c.treeFlags.find('R') == std::string::npos;
      }
    }
    tree_->setHeaderLabels(headers);
    for (size_t i = 0; i < format_.columns.size(); ++i) {
      const auto& c = format_.columns[i];
      const int col = static_cast<int>(i);
      tree_->header()->setSectionResizeMode(col, c.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
      tree_->setColumnWidth(col, static_cast<int>(runtime::DuToPxX(c.width)));
      if (QTreeWidgetItem* h = tree_->headerItem())
        h->setTextAlignment(col, AlignmentOf(c.headerJustify ? c.headerJustify : c.justify));
    }
    tree_->setTreePosition(std::max(0, treeColumn_));
    tree_->setRootIsDecorated(treeColumn_ >= 0 && rootLines);
    tree_->setIndentation(treeColumn_ >= 0 ? 12 : 0);
  }

  static bool SameRows(const std::vector<runtime::ListRow>& a, const std::vector<runtime::ListRow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].fields != b[i].fields) return false;
    return true;
  }

  // A number is looked up as it stands and then with its sign turned: 3 finds an entry under 3
  // first, else one under -3. With neither, or for 0, the cell has no icon.
  QIcon IconOf(const ControlState& s, long number) {
    if (number == 0) return {};
    auto it = s.iconList.find(number);
    if (it == s.iconList.end()) it = s.iconList.find(-number);
    if (it == s.iconList.end()) return {};
    return LoadIcon(it->second);
  }

  // Builds nested items from the flat rows. The stack holds the chain of ancestors with levels
  // rising towards its top, so once the deeper and equal ones are popped, its top is the parent.
  // For levels 1, 2, 3, 2 the fourth row pops 3 and 2 and goes under the first.
  void Fill(const ControlState& s) {
    QSignalBlocker b(tree_);
    // This deletes the items, so the pointers kept in items_ have to go with them.
    tree_->clear();
    items_.clear();
    // parents by tree level, for the tree column
    std::vector<std::pair<long, QTreeWidgetItem*>> stack;
    for (size_t r = 0; r < s.rows.size(); ++r) {
      QTreeWidgetItem* parent = nullptr;
      long level = 0;
      bool contracted = false;
      if (treeColumn_ >= 0) {
        const runtime::ListCell tc = runtime::CellOf(format_, static_cast<size_t>(treeColumn_), s.rows[r]);
        // The sign carries the state and the amount the depth: -2 is a closed node at level 2.
        contracted = tc.level < 0;
        level = tc.level < 0 ? -tc.level : tc.level;
        while (!stack.empty() && stack.back().first >= level) stack.pop_back();
        if (!stack.empty()) parent = stack.back().second;
      }
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
      item->setData(0, kRowRole, QVariant::fromValue(static_cast<qlonglong>(r)));
      for (size_t c = 0; c < format_.columns.size(); ++c) {
        const runtime::ListCell cell = runtime::CellOf(format_, c, s.rows[r]);
        const int col = static_cast<int>(c);
        item->setText(col, Q(cell.text));
        item->setTextAlignment(col, AlignmentOf(format_.columns[c].justify));
        if (format_.columns[c].icon) item->setIcon(col, IconOf(s, cell.icon));
      }
      if (format_.columns.empty() && !s.rows[r].fields.empty()) item->setText(0, Q(s.rows[r].fields[0]));
      // A closed node may have no children among the rows; without this it would show no expand
      // box, and Choose would not take a press there for one.
      if (contracted) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      if (treeColumn_ >= 0) stack.emplace_back(level, item);
      items_.push_back(item);
    }
    // A second pass, because each node has all its children only once the loop above has ended.
    for (size_t r = 0; r < items_.size(); ++r) {
      const runtime::ListCell tc = treeColumn_ >= 0 ? runtime::CellOf(format_, static_cast<size_t>(treeColumn_), s.rows[r])
                                                    : runtime::ListCell{};
      items_[r]->setExpanded(tc.level >= 0);
    }
  }

  // selected counts from 1, so 3 is items_[2]; 0 or a number past the rows clears the selection.
  void ShowSelection(long selected) {
    QSignalBlocker b(tree_);
    if (selected >= 1 && static_cast<size_t>(selected) <= items_.size()) {
      QTreeWidgetItem* item = items_[static_cast<size_t>(selected) - 1];
      if (tree_->currentItem() != item || !item->isSelected()) {
        tree_->setCurrentItem(item);
        item->setSelected(true);
      }
      tree_->scrollToItem(item);
    } else {
      tree_->clearSelection();
      tree_->setCurrentItem(nullptr);
    }
  }

  ListTree* tree_ = nullptr;
  QScrollBar* bar_ = nullptr;
  ListDelegate* delegate_ = nullptr;
  ListFormat format_;
  // Entry r is the item of model row r + 1; the tree owns the items.
  std::vector<QTreeWidgetItem*> items_;
  int treeColumn_ = -1;
  bool imm_ = false;
  long rows_ = 0;
  int applying_ = 0;
};

void ListTree::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) view_.Choose(e->position().toPoint(), runtime::key::MouseLeft);
  else if (e->button() == Qt::RightButton) view_.Choose(e->position().toPoint(), runtime::key::MouseRight);
}

// Qt delivers a plain press before the double click, so the program has already had a MouseLeft
// for this row.
void ListTree::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) view_.Choose(e->position().toPoint(), runtime::key::MouseLeftDouble);
}

// Tab is left to Qt; other keys do not reach the base class, which would move the current row by
// itself. A key with no code and no printable text is dropped.
void ListTree::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
    QTreeWidget::keyPressEvent(e);
    return;
  }
  KeyCode k = KeyCodeOf(e->key(), e->modifiers());
  // A printable character is handed on with its key, and one without a
  // virtual key of its own (a Cyrillic letter) arrives as key::Character.
  const QString typed = e->text();
  const bool printable = typed.size() == 1 && typed[0].isPrint() &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Shift is added by hand, because KeyCodeOf returned 0 and with it no modifier. Shift and a
  // Cyrillic letter give Character with Shift, and the letter as UTF-8 in the typed text.
  if (k == 0 && printable) {
    k = runtime::key::Character;
    if (e->modifiers() & Qt::ShiftModifier) k |= runtime::key::Shift;
  }
  if (k != 0) view_.Key(k, printable ? typed.toStdString() : std::string());
}

void ListTree::wheelEvent(QWheelEvent* e) {
  if (!view_.imm()) {
    QTreeWidget::wheelEvent(e);
    return;
  }
  // the desktop's rows a notch (three, as a list it draws itself would
  // scroll), told to the program as wheel turns
  const int steps = e->angleDelta().y() / 120;
  // Qt counts 120 for a notch, positive away from the user. Two notches up with 3 lines each give
  // -6, and less than a notch gives 0 and sends nothing.
  if (steps != 0) view_.Wheel(-steps * QApplication::wheelScrollLines());
  e->accept();
}

}  // namespace

std::unique_ptr<ControlView> MakeListView(WindowView& w, const ControlState& s) {
  return std::make_unique<ListView>(w, s);
}

}  // namespace kest::qt::detail
