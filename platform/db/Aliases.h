#pragma once

// The alias registry both programs read: aliases.ini in
// <GenericConfigLocation>/QUELB/, one group per alias with its PATH.
//   [Deved]
//   PATH=/home/user/.local/share/QUELB/Zelta2004/DevedDB2004

#include <QMap>
#include <QString>
#include <QStringList>

namespace db {

class Aliases {
public:
    // <user config folder>/QUELB/aliases.ini
    static QString defaultFile();

    // Reads the registry from the file (an absent file is an empty registry).
    explicit Aliases(const QString &iniFile = defaultFile());

    const QString &fileName() const { return m_file; }
    // Alias names are matched without regard to case.
    bool exists(const QString &alias) const;
    // Adds the alias or gives it a new path; save() writes it.
    void add(const QString &alias, const QString &path);
    // The alias's folder, or empty when there is no such alias.
    QString path(const QString &alias) const;
    QStringList names() const;
    // Writes the registry, creating its folder; false when it cannot.
    bool save();

private:
    QString key(const QString &alias) const;
    QString m_file;
    QMap<QString, QString> m_paths; // by upper-case name
    QMap<QString, QString> m_names; // spelling of each alias
};

} // namespace db
