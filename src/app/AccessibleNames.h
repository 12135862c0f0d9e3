// What a screen reader hears of a menu item. Menu texts carry dressing
// meant for the eye: padding spaces, brackets around a command's name, the
// shortcut after a tab, the & of a mnemonic. The visible text stays as it
// is; the accessible name is the bare words, the shortcut and the mnemonic
// are offered as the item's key binding, and an item that toggles an option
// says that it is checkable and whether it is checked.
#pragma once

#include <QString>

namespace pagora {

// The words of a menu text: "[OCR]  " gives "OCR", "&Copy\tCtrl+C" gives
// "Copy", "Image  " gives "Image"; "&&" stays a literal "&".
QString AccessibleMenuName(const QString& menuText);

// Makes every menu item of the program (menu bars and menus, the text
// window's too) speak through the rules above, and gives scroll bars that
// have no name of their own their direction ("Vertical", "Horizontal") as a
// name. Idempotent; needs a QApplication.
void InstallAccessibleNames();

}  // namespace pagora
