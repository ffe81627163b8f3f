#pragma once

#include <QString>

// The system's folders and the computer's name, as both programs ask for them.
namespace os {

// The system folder id of the common application-data folder.
inline constexpr int CommonAppDataFolderId = 35;

// The system folder of that id without a trailing separator: for
// CommonAppDataFolderId, commonDataFolder(); empty for any other id or when
// the system cannot give it.
QString specialFolderPath(int folderId);

// The per-user application-data folder (~/.local/share), without a trailing
// separator; empty when the system cannot give it.
QString commonDataFolder();

// The computer's host name, at most maxChars characters; empty when the
// system cannot give it.
QString localComputerName(int maxChars);

} // namespace os
