#pragma once

// Reads the members of a ZIP file (stored or deflated), enough for the tests
// to look inside the workbooks they write.

#include <QByteArray>
#include <QMap>
#include <QString>

// Member name -> content; empty when the file is no readable ZIP.
QMap<QString, QByteArray> readZip(const QString &fileName);
