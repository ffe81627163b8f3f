#pragma once

class QCoreApplication;

// Qt's own texts (the context menus of line edits and grid cells, the
// standard buttons and dialogs) in Bulgarian, from the Qt translations the
// system installs (Debian's qt6-translations-l10n, qtbase_bg.qm). False when
// they are not installed: Qt's English texts stay.
bool InstallQtTranslations(QCoreApplication &app);
