#pragma once

// The work of the permissions tool, without its window: find the data root
// the way the main program finds its database folder (the alias "Deved" of
// the alias configuration, or the default folder), grant the group write
// access to it and everything below it, and report what happened.

#include <QString>

#include "platform/os/AccessRights.h"
#include "platform/os/Folders.h"

// The tool's own names: it is a program of its own and links none of the
// main program's code.
namespace perm {

// The alias of the database folder, as the main program knows it.
inline constexpr const char *PermDatabaseAlias = "Deved";
// The system folder id of the common application-data folder.
inline constexpr int PermCommonAppDataFolderId = os::CommonAppDataFolderId;
// The group that is given access when the tool's settings name none.
inline constexpr const char *DefaultPermissionsGroup = "users";

// The system folder of that id without a trailing separator (35: the common
// application-data folder); empty when the system cannot give it.
QString SpecialFolderPath(int folderId);
// The alias's PATH, at most 255 characters; empty when the alias has none or
// the configuration knows no such alias.
QString GetAliasPath(const QString &aliasName);

// <user config folder>/QUELB/ZePermW8.ini; its key Group of [Permissions]
// names the group that is given access.
QString PermissionsSettingsFile();
// The group named there, or "users".
QString PermissionsGroupName();

// The data root found for the database folder. root is empty when there is
// none or it is refused; folder then holds the database folder that was
// named, if any.
struct PermDataRoot {
    QString root;
    QString folder;
};
// The database folder from the alias (or the default folder when the alias
// gives none) and its parent, the data root. Refused: a database folder that
// is not an absolute path, that does not exist as a folder of its own (a
// link is not one), or whose parent is the file system's root.
PermDataRoot FindDataRoot();

// Grants the permissions on the data root and shows the report in one
// message; gives the report's text.
QString GrantPermissions(os::GroupRightsMethod method = os::GroupRightsMethod::Auto);

} // namespace perm
