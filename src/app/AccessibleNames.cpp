/*
 * Gives assistive technology its own description of menu items and names for unnamed scroll bars.
 * Once installed, a factory answers Qt's requests for a QAction with an object that reads the
 * action and the menu or menu bar holding it at each question, so texts and states are current.
 * Changes of a check mark are sent out as events. Scroll bars go another way: an application-wide
 * event filter names them as they are polished.
 */
#include "app/AccessibleNames.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

namespace pagora {

QString AccessibleMenuName(const QString& menuText) {
  QString words = menuText.section('\t', 0, 0);
  QString bare;
  bare.reserve(words.size());
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (words[i] == '&') {
      // A pair gives one "&" and both characters are used up, so "A && B" becomes "A & B"; a
      // single one is dropped.
      if (i + 1 < words.size() && words[i + 1] == '&') bare += '&', ++i;
      continue;
    }
    bare += words[i];
  }
  // Outer spaces must go before the bracket test: "[Scan Image]  " ends in a space until then.
  // Inner runs of white space shrink to one space.
  bare = bare.simplified();
  // A bare "[]" keeps its brackets, since nothing would be left of the name.
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.mid(1, bare.size() - 2).trimmed();
  return bare;
}

namespace {

// The letter after a single &, or a null QChar.
QChar MnemonicLetter(const QString& text) {
  const QString words = text.section('\t', 0, 0);
  // Stopping one short keeps words[i + 1] in range, so a trailing & has no letter. In "R&&D &Open"
  // the pair is skipped and the letter is O.
  for (qsizetype i = 0; i + 1 < words.size(); ++i) {
    if (words[i] != '&') continue;
    if (words[i + 1] == '&') {
      ++i;
      continue;
    }
    return words[i + 1];
  }
  return {};
}

// One menu item, as Qt's own presents it, with the clean name and the
// checkable state added.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuItemAccessible(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

  // Turns false when the action or its menu is destroyed. The role, state and text queries read
  // the pointers without a test of their own, so callers ask this first.
  bool isValid() const override { return action_ && owner_; }
  QObject* object() const override { return action_; }
  QWindow* window() const override {
    return owner_ ? owner_->window()->windowHandle() : nullptr;
  }

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
  // A submenu is the only child an item can have.
  int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0 && action_ && action_->menu()) return QAccessible::queryAccessibleInterface(action_->menu());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && action_ && child->object() == action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* menu = child(0);
    return menu && menu->rect().contains(x, y) ? menu : nullptr;
  }

  // actionGeometry is relative to the bar or menu, while accessibility wants screen coordinates,
  // so the owner's origin is added.
  QRect rect() const override {
    QRect r;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
      r = bar->actionGeometry(action_).translated(bar->mapToGlobal(QPoint(0, 0)));
    else if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
      r = menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
    return r;
  }

  QAccessible::Role role() const override {
    return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!owner_->isVisible() || !action_->isVisible()) s.invisible = true;
    QAction* active = nullptr;
    if (auto* menu = qobject_cast<QMenu*>(owner_.data())) active = menu->activeAction();
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) active = bar->activeAction();
    // Keyboard focus does not rest on an action, so the owner's highlighted item counts as the
    // focused one.
    if (active == action_) s.focused = true;
    s.focusable = !action_->isSeparator();
    if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
    // A separator reports itself disabled even when its action is enabled.
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    if (action_->isCheckable()) s.checkable = true;
    if (action_->isChecked()) s.checked = true;
    if (action_->menu()) s.hasPopup = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // An "accessibleName" property set on the action wins over the cleaned menu text, even
        // when it is an empty string.
        const QVariant given = action_->property("accessibleName");
        return given.isValid() ? given.toString() : AccessibleMenuName(action_->text());
      }
      case QAccessible::Accelerator: {
        // A real shortcut comes before the mnemonic. Without one, "&File" gives the Alt prefix and
        // the letter in upper case, as in "Alt+F".
        if (!action_->shortcut().isEmpty()) return action_->shortcut().toString(QKeySequence::NativeText);
        const QChar letter = MnemonicLetter(action_->text());
        if (letter.isNull()) return {};
        return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + letter.toUpper();
      }
      case QAccessible::Description: return action_->statusTip();
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  // The cast matters: with two base classes the action interface lies at another address than the
  // object, and a void pointer cannot be adjusted later.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!action_ || action_->isSeparator()) return {};
    // The submenu test comes first, so an item with a submenu offers only to show it, even if it
    // is checkable.
    if (action_->menu()) return {showMenuAction()};
    if (action_->isCheckable()) return {toggleAction()};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (!action_ || !action_->isEnabled()) return;
    // Both names lead to trigger(), which also flips the mark of a checkable action.
    if (name == pressAction() || name == toggleAction()) {
      action_->trigger();
    } else if (name == showMenuAction()) {
      QMenu* popup = action_->menu();
      // Asking again while the submenu is open closes it; otherwise the item is made active in the
      // bar or menu that holds it.
      if (popup && popup->isVisible()) {
        popup->hide();
      } else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
        bar->setActiveAction(action_);
      } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
        menu->setActiveAction(action_);
      }
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Guarded pointers, because an interface may be kept by its client after the menu is gone.
  QPointer<QWidget> owner_;
  QPointer<QAction> action_;
};

QWidget* MenuOwner(QAction* action) {
  // An action placed in several menus is described in the first one listed here.
  for (QObject* o : action->associatedObjects())
    if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return static_cast<QWidget*>(o);
  return nullptr;
}

QAccessibleInterface* MenuItemFactory(const QString& className, QObject* object) {
  // Null leaves the object to Qt's other factories, as happens for an action that sits in no menu
  // or menu bar.
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = qobject_cast<QAction*>(object);
  QWidget* owner = action ? MenuOwner(action) : nullptr;
  if (!owner) return nullptr;
  // A reader that has the item hears its check mark change.
  QObject::connect(action, &QAction::toggled, action, [action](bool) {
    // The state in this event marks which flags changed, not their new values; the new value is
    // read through state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(action, changed);
    QAccessible::updateAccessibility(&event);
  });
  // Qt's accessibility cache owns the returned object and deletes it.
  return new MenuItemAccessible(owner, action);
}

// Scroll bars come unnamed from every scroll area (the page windows, the
// text, the file lists); a reader should hear which way one scrolls.
class ScrollBarNamer : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish)
      if (auto* bar = qobject_cast<QScrollBar*>(watched); bar && bar->accessibleName().isEmpty())
        bar->setAccessibleName(bar->orientation() == Qt::Vertical ? QStringLiteral("Vertical")
                                                                  : QStringLiteral("Horizontal"));
    // False lets the event go on to the scroll bar, which still needs its polishing.
    return false;
  }
};

}  // namespace

void InstallAccessibleNames() {
  static bool installed = false;
  // A second run would add another factory and another filter.
  if (installed) return;
  installed = true;
  QAccessible::installFactory(MenuItemFactory);
  // The filter belongs to the application object and is deleted with it.
  qApp->installEventFilter(new ScrollBarNamer(qApp));
}

}  // namespace pagora
