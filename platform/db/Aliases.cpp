/*
 * Keeps the aliases of an ini file in two maps under the same upper-case key, one for the paths
 * and one for the spelling of the names. The constructor reads the file once; later changes stay
 * in memory until save writes the whole registry back.
 */
#include "platform/db/Aliases.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace db {

QString Aliases::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QUELB/aliases.ini");
}

Aliases::Aliases(const QString &iniFile) : m_file(iniFile)
{
    if (!QFileInfo::exists(m_file))
        return;
    QSettings ini(m_file, QSettings::IniFormat);
    for (const QString &group : ini.childGroups()) {
        ini.beginGroup(group);
        QString path;
        for (const QString &k : ini.childKeys())
            if (k.compare(QLatin1String("PATH"), Qt::CaseInsensitive) == 0)
                path = ini.value(k).toString();
        ini.endGroup();
        // A group without a PATH key is still entered, with an empty path, so exists is true for
        // it. Groups differing only in case share one entry, and the last one read wins.
        m_paths.insert(group.toUpper(), path);
        m_names.insert(group.toUpper(), group);
    }
}

QString Aliases::key(const QString &alias) const
{
    return alias.trimmed().toUpper();
}

bool Aliases::exists(const QString &alias) const
{
    return m_paths.contains(key(alias));
}

void Aliases::add(const QString &alias, const QString &path)
{
    const QString k = key(alias);
    m_paths.insert(k, path);
    // The first spelling is kept: adding "DEVED" after "Deved" changes only the path.
    if (!m_names.contains(k))
        m_names.insert(k, alias.trimmed());
}

QString Aliases::path(const QString &alias) const
{
    return m_paths.value(key(alias));
}

QStringList Aliases::names() const
{
    return m_names.values();
}

bool Aliases::save()
{
    const QFileInfo info(m_file);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSettings ini(m_file, QSettings::IniFormat);
    // Empties the file's old content first, so only the aliases held in m_paths, each with its
    // PATH, remain.
    ini.clear();
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        ini.beginGroup(m_names.value(it.key()));
        ini.setValue(QStringLiteral("PATH"), it.value());
        ini.endGroup();
    }
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace db
