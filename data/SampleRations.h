#pragma once

// The sample rations of the shipped database: for every animal category one
// full ration, one base ration and one concentrate, composed, balanced and saved by the ration editor's own model
// code (a new ration from the norms with the standard ingredients, balancing
// at least cost, save), so that what is shipped is exactly what the program
// computes. The per-ration files go into the data folder given.

#include <QString>

#include <memory>

namespace db {
class Session;
}

// The name every sample ration of a kind (0 full, 1 base ration, 2
// concentrate) is saved under.
QString sampleRationName(quint8 kind = 0);

// Composes, balances and saves the sample rations into the database of the
// session, their per-ration files into dataFolder. False with the error
// when a ration could not be composed, balanced or saved.
bool buildSampleRations(const std::shared_ptr<db::Session> &session, const QString &dataFolder,
                        QString &error);
