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

class RationMatrix;

// The three full names (columns, rows, values) of a stored ration's files in
// the data folder.
QStringList LocalHrStFiles(qint32 code, quint8 kind);

// The writing of one ration's three files in two steps, for a save that
// commits its rows in between: the constructor writes the three files under
// temporary names (nothing is left of them when one cannot be written, and
// db::DbError is thrown); commit() puts them in place over the old ones after
// the rows are committed; without commit() the temporaries are dropped. A
// matrix without data columns or rows writes nothing and commit() deletes the
// files. The put in place is marked on disk first, so that one that a crash
// interrupts is finished at the next opening of the ration (and temporaries
// of a save that never committed are dropped there).
class LocalHrStWrite {
public:
    LocalHrStWrite(const RationMatrix &matrix, qint32 code, quint8 kind);
    ~LocalHrStWrite();
    LocalHrStWrite(const LocalHrStWrite &) = delete;
    LocalHrStWrite &operator=(const LocalHrStWrite &) = delete;
    // Throws db::DbError when a file cannot be put in place.
    void commit();

private:
    QStringList m_files;
    QStringList m_temps;
    bool m_remove = false;
    bool m_done = false;
};

// Writes the three files from the matrix at once (LocalHrStWrite and its
// commit). Throws db::DbError when a file cannot be written.
void SaveLocalHrSt(const RationMatrix &matrix, qint32 code, quint8 kind);

// Finishes a put in place of the ration's files that was interrupted, or
// drops the temporaries of a save that did not commit.
void RecoverLocalHrSt(qint32 code, quint8 kind);

// Whether the ration's files are there but cannot serve: one or two of the
// three missing, or a value file whose size does not fit the other two.
bool LocalHrStDamaged(qint32 code, quint8 kind);

// The warning of an opening whose files cannot serve.
QString LocalHrStUnreadable();

// Puts the values of the three files over the matrix: units, precisions and
// values of the columns and rows the matrix has (after RecoverLocalHrSt). A
// matrix without data columns or rows deletes the files. A missing file or a
// value file whose size does not fit the other two changes nothing. True when
// values were put in (the matrix then counts its values as local to the
// ration).
bool LoadLocalHrSt(RationMatrix &matrix, qint32 code, quint8 kind);
