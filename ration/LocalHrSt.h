#pragma once

// The per-ration nutritive value files: the values, units and precisions of
// a stored ration's matrix, kept beside the database in three binary files
// (columns, rows, values) named after the ration's code, the extensions
// telling the kind. Little-endian records without a header:
//   columns (.LPH/.OPH/.KPH): code int32, unit byte, precision int8,
//                             non-negative byte (0/1), padding byte 0
//   rows    (.LSH/.OSH/.KSH): ingredient code int32
//   values  (.LHS/.OHS/.KHS): one double per cell, row by row in column order

#include <QString>
#include <QStringList>

#include <functional>

class RationMatrix;

// The three full names (columns, rows, values) of a stored ration's files in
// the data folder.
QStringList LocalHrStFiles(qint32 code, quint8 kind);

// The writing of one ration's three files in two steps, for a save that
// commits its rows in between: the constructor writes the three files under
// temporary names (nothing is left of them when one cannot be written, and
// db::DbError is thrown); markDue(), in the save's transaction just before
// its commit, writes the mark of the put in place with a digest of the
// stored ration as the transaction leaves it; commit() puts them in place
// over the old ones after the rows are committed; without commit() the
// temporaries and the mark are dropped. A matrix without data columns or rows
// writes nothing and commit() deletes the files. A crash anywhere after the
// mark leaves it on disk: the next opening of the ration puts the files in
// place when the database holds the ration the digest describes (the commit
// went through), and drops them when it does not.
class LocalHrStWrite {
public:
    LocalHrStWrite(const RationMatrix &matrix, qint32 code, quint8 kind);
    ~LocalHrStWrite();
    LocalHrStWrite(const LocalHrStWrite &) = delete;
    LocalHrStWrite &operator=(const LocalHrStWrite &) = delete;
    // Throws db::DbError when the mark cannot be written (the save must not
    // commit then).
    void markDue();
    // Throws db::DbError when a file cannot be put in place; the mark then
    // stays for the next opening.
    void commit();

private:
    qint32 m_code;
    quint8 m_kind;
    QStringList m_files;
    QStringList m_temps;
    bool m_remove = false;
    bool m_marked = false;
    bool m_done = false;
};

// For tests: called at the steps of a save's files, "marked" (the temporaries
// and the mark are written, the rows are not committed yet) and "committed"
// (the rows are committed, nothing is put in place yet), so that a test can
// take the state a crash at that moment leaves on disk.
void SetLocalHrStSaveProbe(std::function<void(const char *step)> probe);

// Writes the three files from the matrix at once (LocalHrStWrite and its
// commit). Throws db::DbError when a file cannot be written.
void SaveLocalHrSt(const RationMatrix &matrix, qint32 code, quint8 kind);

// Finishes a put in place of the ration's files that was interrupted, or
// drops the temporaries of a save that did not commit. False when a put in
// place that is due cannot be finished: the mark stays, and the files in
// place must not serve (they may be part old, part new).
bool RecoverLocalHrSt(qint32 code, quint8 kind);

// The warning of an opening whose files could not be put in place.
QString LocalHrStNotInPlace();
// The line of a stored ration whose files are left for its next opening to
// put in place; of the base ration or the concentrate of a split when kind is
// given.
QString LocalHrStLeftForOpening(int kind = -1);

// Whether the ration's files are there but cannot serve: one or two of the
// three missing, or a value file whose size does not fit the other two.
bool LocalHrStDamaged(qint32 code, quint8 kind);

// The warning of an opening whose files cannot serve.
QString LocalHrStUnreadable();

// Puts the values of the three files over the matrix: units, precisions and
// values of the columns and rows the matrix has (after RecoverLocalHrSt; none
// when its put in place cannot be finished). A
// matrix without data columns or rows deletes the files. A missing file or a
// value file whose size does not fit the other two changes nothing. True when
// values were put in (the matrix then counts its values as local to the
// ration).
bool LoadLocalHrSt(RationMatrix &matrix, qint32 code, quint8 kind);
