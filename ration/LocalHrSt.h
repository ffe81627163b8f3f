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

// Writes the three files from the matrix. A matrix without data columns or
// rows deletes the files instead. The files are written under temporary names
// and put in place when all three are complete. Throws db::DbError when a
// file cannot be written.
void SaveLocalHrSt(const RationMatrix &matrix, qint32 code, quint8 kind);

// Puts the values of the three files over the matrix: units, precisions and
// values of the columns and rows the matrix has. A matrix without data
// columns or rows deletes the files. A missing file or a value file whose
// size does not fit the other two changes nothing. True when values were put
// in (the matrix then counts its values as local to the ration).
bool LoadLocalHrSt(RationMatrix &matrix, qint32 code, quint8 kind);
